// ServiceObject as a creatable class of the library: its class factory and its row of the coclass
// table.
#include "service/foundation/class_factory.h"
#include "service/foundation/coclasses.h"
#include "service/foundation/guids.h"
#include "service/printer/service_object.h"

namespace {

CClassFactory<ServiceObject> g_factory;

const CCoClassRegistration g_registration{
    CoClassPosition::ServiceObject,
    {u"ServiceObject", u"QLPOSPrinter.ServiceObject", &CLSID_ServiceObject, &g_factory,
     &InterfaceTypeInfo<IServiceObject>}};

}  // namespace
