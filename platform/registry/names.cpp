/*
 * Checks and folds registry names held as UTF-16, using ICU's macros to step through code points.
 * SplitKeyPath and IsValidValueName decide which names may enter the store; FoldName then turns an
 * accepted name into its lookup form and relies on those checks having been made.
 */
#include "platform/registry/names.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace qlpos::registry {

bool IsWellFormedUtf16(WStringView text) {
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(text.data(), i, length, c);
        // U16_NEXT joins a proper pair into one code point, so a surrogate left in c is unpaired.
        if (U_IS_SURROGATE(c))
            return false;
    }
    return true;
}

bool SplitKeyPath(WStringView path, std::vector<WString>* names) {
    names->clear();
    if (path.empty())
        return true;
    size_t start = 0;
    while (true) {
        const size_t end = path.find(u'\\', start);
        const WStringView name =
            path.substr(start, end == WStringView::npos ? WStringView::npos : end - start);
        // A leading, doubled or trailing '\' fails here: "a\" gives "a" and then an empty name.
        if (name.empty() || name.size() > kMaxKeyNameLength || !IsWellFormedUtf16(name))
            return false;
        names->emplace_back(name);
        if (end == WStringView::npos)
            return true;
        start = end + 1;
    }
}

bool IsValidValueName(WStringView name) {
    return name.size() <= kMaxValueNameLength && IsWellFormedUtf16(name);
}

std::string FoldName(WStringView name) {
    std::string folded;
    folded.reserve(name.size());
    const int32_t length = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(name.data(), i, length, c);
        c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        char buffer[U8_MAX_LENGTH];
        int32_t n = 0;
        // This macro does not validate c, hence the need for a well-formed name.
        U8_APPEND_UNSAFE(buffer, n, c);
        folded.append(buffer, static_cast<size_t>(n));
    }
    return folded;
}

}  // namespace qlpos::registry
