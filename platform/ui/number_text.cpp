/*
 * Parses a leading decimal number in one forward pass and writes the caller's result only on
 * success.
 */
#include "platform/ui/number_text.h"

namespace {

constexpr ULONGLONG kSaturation = ULONGLONG{1} << 40;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

bool ReadLeadingNumber(WStringView text, LeadingNumber* number) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    LeadingNumber read;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        read.negative = text[i] == u'-';
        ++i;
    }
    size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        // Later digits are consumed but not added, so the value stays below about 1.1e13 and
        // cannot wrap 64 bits.
        if (read.magnitude < kSaturation)
            read.magnitude = read.magnitude * 10 + static_cast<ULONGLONG>(text[i] - u'0');
    }
    if (digits == 0)
        return false;
    *number = read;
    return true;
}
