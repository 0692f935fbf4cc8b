// WideCharToMultiByte and MultiByteToWideChar on the thread's ICU converters.
//
// ASCII never reaches ICU on the way out: it is the same bytes in every known code page, and
// the IBM tables behind the OEM code pages (and ICU's 932) swap the control characters 1A,
// 1C and 7F, which Windows and the printer take as themselves. On the way in, the swap is
// undone on ICU's output instead, since an ASCII byte may be the second half of a
// double-byte character.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/codepage/code_pages.h"
#include "platform/codepage/codepage.h"

namespace {

constexpr DWORD kWideFlags = WC_NO_BEST_FIT_CHARS;
constexpr DWORD kMultiByteFlags = MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;

std::optional<std::size_t> ResolveCodePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP)
        codePage = GetACP();
    else if (codePage == CP_OEMCP)
        codePage = GetOEMCP();
    return codepage::FindCodePage(codePage);
}

int Fail(LONG error) {
    SetLastError(static_cast<DWORD>(error));
    return 0;
}

// What the from-Unicode callback puts in place of a character the code page lacks.
struct SubstituteContext {
    char byte = '?';
    bool used = false;
};

void SubstituteDefaultChar(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                           int32_t, UChar32, UConverterCallbackReason reason, UErrorCode* error) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR)
        return;
    auto* substitute = static_cast<SubstituteContext*>(const_cast<void*>(context));
    substitute->used = true;
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, &substitute->byte, 1, 0, error);
}

// The to-Unicode callback: "?" for an undefined sequence, or a stop under
// MB_ERR_INVALID_CHARS (the error stays set and ends the conversion).
struct InvalidContext {
    bool stop = false;
    bool found = false;
};

void ReplaceInvalidBytes(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* error) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR)
        return;
    auto* invalid = static_cast<InvalidContext*>(const_cast<void*>(context));
    invalid->found = true;
    if (invalid->stop)
        return;
    *error = U_ZERO_ERROR;
    const UChar question = u'?';
    ucnv_cbToUWriteUChars(args, &question, 1, 0, error);
}

// Where converted output goes: a caller's buffer of fixed capacity, or nowhere when only the
// size is asked for.
template <typename Unit>
class COutput {
  public:
    COutput(Unit* dest, int capacity) : m_dest(dest), m_capacity(capacity) {}
    bool CountOnly() const { return m_dest == nullptr; }
    bool Overflowed() const { return m_overflow; }
    std::int64_t Count() const { return m_count; }
    Unit* Cursor() const { return m_dest + m_count; }
    Unit* Limit() const { return m_dest + m_capacity; }
    // Records output that was written at Cursor() (or counted).
    void Advance(std::int64_t units) { m_count += units; }
    void SetOverflow() { m_overflow = true; }
    // Writes ASCII text, one unit per character.
    void PutAscii(const WCHAR* begin, const WCHAR* end) {
        const std::int64_t length = end - begin;
        if (!CountOnly()) {
            if (length > m_capacity - m_count) {
                m_overflow = true;
                return;
            }
            Unit* dest = m_dest + m_count;
            for (std::int64_t i = 0; i < length; ++i)
                dest[i] = static_cast<Unit>(begin[i]);
        }
        m_count += length;
    }

  private:
    Unit* m_dest;
    std::int64_t m_capacity;
    std::int64_t m_count = 0;
    bool m_overflow = false;
};

// Converts one run of non-ASCII text through ICU into `out`. False when ICU failed for a
// reason other than a full buffer.
bool FromUnicodeRun(UConverter* converter, const UChar* source, const UChar* sourceLimit,
                    COutput<char>& out) {
    ucnv_resetFromUnicode(converter);
    if (out.CountOnly()) {
        char scratch[512];
        for (;;) {
            char* target = scratch;
            UErrorCode error = U_ZERO_ERROR;
            ucnv_fromUnicode(converter, &target, scratch + sizeof scratch, &source, sourceLimit,
                             nullptr, TRUE, &error);
            out.Advance(target - scratch);
            if (error == U_BUFFER_OVERFLOW_ERROR)
                continue;
            return U_SUCCESS(error);
        }
    }
    char* target = out.Cursor();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.Limit(), &source, sourceLimit, nullptr, TRUE, &error);
    out.Advance(target - out.Cursor());
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        out.SetOverflow();
        return true;
    }
    return U_SUCCESS(error);
}

