#include "service/foundation/coclasses.h"

#include <algorithm>
#include <vector>

#include "service/foundation/guids.h"

namespace {

// The rows and, index for index, their positions. Filled by the registrations' constructors
// during the library's static initialisation (one thread, the loader's), only read afterwards.
struct CRegisteredRows {
    std::vector<CoClassInfo> rows;
    std::vector<CoClassPosition> positions;
};

CRegisteredRows& Registered() {
    static CRegisteredRows registered;
    return registered;
}

constexpr LCID kTypeLibLocale = 0x0409;

}  // namespace

CCoClassRegistration::CCoClassRegistration(CoClassPosition position, const CoClassInfo& info) {
    CRegisteredRows& registered = Registered();
    const auto at =
        std::upper_bound(registered.positions.begin(), registered.positions.end(), position);
    registered.rows.insert(registered.rows.begin() + (at - registered.positions.begin()), info);
    registered.positions.insert(at, position);
}

std::span<const CoClassInfo> CoClasses() {
    return Registered().rows;
}

HRESULT LoadLibraryTypeLib(ITypeLib** lib) {
    if (!lib)
        return E_POINTER;
    *lib = nullptr;
    const std::span<const CoClassInfo> coclasses = CoClasses();
    std::vector<ComPtr<ITypeInfo>> infos(2 * coclasses.size());
    for (std::size_t i = 0; i < coclasses.size(); ++i) {
        const CoClassInfo& coclass = coclasses[i];
        ComPtr<ITypeInfo>& dispatch = infos[i];
        HRESULT hr = coclass.interfaceTypeInfo(dispatch.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
        hr = CreateCoClassTypeInfo(coclass.name, *coclass.clsid, dispatch.Get(),
                                   infos[coclasses.size() + i].ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
    }
    std::vector<ITypeInfo*> raw(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i)
        raw[i] = infos[i].Get();
    return CreateTypeLib(u"QLPOSPrinter", LIBID_QLPOSPrinter, 1, 0, kTypeLibLocale, raw.data(),
                         static_cast<UINT>(raw.size()), lib);
}
