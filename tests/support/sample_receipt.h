// A whole receipt as the driver sends it to an 80 mm printer (576 dots): the enable commands,
// a logo band, centred, bold, double-size, underlined and reversed text, a line in code page
// 1252, an EAN-13, a Code 128 and a QR code, a drawer kick, a feed and a cut. Shared by the
// renderer's golden test and its benchmark (header only, so the benchmark needs no test
// library).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qlpos::test {

// Pieces: "t:" and text as it is, or hexadecimal bytes ("1B 61 31").
inline void AppendPieces(std::vector<std::uint8_t>& out,
                         std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
        if (piece.substr(0, 2) == "t:") {
            out.insert(out.end(), piece.begin() + 2, piece.end());
            continue;
        }
        for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
            if (piece[i] == ' ')
                continue;
            const std::string digits(piece.substr(i, 2));
            out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            ++i;
        }
    }
}

inline std::vector<std::uint8_t> SampleReceipt() {
    // What the driver appends to every print call.
    constexpr std::string_view kReset = "1B 61 30 1D 21 00 1B 45 30 1B 2D 00 1D 42 00";
    std::vector<std::uint8_t> s;
    AppendPieces(s, {"1B 74 00 1B 21 00 1B 33 1E"});
    // A logo: a 96 x 48 band with a framed diamond, centred.
    AppendPieces(s, {"1B 61 31 1B 58 34 0C 30"});
    for (int y = 0; y < 48; ++y) {
        for (int byte = 0; byte < 12; ++byte) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                const int dx = x < 48 ? 47 - x : x - 48;
                const int dy = y < 24 ? 23 - y : y - 24;
                const bool frame = y < 2 || y > 45 || x < 2 || x > 93;
                const bool diamond = dx + dy * 2 < 40 && dx + dy * 2 > 30;
                if (frame || diamond)
                    bits |= 0x80 >> bit;
            }
            s.push_back(static_cast<std::uint8_t>(bits));
        }
    }
    AppendPieces(s, {"0A", kReset});
    AppendPieces(s, {"1B 61 31 1D 21 11 1B 45 31", "t:QUOREL MARKET", "0A", kReset});
    AppendPieces(s, {"1B 61 31", "t:12 Harbour Street, Portsmouth", "0A", kReset});
    AppendPieces(s, {"1B 61 31", "t:Tel 023 9200 0000", "0A 0A", kReset});
    AppendPieces(s, {"t:Coffee beans 1 kg                          12.50", "0A",
                     "t:Whole milk 2 l                              1.80", "0A",
                     "t:Croissant x 3                               4.35", "0A", kReset});
    AppendPieces(s,
                 {"1B 2D 01", "t:                                                ", "0A", kReset});
    AppendPieces(s, {"1B 45 31 1D 21 01", "t:TOTAL", "1D 21 00",
                     "t:                                 18.65", "0A", kReset});
    AppendPieces(s, {"1B 61 32", "t:Card 18.65", "0A", kReset});
    AppendPieces(s, {"1B 74 0E", "t:Caf", "E9", "t: cr", "E8", "t:me offert ", "80", "t:0.00",
                     "0A 1B 74 00", kReset});
    AppendPieces(s, {"1D 42 01", "t: MEMBER 0042 ", "1D 42 00", "0A", kReset});
    AppendPieces(
        s, {"1B 61 31 1D 68 50 1D 77 03 1D 48 01 1D 6B 43 0C", "t:400638133393", "0A 1B 61 30"});
    AppendPieces(
        s, {"1B 61 31 1D 68 40 1D 77 02 1D 48 01 1D 6B 49 0C", "t:RCPT-0042-17", "0A 1B 61 30"});
    AppendPieces(s, {"1B 61 31 1D 5A 02 1B 5A 00 4D 04 20 00", "t:https://quorel.example/r/0042-17",
                     "0A 1B 61 30"});
    AppendPieces(s, {"0A 1B 61 31", "t:Thank you for shopping with us", "0A", kReset});
    AppendPieces(s, {"1B 70 00 32 32 1B 64 04 1D 56 00"});
    return s;
}

}  // namespace qlpos::test
