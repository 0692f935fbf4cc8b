// In-process servers: found through CLSID\{clsid}\InprocServer32, loaded with dlopen and kept
// in one process-wide list until CoFreeUnusedLibraries finds them idle.
//
// Locking: the list's mutex guards the list and the pin counts only. No server code runs under
// it (dlopen runs the library's constructors, dlclose its destructors, and any export may
// call back into COM), so each list entry owns one dlopen reference of its own: a library
// taken out of the list to be asked DllCanUnloadNow and loaded again meanwhile by another
// thread simply carries two references, and stays mapped while either is held.
#include <dlfcn.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/com.h"
#include "platform/automation/internal.h"
#include "platform/base/trusted_library.h"
#include "platform/sync/mutex.h"

namespace {

using qlpos::OpenTrustedLibrary;

struct Server {
    std::string path;  // the InprocServer32 path as registered, the list's key
    void* handle;      // one dlopen reference, owned by this entry
    PFN_DllGetClassObject getClassObject;
    PFN_DllCanUnloadNow canUnloadNow;  // null: the server never asks to be unloaded
    unsigned pins = 0;  // calls in progress into the server; guarded by the list's mutex
};

class ServerList {
  public:
    // Pins the server at path (loading it first when it is not in the list yet), so that it
    // stays loaded until Unpin. S_OK, E_ACCESSDENIED, CO_E_DLLNOTFOUND or CO_E_ERRORINDLL.
    HRESULT Pin(const std::string& path, Server** pinned) {
        if ((*pinned = PinLoaded(path)))
            return S_OK;
        // Loading runs the library's code in this process: a library that others may replace
        // is refused, and the administrator is told why once.
        std::string reason;
        void* handle = OpenTrustedLibrary(path, RTLD_NOW | RTLD_LOCAL, &reason);
        if (!reason.empty()) {
            ReportRefusal("qlpos: the in-process server library is not loaded: " + reason);
            return E_ACCESSDENIED;
        }
        if (!handle)
            return CO_E_DLLNOTFOUND;
        auto entry = std::make_unique<Server>();
        entry->path = path;
        entry->handle = handle;
        entry->getClassObject =
            reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle, "DllGetClassObject"));
        entry->canUnloadNow =
            reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle, "DllCanUnloadNow"));
        if (!entry->getClassObject) {
            dlclose(handle);
            return CO_E_ERRORINDLL;
        }
        std::unique_ptr<Server> surplus = Insert(std::move(entry), pinned);
        if (surplus)
            dlclose(surplus->handle);
        return S_OK;
    }

    void Unpin(Server* server) {
        CLock lock(m_mutex);
        --server->pins;
    }

    void FreeUnused() {
        std::vector<std::unique_ptr<Server>> idle;
        {
            CLock lock(m_mutex);
            auto busy = std::stable_partition(
                m_servers.begin(), m_servers.end(),
                [](const std::unique_ptr<Server>& s) { return s->pins > 0 || !s->canUnloadNow; });
            std::move(busy, m_servers.end(), std::back_inserter(idle));
            m_servers.erase(busy, m_servers.end());
        }
        for (std::unique_ptr<Server>& server : idle) {
            if (server->canUnloadNow() == S_OK) {
                dlclose(server->handle);
                continue;
            }
            std::unique_ptr<Server> surplus = Insert(std::move(server), nullptr);
            if (surplus)
                dlclose(surplus->handle);
        }
    }

  private:
    Server* PinLoaded(const std::string& path) {
        CLock lock(m_mutex);
        for (const auto& server : m_servers) {
            if (server->path == path) {
                ++server->pins;
                return server.get();
            }
        }
        return nullptr;
    }

    // Adds entry (unpinned) unless another thread added the same path meanwhile: then entry
    // comes back for its reference to be dropped. With pinned set, the listed entry is pinned
    // once and returned there.
    std::unique_ptr<Server> Insert(std::unique_ptr<Server> entry, Server** pinned) {
        CLock lock(m_mutex);
        Server* listed = nullptr;
        for (const auto& server : m_servers) {
            if (server->path == entry->path)
                listed = server.get();
        }
        if (!listed) {
            entry->pins = 0;
            listed = entry.get();
            m_servers.push_back(std::move(entry));
        }
        if (pinned) {
            ++listed->pins;
            *pinned = listed;
        }
        return entry;
    }

    void ReportRefusal(const std::string& text) {
        CLock lock(m_mutex);
        if (m_reported.insert(text).second)
            std::cerr << text << '\n';
    }

    CMutex m_mutex;
    std::vector<std::unique_ptr<Server>> m_servers GUARDED_BY(m_mutex);
    std::set<std::string> m_reported GUARDED_BY(m_mutex);  // refusals said already
};

// Never destroyed: servers stay mapped until the process ends, and a thread may still be
// calling COM while static destructors run.
ServerList& Servers() {
    static ServerList* const list = new ServerList;
    return *list;
}

// The registered library of clsid, as a file path.
HRESULT ServerPath(REFCLSID clsid, CLSCTX context, std::string* path) {
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    WString text;
    const LONG error = qlpos::automation::ReadTextValue(
        HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidToString(clsid) + u"\\InprocServer32").c_str(), u"",
        &text);
    if (error == ERROR_FILE_NOT_FOUND)
        return REGDB_E_CLASSNOTREG;
    if (error != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    if (text.empty() || text.find(u'\0') != WString::npos)
        return CO_E_DLLNOTFOUND;
    *path = WideToUtf8(text);
    return S_OK;
}

// Keeps a server pinned for the lifetime of a call into it.
class PinnedServer {
  public:
    HRESULT Open(REFCLSID clsid, CLSCTX context) {
        std::string path;
        const HRESULT hr = ServerPath(clsid, context, &path);
        return FAILED(hr) ? hr : Servers().Pin(path, &m_server);
    }
    ~PinnedServer() {
        if (m_server)
            Servers().Unpin(m_server);
    }
    Server* operator->() const { return m_server; }

  private:
    Server* m_server = nullptr;
};

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, CLSCTX context, void* /*serverInfo*/, REFIID riid,
                         void** ppv) {
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    PinnedServer server;
    const HRESULT hr = server.Open(clsid, context);
    if (FAILED(hr))
        return hr;
    return server->getClassObject(clsid, riid, ppv);
}

// The server stays pinned from the factory's creation to its release: a server need not count
// its factories in DllCanUnloadNow, and the new object counts once it exists.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, CLSCTX context, REFIID riid, void** ppv) {
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    PinnedServer server;
    HRESULT hr = server.Open(clsid, context);
    if (FAILED(hr))
        return hr;
    IClassFactory* factory = nullptr;
    hr = server->getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    if (!factory)
        return E_UNEXPECTED;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    Servers().FreeUnused();
}
