// CCashDrawerSO as a creatable class of the library: its class factory and its row of the coclass
// table.
#include "service/drawer/cash_drawer_so.h"
#include "service/foundation/class_factory.h"
#include "service/foundation/coclasses.h"
#include "service/foundation/guids.h"

namespace {

CClassFactory<CCashDrawerSO> g_factory;

const CCoClassRegistration g_registration{
    CoClassPosition::CashDrawerSO,
    {u"CashDrawerSO", u"QLPOSPrinter.CashDrawerSO", &CLSID_CashDrawerSO, &g_factory,
     &InterfaceTypeInfo<ICashDrawerSO>}};

}  // namespace
