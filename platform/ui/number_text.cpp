#include "platform/ui/number_text.h"

#include <cstdint>
#include <limits>

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

bool ParseDecimal(WStringView text, bool isSigned, LONGLONG* value) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-' && !isSigned)
            return false;
        negative = text[i] == u'-';
        ++i;
    }
    const LONGLONG limit = isSigned ? (negative ? LONGLONG{1} << 31 : (LONGLONG{1} << 31) - 1)
                                    : LONGLONG{std::numeric_limits<std::uint32_t>::max()};
    LONGLONG magnitude = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > limit)
            return false;
    }
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (digits == 0 || i != text.size())
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}
