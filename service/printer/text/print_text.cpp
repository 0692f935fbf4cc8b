/*
 * Turns print text into printer bytes in up to three stages. The text is cut at its first NUL and
 * checked for length, then decoded if a nibble or decimal conversion is asked for, and last
 * encoded by the Arabic functions or by a Windows code page. The variant returning a vector only
 * wraps the one filling the caller's buffer, which is cleared first and so stays empty on a false
 * result.
 */
#include "service/printer/text/print_text.h"

#include <climits>

#include "platform/codepage/codepage.h"
#include "platform/opos/opos.h"
#include "service/printer/text/arabic_shaping.h"

namespace {

constexpr LONG kArabicCodePage = 1256;
constexpr LONG kArabicCodeTable = 43;

// The low four bits of the character's byte in the ANSI code page. ASCII is itself in every
// ANSI code page, so only other characters pay for a conversion; a character that needs two
// bytes counts by its first.
BYTE LowNibble(WCHAR c) {
    if (c < 0x80)
        return static_cast<BYTE>(c & 0x0F);
    // The preset "?" (0x3F) counts as 15 if the conversion writes nothing.
    char bytes[4] = {'?'};
    WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
    return static_cast<BYTE>(bytes[0] & 0x0F);
}

void ToCodePage(WStringView text, LONG characterSet, std::vector<BYTE>& bytes) {
    bytes.clear();
    const UINT codePage = static_cast<UINT>(characterSet);
    CPINFO info{};
    if (!GetCPInfo(codePage, &info))
        return;
    // Sized for the worst case, then cut to what was written; a failed conversion returns 0 and so
    // leaves the block empty.
    bytes.resize(text.size() * info.MaxCharSize);
    const int written = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                            reinterpret_cast<char*>(bytes.data()),
                                            static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(written));
}

}  // namespace

std::optional<WString> DecodeBinaryText(WStringView text, LONG binaryConversion) {
    WString decoded;
    if (binaryConversion == OPOS_BC_NIBBLE) {
        if (text.size() % 2 != 0)
            return std::nullopt;
        decoded.reserve(text.size() / 2);
        // "41" gives 4 * 16 + 1 = 0x41. The digits above 9 are the characters ":" to "?" (0x3A to
        // 0x3F); a letter "A" (0x41) counts as 1.
        for (std::size_t i = 0; i < text.size(); i += 2)
            decoded.push_back(static_cast<WCHAR>(LowNibble(text[i]) * 16 + LowNibble(text[i + 1])));
    } else if (binaryConversion == OPOS_BC_DECIMAL) {
        if (text.size() % 3 != 0)
            return std::nullopt;
        decoded.reserve(text.size() / 3);
        for (std::size_t i = 0; i < text.size(); i += 3) {
            // Each step wraps at 8 bits, so "999" is 231 rather than 999.
            BYTE value = static_cast<BYTE>(LowNibble(text[i]) * 10);
            value = static_cast<BYTE>(value + LowNibble(text[i + 1]));
            value = static_cast<BYTE>(value * 10);
            value = static_cast<BYTE>(value + LowNibble(text[i + 2]));
            decoded.push_back(value);
        }
    } else {
        decoded.assign(text);
    }
    // An empty text passes both length checks, since 0 divides evenly, and is turned away here.
    if (decoded.empty())
        return std::nullopt;
    return decoded;
}

std::optional<std::vector<BYTE>> ConvertPrintText(WStringView text, LONG characterSet,
                                                  LONG binaryConversion) {
    std::vector<BYTE> bytes;
    if (!ConvertPrintTextInto(text, characterSet, binaryConversion, bytes))
        return std::nullopt;
    return bytes;
}

bool ConvertPrintTextInto(WStringView text, LONG characterSet, LONG binaryConversion,
                          std::vector<BYTE>& out) {
    out.clear();
    // The cut comes before decoding, so a U+0000 that decoding produces is kept: nibble text
    // "0041" becomes two characters, U+0000 and "A".
    const std::size_t nul = text.find(u'\0');
    if (nul != WStringView::npos)
        text = text.substr(0, nul);
    // Four bytes per character at most, and the conversion counts in int.
    if (text.empty() || text.size() > INT_MAX / 4)
        return false;

    // Declared outside the block because text becomes a view of it and is read until the encoding
    // is done.
    WString decoded;
    if (binaryConversion == OPOS_BC_NIBBLE || binaryConversion == OPOS_BC_DECIMAL) {
        std::optional<WString> bytes = DecodeBinaryText(text, binaryConversion);
        if (!bytes)
            return false;
        decoded = std::move(*bytes);
        text = decoded;
    }

    if (characterSet == kArabicCodePage || characterSet == kArabicCodeTable)
        out = MapArabicBytes(ShapeArabic(text));
    else
        ToCodePage(text, characterSet, out);
    return true;
}
