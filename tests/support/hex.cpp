/*
 * Turns printer bytes into readable hexadecimal text and back, and joins byte strings, so tests
 * can write and compare whole commands.
 */
#include "tests/support/hex.h"

#include <cctype>
#include <cstdio>

namespace qlpos::test {

std::vector<BYTE> Hex(std::string_view text) {
    std::vector<BYTE> bytes;
    std::string digits;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        // Digits pair up across white space, so "1 B" also gives 0x1B. A pair that does not start
        // with a hexadecimal digit makes stoul throw.
        digits += c;
        if (digits.size() == 2) {
            bytes.push_back(static_cast<BYTE>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return bytes;
}

std::string HexOf(const std::vector<BYTE>& bytes) {
    std::string text;
    // Two digits, a space and the closing null fill the four characters exactly.
    char pair[4];
    for (BYTE b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", b);
        text += pair;
    }
    // Each byte brought a space after it, so the last one is dropped; no bytes give an empty text.
    if (!text.empty())
        text.pop_back();
    return text;
}

std::vector<BYTE> BytesOf(std::string_view text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace qlpos::test
