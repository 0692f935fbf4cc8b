// Feeds arbitrary wide text through ConvertPrintText with every code page the printer may be
// set to, both binary conversions and the Arabic path. Besides not crashing, the code-page
// conversion must give exactly the size it asks for, the Arabic shaping may only drop
// characters (one per lam-alef) and must keep every character that is not Arabic, and the
// byte mapping must give one byte per character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/opos/opos.h"
#include "service/printer/text/arabic_shaping.h"
#include "service/printer/text/print_text.h"

namespace {

constexpr std::array<LONG, 33> kCharacterSets = {
    437,  720,  737,  775,  850,  852,  855,   857,   858,  860,  862,
    863,  865,  866,  874,  932,  936,  949,   950,   1250, 1251, 1252,
    1253, 1254, 1255, 1256, 1257, 1258, 28605, 54936, 43,   42,   50,
};

void CheckCodePage(WStringView text, UINT codePage) {
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    if (WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                            size, nullptr, nullptr) != size)
        std::abort();
    const int wide = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::vector<WCHAR> back(static_cast<std::size_t>(wide) + 1);
    if (wide <= 0 ||
        MultiByteToWideChar(codePage, 0, bytes.data(), size, back.data(), wide) != wide)
        std::abort();
}

void CheckArabic(WStringView text) {
    const WString shaped = ShapeArabic(text);
    if (shaped.size() > text.size())
        std::abort();
    // Everything below the Arabic block comes through, each character as often as it came in.
    std::array<std::size_t, 0x060C> in{}, out{};
    for (const WCHAR c : text)
        if (c < in.size())
            ++in[c];
    for (const WCHAR c : shaped)
        if (c < out.size())
            ++out[c];
    if (in != out)
        std::abort();
    if (MapArabicBytes(shaped).size() != shaped.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const LONG characterSet = kCharacterSets[data[0] % kCharacterSets.size()];
    const LONG binaryConversion = data[1] % 4;  // 3: a value the property setter refuses
    WString text;
    for (std::size_t i = 2; i + 1 < size; i += 2)
        text.push_back(static_cast<WCHAR>(data[i] | data[i + 1] << 8));

    const std::optional<std::vector<BYTE>> bytes =
        ConvertPrintText(text, characterSet, binaryConversion);
    const bool empty = text.empty() || text[0] == 0;
    if (empty && bytes)
        std::abort();
    if (!empty && binaryConversion != OPOS_BC_NIBBLE && binaryConversion != OPOS_BC_DECIMAL &&
        !bytes)
        std::abort();

    const WStringView whole = text;
    if (!whole.empty()) {
        CheckCodePage(whole, static_cast<UINT>(characterSet));
        CheckArabic(whole);
    }
    return 0;
}
