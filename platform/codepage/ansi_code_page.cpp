// The machine's ANSI and OEM code pages from the registry store.
#include <atomic>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"

namespace {

constexpr UINT kDefaultAnsi = 1252;
constexpr UINT kDefaultOem = 437;

// 0 until read; a race between two first readers only reads the same value twice.
std::atomic<UINT> g_ansiCodePage{0};
std::atomic<UINT> g_oemCodePage{0};

// The value as a known code page number: REG_SZ decimal text or a REG_DWORD; 0 otherwise.
UINT ReadCodePageValue(LPCWSTR name) {
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage",
                 KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return 0;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (key.QueryValue(name, &type, &data) != ERROR_SUCCESS)
        return 0;
    DWORD number = 0;
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        number = static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 |
                                    static_cast<DWORD>(data[3]) << 24);
    } else if (type == REG_SZ) {
        bool digits = false;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            const WCHAR c = static_cast<WCHAR>(data[i] | data[i + 1] << 8);
            if (c == 0)
                break;
            if (c < u'0' || c > u'9' || number > 100000)
                return 0;
            number = number * 10 + (c - u'0');
            digits = true;
        }
        if (!digits)
            return 0;
    } else {
        return 0;
    }
    return IsValidCodePage(number) ? number : 0;
}

UINT Cached(std::atomic<UINT>& cache, LPCWSTR name, UINT fallback) {
    UINT codePage = cache.load(std::memory_order_acquire);
    if (codePage == 0) {
        codePage = ReadCodePageValue(name);
        if (codePage == 0)
            codePage = fallback;
        cache.store(codePage, std::memory_order_release);
    }
    return codePage;
}

}  // namespace

UINT GetACP() {
    return Cached(g_ansiCodePage, u"ACP", kDefaultAnsi);
}

UINT GetOEMCP() {
    return Cached(g_oemCodePage, u"OEMCP", kDefaultOem);
}

void RefreshCodePageSettings() {
    g_ansiCodePage.store(0, std::memory_order_release);
    g_oemCodePage.store(0, std::memory_order_release);
}