// Undoes the IBM swap of the control characters on ICU's output: U+001C came from byte 1A,
// U+007F from 1C and U+001A from 7F. No other byte yields these units, as undefined
// sequences become "?".
void UnswapControls(WCHAR* text, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        switch (text[i]) {
            case 0x1C:
                text[i] = 0x1A;
                break;
            case 0x7F:
                text[i] = 0x1C;
                break;
            case 0x1A:
                text[i] = 0x7F;
                break;
            default:
                break;
        }
    }
}

}  // namespace

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr))
        return Fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~kWideFlags) != 0)
        return Fail(ERROR_INVALID_FLAGS);
    const std::optional<std::size_t> index = ResolveCodePage(CodePage);
    if (!index)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::size_t length = cchWideChar == -1
                                   ? std::char_traits<WCHAR>::length(lpWideCharStr) + 1
                                   : static_cast<std::size_t>(cchWideChar);

    UConverter* converter = nullptr;
    SubstituteContext substitute;
    if (lpDefaultChar)
        substitute.byte = *lpDefaultChar;
    COutput<char> out(cbMultiByte > 0 ? lpMultiByteStr : nullptr, cbMultiByte);
    const WCHAR* const end = lpWideCharStr + length;
    for (const WCHAR* p = lpWideCharStr; p < end && !out.Overflowed();) {
        if (*p < 0x80) {
            const WCHAR* asciiEnd = p + 1;
            while (asciiEnd < end && *asciiEnd < 0x80)
                ++asciiEnd;
            out.PutAscii(p, asciiEnd);
            p = asciiEnd;
            continue;
        }
        const WCHAR* runEnd = p + 1;
        while (runEnd < end && *runEnd >= 0x80)
            ++runEnd;
        if (!converter) {
            converter = codepage::ThreadConverter(*index);
            UErrorCode error = U_ZERO_ERROR;
            if (converter)
                ucnv_setFromUCallBack(converter, SubstituteDefaultChar, &substitute, nullptr,
                                      nullptr, &error);
            if (!converter || U_FAILURE(error))
                return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        if (!FromUnicodeRun(converter, p, runEnd, out))
            return Fail(ERROR_INVALID_PARAMETER);
        p = runEnd;
    }
    if (out.Overflowed())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (out.Count() > INT_MAX)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = substitute.used ? TRUE : FALSE;
    return static_cast<int>(out.Count());
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr))
        return Fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~kMultiByteFlags) != 0)
        return Fail(ERROR_INVALID_FLAGS);
    const std::optional<std::size_t> index = ResolveCodePage(CodePage);
    if (!index)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::size_t length =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);

    UConverter* converter = codepage::ThreadConverter(*index);
    if (!converter)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    InvalidContext invalid;
    invalid.stop = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, ReplaceInvalidBytes, &invalid, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);

    const char* source = lpMultiByteStr;
    const char* const sourceLimit = lpMultiByteStr + length;
    std::int64_t count = 0;
    if (cchWideChar == 0) {
        UChar scratch[512];
        do {
            UChar* target = scratch;
            error = U_ZERO_ERROR;
            ucnv_toUnicode(converter, &target, scratch + 512, &source, sourceLimit, nullptr, TRUE,
                           &error);
            count += target - scratch;
        } while (error == U_BUFFER_OVERFLOW_ERROR);
    } else {
        UChar* target = lpWideCharStr;
        ucnv_toUnicode(converter, &target, lpWideCharStr + cchWideChar, &source, sourceLimit,
                       nullptr, TRUE, &error);
        count = target - lpWideCharStr;
        if (error == U_BUFFER_OVERFLOW_ERROR)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (invalid.found && invalid.stop)
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (U_FAILURE(error))
        return Fail(ERROR_INVALID_PARAMETER);
    if (count > INT_MAX)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (cchWideChar > 0 && codepage::SwapsControls(*index))
        UnswapControls(lpWideCharStr, count);
    return static_cast<int>(count);
}

BOOL IsValidCodePage(UINT CodePage) {
    return codepage::FindCodePage(CodePage) ? TRUE : FALSE;
}

BOOL GetCPInfo(UINT CodePage, CPINFO* lpCPInfo) {
    const std::optional<std::size_t> index = ResolveCodePage(CodePage);
    if (!index || !lpCPInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpCPInfo = CPINFO{};
    lpCPInfo->MaxCharSize = static_cast<UINT>(codepage::MaxCharSize(*index));
    lpCPInfo->DefaultChar[0] = '?';
    const std::array<BYTE, MAX_LEADBYTES> leadBytes = codepage::LeadByteRanges(*index);
    std::memcpy(lpCPInfo->LeadByte, leadBytes.data(), MAX_LEADBYTES);
    return TRUE;
}
