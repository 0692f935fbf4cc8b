/*
 * Recognises file-naming methods by comparing a lower-cased copy with a fixed list, and words
 * their refusal.
 */
#include "vocabulary/file_methods.h"

#include <algorithm>
#include <cctype>

namespace qlpos::vocabulary {

bool NamesFiles(const std::string& method) {
    std::string lower = method;
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "printbitmap" || lower == "setbitmap" || lower == "updatefirmware" ||
           lower == "comparefirmwareversion";
}

std::string NamesFilesRefusal(const std::string& method) {
    return method + " names a file of this machine, which a page may not do";
}

}  // namespace qlpos::vocabulary
