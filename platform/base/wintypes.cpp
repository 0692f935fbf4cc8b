/*
 * Keeps a last-error value per thread and converts text between UTF-8 and UTF-16 through ICU. Each
 * conversion sizes its buffer for the worst case, has ICU fill it in one pass, then trims it to
 * the length ICU reports.
 */
#include "platform/base/wintypes.h"

#include <unicode/ustring.h>

namespace {
// The conversions below never set this; their failures show only in what they return.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD error) {
    t_lastError = error;
}

WString Utf8ToWide(std::string_view text) {
    if (text.empty())
        return {};
    WString result(text.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()),
                         static_cast<int32_t>(result.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // Plain ASCII fills the buffer exactly, leaving no room for a terminator; ICU reports that as
    // a warning, which U_FAILURE does not count.
    if (U_FAILURE(status))
        return {};
    result.resize(static_cast<size_t>(length));
    return result;
}

std::optional<WString> Utf8ToWideChecked(std::string_view text) {
    // Empty text is valid, so it gives an empty string; nullopt is kept for failed conversions.
    if (text.empty())
        return WString();
    WString result(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // No substitute character: ICU reports ill-formed input (a stray byte, an overlong form,
    // an encoded surrogate) as U_INVALID_CHAR_FOUND.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()),
                         static_cast<int32_t>(result.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), U_SENTINEL, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    result.resize(static_cast<size_t>(length));
    return result;
}

std::string WideToUtf8(WStringView text) {
    if (text.empty())
        return {};
    std::string result(text.size() * 3, '\0');  // each UTF-16 unit needs at most 3 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    // Drops the unused tail: a surrogate pair reserves 6 bytes but takes 4.
    result.resize(static_cast<size_t>(length));
    return result;
}
