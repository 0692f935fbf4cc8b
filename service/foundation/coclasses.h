// The library's creatable classes as data: name, ProgID, CLSID, factory and dispatch
// interface of each. Registration, the class factories and the type library all read this
// one table.
#pragma once

#include <span>

#include "platform/automation/interfaces.h"

struct CoClassInfo {
    const OLECHAR* name;    // coclass name in the type library
    const OLECHAR* progId;  // "QLPOSPrinter.<...>"
    const CLSID* clsid;
    IClassFactory* factory;
    // The dispatch interface's type information (a new reference).
    HRESULT (*interfaceTypeInfo)(ITypeInfo** info);
};

std::span<const CoClassInfo> CoClasses();

// The type library QLPOSPrinter 1.0: the three dispatch interfaces and the three coclasses.
HRESULT LoadLibraryTypeLib(ITypeLib** lib);
