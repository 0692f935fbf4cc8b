/*
 * Holds the table of creatable classes and builds the type library from it. Each row joins a
 * class's names and id to its factory and to a function that supplies its interface's type
 * information. LoadLibraryTypeLib walks the rows, and its array sizes follow the table, so a new
 * row is picked up without changes there.
 */
#include "service/foundation/coclasses.h"

#include "service/drawer/cash_drawer_so.h"
#include "service/foundation/class_factory.h"
#include "service/foundation/guids.h"
#include "service/msr/msr_so.h"
#include "service/printer/service_object.h"

namespace {

// The table stores plain pointers to these factories, so they need static lifetime; their Release
// only counts and deletes nothing.
CClassFactory<ServiceObject> g_serviceObjectFactory;
CClassFactory<CCashDrawerSO> g_cashDrawerFactory;
CClassFactory<CMsrSO> g_msrFactory;

template <class I>
HRESULT InterfaceTypeInfo(ITypeInfo** info) {
    return DispatchOf<I>::Table().GetTypeInfo(info);
}

const CoClassInfo kCoClasses[] = {
    {u"ServiceObject", u"QLPOSPrinter.ServiceObject", &CLSID_ServiceObject, &g_serviceObjectFactory,
     &InterfaceTypeInfo<IServiceObject>},
    {u"CashDrawerSO", u"QLPOSPrinter.CashDrawerSO", &CLSID_CashDrawerSO, &g_cashDrawerFactory,
     &InterfaceTypeInfo<ICashDrawerSO>},
    {u"MsrSO", u"QLPOSPrinter.MsrSO", &CLSID_MsrSO, &g_msrFactory, &InterfaceTypeInfo<IMsrSO>},
};

constexpr LCID kTypeLibLocale = 0x0409;

}  // namespace

std::span<const CoClassInfo> CoClasses() {
    return kCoClasses;
}

HRESULT LoadLibraryTypeLib(ITypeLib** lib) {
    if (!lib)
        return E_POINTER;
    *lib = nullptr;
    // Interfaces fill the first half and coclasses the second: with three rows, row 0 uses slots 0
    // and 3. An early return releases whatever was already created.
    ComPtr<ITypeInfo> infos[2 * std::size(kCoClasses)];
    for (std::size_t i = 0; i < std::size(kCoClasses); ++i) {
        const CoClassInfo& coclass = kCoClasses[i];
        ComPtr<ITypeInfo>& dispatch = infos[i];
        HRESULT hr = coclass.interfaceTypeInfo(dispatch.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
        hr = CreateCoClassTypeInfo(coclass.name, *coclass.clsid, dispatch.Get(),
                                   infos[std::size(kCoClasses) + i].ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
    }
    // These are borrowed pointers; infos holds the references until CreateTypeLib has returned.
    ITypeInfo* raw[std::size(infos)];
    for (std::size_t i = 0; i < std::size(infos); ++i)
        raw[i] = infos[i].Get();
    return CreateTypeLib(u"QLPOSPrinter", LIBID_QLPOSPrinter, 1, 0, kTypeLibLocale, raw,
                         static_cast<UINT>(std::size(raw)), lib);
}
