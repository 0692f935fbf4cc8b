// A type library assembled from existing type infos: the library answers for its own
// attributes and forwards everything else to the infos it holds.
#include <new>
#include <vector>

#include "platform/automation/comptr.h"
#include "platform/automation/internal.h"
#include "platform/automation/typeinfo.h"
#include "platform/automation/unknown_impl.h"

namespace {

using qlpos::automation::SameName;

// What the library needs of each type info, read once at creation.
struct Entry {
    // Holding a reference here keeps the type info alive as long as the library, even after the
    // creator releases its own.
    ComPtr<ITypeInfo> info;
    TYPEKIND kind;
    // Copied out of the TYPEATTR along with kind, so lookups by index or GUID need no GetTypeAttr
    // / ReleaseTypeAttr pair and cannot fail for lack of it.
    GUID guid;
};

// Everything is fixed at construction and the members are const, so the methods only read shared
// state. The order of m_entries is the library's index order and also decides which match
// GetTypeInfoOfGuid and Find report first.
class TypeLib final : public CUnknownImpl<ITypeLib> {
  public:
    TypeLib(WString name, REFGUID libid, WORD major, WORD minor, LCID lcid,
            std::vector<Entry> entries)
        : m_name(std::move(name)),
          m_libid(libid),
          m_major(major),
          m_minor(minor),
          m_lcid(lcid),
          m_entries(std::move(entries)) {}

    UINT GetTypeInfoCount() override { return static_cast<UINT>(m_entries.size()); }
    // The temporary ComPtr copy takes a reference of its own and Detach passes it to the caller,
    // who must release it. The output is null whenever the index is out of range.
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (index >= m_entries.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *ppTInfo = ComPtr<ITypeInfo>(m_entries[index].info).Detach();
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
        if (!pTKind)
            return E_INVALIDARG;
        if (index >= m_entries.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = m_entries[index].kind;
        return S_OK;
    }
    // When several entries carry the same GUID, the one with the lowest index answers.
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
        if (!ppTinfo)
            return E_INVALIDARG;
        *ppTinfo = nullptr;
        for (const Entry& entry : m_entries) {
            if (entry.guid == guid) {
                *ppTinfo = ComPtr<ITypeInfo>(entry.info).Detach();
                return S_OK;
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // Allocates a fresh TLIBATTR for each call; the caller gives it back through ReleaseTLibAttr,
    // whose delete matches this new.
    HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) override {
        if (!ppTLibAttr)
            return E_INVALIDARG;
        *ppTLibAttr = new (std::nothrow) TLIBATTR{m_libid, m_lcid, SYS_WIN64, m_major, m_minor, 0};
        return *ppTLibAttr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetTypeComp(ITypeComp** ppTComp) override {
        if (ppTComp)
            *ppTComp = nullptr;
        return E_NOTIMPL;
    }
    // index -1 documents the library itself, as in oleaut32.
    HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
        if (index >= 0) {
            // The sign was tested first because a negative index cast to size_t would become a
            // huge number.
            if (static_cast<size_t>(index) >= m_entries.size())
                return TYPE_E_ELEMENTNOTFOUND;
            // MEMBERID_NIL asks the type info about itself rather than about one of its members.
            return m_entries[static_cast<size_t>(index)].info->GetDocumentation(
                MEMBERID_NIL, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
        }
        // Only -1 means the library, so -2 and below are treated like an index past the end.
        if (index != -1)
            return TYPE_E_ELEMENTNOTFOUND;
        // Each output is optional. The name is a new BSTR that the caller frees; if its allocation
        // fails, the outputs below are left unwritten.
        if (pBstrName) {
            *pBstrName = SysAllocStringView(m_name);
            if (!*pBstrName)
                return E_OUTOFMEMORY;
        }
        if (pBstrDocString)
            *pBstrDocString = nullptr;
        if (pdwHelpContext)
            *pdwHelpContext = 0;
        if (pBstrHelpFile)
            *pBstrHelpFile = nullptr;
        return S_OK;
    }
    HRESULT IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
        if (!szNameBuf || !pfName)
            return E_INVALIDARG;
        // A limit of one makes Find stop at the first match, and the null arrays keep it from
        // taking references that nobody would release.
        USHORT found = 1;
        const HRESULT hr = Find(szNameBuf, nullptr, nullptr, &found);
        *pfName = SUCCEEDED(hr) && found > 0;
        return SUCCEEDED(hr) ? S_OK : hr;
    }
    // On entry *pcFound is the capacity of both arrays, on return the number of slots filled.
    // Slots beyond that count are not written, and each filled ppTInfo slot holds a reference for
    // the caller to release.
    HRESULT FindName(LPOLESTR szNameBuf, ULONG, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                     USHORT* pcFound) override {
        if (!szNameBuf || !ppTInfo || !rgMemId || !pcFound)
            return E_INVALIDARG;
        return Find(szNameBuf, ppTInfo, rgMemId, pcFound);
    }
    void ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }

  private:
    // Private, so the object can't live on the stack or be deleted from outside; the last Release
    // destroys it through the base's virtual destructor, and the entries then drop their type
    // infos.
    ~TypeLib() override = default;
    bool Implements(REFIID riid) const override { return riid == IID_ITypeLib; }

    // Up to *found matches of name among the types (MEMBERID_NIL) and their members, in
    // library order; *found becomes the number stored.
    HRESULT Find(WStringView name, ITypeInfo** infos, MEMBERID* ids, USHORT* found) {
        // Saved because *found is both the capacity coming in and the result going out. Zero ends
        // the loop before any type info is asked.
        const USHORT wanted = *found;
        USHORT count = 0;
        for (const Entry& entry : m_entries) {
            if (count == wanted)
                break;
            // Holds at most two ids per type info: MEMBERID_NIL if the type's own name matches,
            // then one member id.
            std::vector<MEMBERID> matches;
            BSTR typeName = nullptr;
            if (SUCCEEDED(entry.info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr,
                                                       nullptr)) &&
                SameName(name, BstrView(typeName)))
                matches.push_back(MEMBERID_NIL);
            // Runs whether or not the name matched; typeName is still null if no name was
            // delivered, and SysFreeString accepts null.
            SysFreeString(typeName);
            // GetIDsOfNames wants non-const, null-terminated strings. The view has no length limit
            // of its own here: both callers build it from a null-terminated szNameBuf.
            OLECHAR* names[] = {const_cast<OLECHAR*>(name.data())};
            MEMBERID id = DISPID_UNKNOWN;
            if (entry.info->GetIDsOfNames(names, 1, &id) == S_OK)
                matches.push_back(id);
            for (MEMBERID match : matches) {
                // Tested again because one entry can match twice: with wanted = 1 and a type that
                // shares its name with a member, only the MEMBERID_NIL match is stored.
                if (count == wanted)
                    break;
                // One reference is taken per stored match, so a type info that fills two slots
                // must be released twice.
                if (infos)
                    infos[count] = ComPtr<ITypeInfo>(entry.info).Detach();
                if (ids)
                    ids[count] = match;
                ++count;
            }
        }
        *found = count;
        return S_OK;
    }

