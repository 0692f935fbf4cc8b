// CMsrSO as a creatable class of the library: its class factory and its row of the coclass table.
#include "service/foundation/class_factory.h"
#include "service/foundation/coclasses.h"
#include "service/foundation/guids.h"
#include "service/msr/msr_so.h"

namespace {

CClassFactory<CMsrSO> g_factory;

const CCoClassRegistration g_registration{
    CoClassPosition::MsrSO,
    {u"MsrSO", u"QLPOSPrinter.MsrSO", &CLSID_MsrSO, &g_factory, &InterfaceTypeInfo<IMsrSO>}};

}  // namespace
