// Window classes: case-insensitive names and atoms, both mapping to one entry, and a count
// of live windows per class that keeps a class in use from being unregistered.
#include "platform/window/window_class.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <map>

#include "platform/sync/mutex.h"

namespace qlpos::window_internal {
namespace {

// Windows hands out string atoms from this range; integer atoms (MAKEINTATOM) lie below it.
constexpr ATOM kFirstAtom = 0xC000;
constexpr ATOM kLastAtom = 0xFFFF;

bool IsAtom(LPCWSTR nameOrAtom) {
    return reinterpret_cast<std::uintptr_t>(nameOrAtom) <= 0xFFFF;
}

ATOM AtomOf(LPCWSTR nameOrAtom) {
    return static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(nameOrAtom));
}

// Class names compare under full Unicode case folding, as Windows compares them without case.
WString FoldedKey(LPCWSTR name) {
    const WStringView view(name);
    WString folded(view.size() * 3 + 1, u'\0');  // folding grows a unit into at most three
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(view.data()),
                      static_cast<int32_t>(view.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return WString(view);
    folded.resize(static_cast<size_t>(length));
    return folded;
}

struct Entry {
    std::shared_ptr<WindowClass> windowClass;
    int windows = 0;  // live windows of the class
};

class ClassRegistry {
  public:
    ATOM Register(const WNDCLASSW& wc) {
        WString key = FoldedKey(wc.lpszClassName);
        CLock lock(m_lock);
        if (m_byKey.contains(key)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        const ATOM atom = FreeAtomLocked();
        if (atom == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        auto windowClass =
            std::make_shared<WindowClass>(WindowClass{atom, wc.lpfnWndProc, wc.lpszClassName});
        m_byAtom[atom] = key;
        m_byKey[std::move(key)] = Entry{std::move(windowClass)};
        return atom;
    }

    BOOL Unregister(LPCWSTR nameOrAtom) {
        CLock lock(m_lock);
        const auto it = FindLocked(nameOrAtom);
        if (it == m_byKey.end()) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        if (it->second.windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        m_byAtom.erase(it->second.windowClass->atom);
        m_byKey.erase(it);
        return TRUE;
    }

    std::shared_ptr<const WindowClass> Acquire(LPCWSTR nameOrAtom) {
        CLock lock(m_lock);
        const auto it = FindLocked(nameOrAtom);
        if (it == m_byKey.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        ++it->second.windows;
        return it->second.windowClass;
    }

    void Release(const WindowClass& windowClass) {
        CLock lock(m_lock);
        const auto atom = m_byAtom.find(windowClass.atom);
        if (atom == m_byAtom.end())
            return;
        --m_byKey.at(atom->second).windows;
    }

  private:
    using KeyMap = std::map<WString, Entry>;

    KeyMap::iterator FindLocked(LPCWSTR nameOrAtom) REQUIRES(m_lock) {
        if (nameOrAtom == nullptr)
            return m_byKey.end();
        if (IsAtom(nameOrAtom)) {
            const auto atom = m_byAtom.find(AtomOf(nameOrAtom));
            return atom == m_byAtom.end() ? m_byKey.end() : m_byKey.find(atom->second);
        }
        return m_byKey.find(FoldedKey(nameOrAtom));
    }

    // Atoms of unregistered classes come back into use only after the range has run out, so a
    // stale atom keeps failing for as long as possible.
    ATOM FreeAtomLocked() REQUIRES(m_lock) {
        for (int tries = 0; tries <= kLastAtom - kFirstAtom; ++tries) {
            const ATOM candidate = m_nextAtom;
            m_nextAtom = m_nextAtom == kLastAtom ? kFirstAtom : static_cast<ATOM>(m_nextAtom + 1);
            if (!m_byAtom.contains(candidate))
                return candidate;
        }
        return 0;
    }

    CMutex m_lock;
    KeyMap m_byKey GUARDED_BY(m_lock);                    // folded name -> class
    std::map<ATOM, WString> m_byAtom GUARDED_BY(m_lock);  // atom -> folded name
    ATOM m_nextAtom GUARDED_BY(m_lock) = kFirstAtom;
};

// Never destroyed: windows of threads that outlive static destruction still release here.
ClassRegistry& Registry() {
    static ClassRegistry* const registry = new ClassRegistry;
    return *registry;
}

}  // namespace

std::shared_ptr<const WindowClass> AcquireWindowClass(LPCWSTR nameOrAtom) {
    return Registry().Acquire(nameOrAtom);
}

void ReleaseWindowClass(const WindowClass& windowClass) {
    Registry().Release(windowClass);
}

}  // namespace qlpos::window_internal

using namespace qlpos::window_internal;

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
        IsAtom(wc->lpszClassName) || wc->lpszClassName[0] == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Registry().Register(*wc);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    return Registry().Unregister(className);
}