    const WString m_name;
    const GUID m_libid;
    const WORD m_major;
    const WORD m_minor;
    const LCID m_lcid;
    const std::vector<Entry> m_entries;
};

}  // namespace

HRESULT CreateTypeLib(const OLECHAR* name, REFGUID libid, WORD major, WORD minor, LCID lcid,
                      ITypeInfo* const* infos, UINT count, ITypeLib** pptlib) {
    if (!pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    // A null array is accepted with a count of 0, which gives an empty library.
    if (count && !infos)
        return E_INVALIDARG;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (UINT i = 0; i < count; ++i) {
        // Any failure in this loop rejects the whole library; leaving the function destroys
        // entries and so releases the infos collected so far.
        if (!infos[i])
            return E_INVALIDARG;
        TYPEATTR* attr = nullptr;
        const HRESULT hr = infos[i]->GetTypeAttr(&attr);
        if (FAILED(hr))
            return hr;
        // kind and guid must be copied before ReleaseTypeAttr, after which attr is no longer
        // valid.
        entries.push_back({ComPtr<ITypeInfo>(infos[i]), attr->typekind, attr->guid});
        infos[i]->ReleaseTypeAttr(attr);
    }
    // A null name becomes an empty one; it is tested first because a string view can't be built
    // from a null pointer.
    auto* lib = new (std::nothrow) TypeLib(WString(name ? WStringView(name) : WStringView()), libid,
                                           major, minor, lcid, std::move(entries));
    // The new object already counts the creator's reference, which passes to the caller, so no
    // AddRef follows.
    if (!lib)
        return E_OUTOFMEMORY;
    *pptlib = lib;
    return S_OK;
}
