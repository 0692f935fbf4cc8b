// Bytes written as printer commands are written in the tests: "1B 74 00".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace qlpos::test {

// "1B 74 00" -> {0x1B, 0x74, 0x00}: two hexadecimal digits a byte, white space between bytes
// optional.
std::vector<BYTE> Hex(std::string_view text);

// {0x1B, 0x74, 0x00} -> "1B 74 00".
std::string HexOf(const std::vector<BYTE>& bytes);

// The bytes of a text as they stand: "ab" -> {0x61, 0x62}.
std::vector<BYTE> BytesOf(std::string_view text);

// a followed by b: "1B 40" + "0A".
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b);

}  // namespace qlpos::test
