// BSTR allocation. Layout: a DWORD byte count, the characters, then two NUL bytes (three for
// an odd byte count, so the terminator is a whole aligned OLECHAR). The pointer handed out is
// the first character.
#include <cstdlib>
#include <cstring>

#include "platform/automation/oleauto.h"
#include "platform/base/secure_memory.h"

namespace {

// oleaut32 refuses strings at or above 2 GiB; so do we, which also keeps every size
// computation below far from overflow.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;
constexpr size_t kPrefix = sizeof(DWORD);

// A new BSTR of byteLength bytes copied from source (zero-filled when source is null).
BSTR AllocateBytes(const void* source, UINT byteLength) {
    if (byteLength > kMaxBytes)
        return nullptr;
    const size_t tail = 2 + (byteLength & 1u);
    auto* block = static_cast<BYTE*>(std::malloc(kPrefix + byteLength + tail));
    if (!block)
        return nullptr;
    const DWORD count = byteLength;
    std::memcpy(block, &count, kPrefix);
    BYTE* data = block + kPrefix;
    if (source)
        std::memcpy(data, source, byteLength);
    else
        std::memset(data, 0, byteLength);
    std::memset(data + byteLength, 0, tail);
    return reinterpret_cast<BSTR>(data);
}

BYTE* BlockOf(BSTR text) {
    return reinterpret_cast<BYTE*>(text) - kPrefix;
}

UINT CharLength(const OLECHAR* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n > kMaxBytes / 2 ? kMaxBytes : static_cast<UINT>(n);
}

BOOL Replace(BSTR* pbstr, BSTR fresh) {
    if (!fresh)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, CharLength(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    if (length > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return AllocateBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) {
    return AllocateBytes(bytes, byteLength);
}

BSTR SysAllocStringView(WStringView text) {
    if (text.size() > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void SysFreeString(BSTR text) {
    if (!text)
        return;
    // Strings carry card data across the dispatch boundary (track and account properties):
    // none is left behind in freed memory. Cheap beside the allocation itself.
    const UINT bytes = SysStringByteLen(text);
    BYTE* block = BlockOf(text);
    SecureZero(block, kPrefix + bytes + 2 + (bytes & 1u));
    std::free(block);
}

UINT SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    DWORD count;
    std::memcpy(&count, BlockOf(text), kPrefix);
    return count;
}

UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

// The new string is built before the old one is freed, so text may point into *pbstr.
BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* text) {
    if (!pbstr)
        return FALSE;
    return Replace(pbstr, text ? SysAllocString(text) : SysAllocStringLen(nullptr, 0));
}

BOOL SysReAllocStringLen(BSTR* pbstr, const OLECHAR* text, UINT length) {
    if (!pbstr)
        return FALSE;
    return Replace(pbstr, SysAllocStringLen(text, length));
}
