// Feeds arbitrary ESC|#R barcode descriptions through ParseBarcodeDescription and
// BuildEmbeddedBarcode, with MapMode, paper width, rotation and RotateSpecial chosen by the
// input's first bytes. Besides not crashing or reading past the description: a parsed
// description's data lies inside it and ends right before its final 'e'; a refusal appends
// nothing; an accepted barcode is one command with a height of 1 to 255 dots, a module width
// of 2 to 8 and the data unchanged in it, and the same description builds the same bytes again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/opos/opos.h"
#include "service/printer/graphics/embedded_barcode.h"
#include "service/printer/output/output_engine.h"

namespace {

constexpr std::size_t kHeader = 4;

bool Contains(const std::vector<BYTE>& bytes, std::span<const BYTE> part, std::size_t from) {
    if (part.empty())
        return true;
    for (std::size_t i = from; i + part.size() <= bytes.size(); ++i) {
        if (std::equal(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i)))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < kHeader)
        return 0;
    static constexpr BYTE kRotations[] = {0, ROTATION_RIGHT90, ROTATION_UPSIDE_DOWN,
                                          ROTATION_LEFT90 | ROTATION_BARCODES};
    BarcodePrinter printer;
    printer.mapMode = input[0] % 5;  // 0 is no map mode
    printer.resolution = 180 + (input[1] & 0x3) * 60;
    printer.rotation = kRotations[(input[1] >> 2) & 0x3];
    printer.rotateSpecial = (input[1] & 0x10) != 0 ? PTR_RP_ROTATE180 : PTR_RP_NORMAL;
    printer.paperWidth = (input[2] | (input[3] << 8)) % 2400;

    // Exactly the description's bytes, in a block of their own.
    const std::vector<BYTE> description(input + kHeader, input + size);
    const auto parsed = ParseBarcodeDescription(description);
    if (parsed) {
        Check(!description.empty() && description.back() == 'e');
        Check(parsed->data.data() >= description.data() &&
              parsed->data.data() + parsed->data.size() == description.data() + size - kHeader - 1);
    }

    std::vector<BYTE> out = {0x42};
    const LONG result = BuildEmbeddedBarcode(description, printer, out);
    if (result != OPOS_SUCCESS) {
        Check(result == OPOS_E_ILLEGAL && out.size() == 1);
        return 0;
    }
    Check(parsed.has_value());
    // ESC { 1, the alignment, GS h, GS w, GS H and the longest head (GS Z, ESC Z) come to 26
    // bytes; the tail (00h, ESC { 0) to at most 4.
    Check(out.size() > 1 && out.size() <= 1 + 26 + parsed->data.size() + 4);
    Check(Contains(out, parsed->data, 1));
    std::size_t h = 1;
    while (h + 8 < out.size() && !(out[h] == 0x1D && out[h + 1] == 'h'))
        ++h;
    Check(h + 8 < out.size() && out[h + 2] >= 1 && out[h + 3] == 0x1D && out[h + 4] == 'w' &&
          out[h + 5] >= 2 && out[h + 5] <= 8);
    std::vector<BYTE> again = {0x42};
    Check(BuildEmbeddedBarcode(description, printer, again) == OPOS_SUCCESS && again == out);
    return 0;
}
