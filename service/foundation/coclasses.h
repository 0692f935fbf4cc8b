// The library's creatable classes as data: name, ProgID, CLSID, factory and dispatch
// interface of each. Registration, the class factories and the type library all read this
// one table. Each class registers its row from its own folder (a CCoClassRegistration at
// namespace scope), so the foundation knows the classes only by their dispatch interfaces.
#pragma once

#include <cstddef>
#include <span>

#include "platform/automation/interfaces.h"
#include "service/foundation/interface_tables.h"

struct CoClassInfo {
    const OLECHAR* name;    // coclass name in the type library
    const OLECHAR* progId;  // "QLPOSPrinter.<...>"
    const CLSID* clsid;
    IClassFactory* factory;
    // The dispatch interface's type information (a new reference).
    HRESULT (*interfaceTypeInfo)(ITypeInfo** info);
};

// Where each class stands in the table, and so in the type library and in registration:
// the order is fixed whatever order the linker gives the registrations.
enum class CoClassPosition : std::size_t { ServiceObject, CashDrawerSO, MsrSO };

// Adds one row while the library loads. Rows are added before any export can be called and
// never change afterwards, so CoClasses needs no lock.
class CCoClassRegistration {
  public:
    CCoClassRegistration(CoClassPosition position, const CoClassInfo& info);
};

// The type information of dispatch interface I, for CoClassInfo::interfaceTypeInfo.
template <class I>
HRESULT InterfaceTypeInfo(ITypeInfo** info) {
    return DispatchOf<I>::Table().GetTypeInfo(info);
}

// The registered rows in CoClassPosition order.
std::span<const CoClassInfo> CoClasses();

// The type library QLPOSPrinter 1.0: the dispatch interfaces and coclasses of the rows.
HRESULT LoadLibraryTypeLib(ITypeLib** lib);
