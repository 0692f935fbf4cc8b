// Hexadecimal digits for the parsers of GUIDs, .reg files and scripts, in ASCII or UTF-16 text.
#pragma once

// The value of hexadecimal digit c (either case), or -1 when c is not one.
template <typename Char>
constexpr int HexDigitValue(Char c) {
    if (c >= Char('0') && c <= Char('9'))
        return static_cast<int>(c - Char('0'));
    if (c >= Char('a') && c <= Char('f'))
        return static_cast<int>(c - Char('a')) + 10;
    if (c >= Char('A') && c <= Char('F'))
        return static_cast<int>(c - Char('A')) + 10;
    return -1;
}
