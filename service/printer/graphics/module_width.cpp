/*
 * Reckons how many dots a barcode takes at a given module width, and from that picks the module
 * width for a requested total. ChooseModuleWidth tries SymbolWidth at growing widths, except for
 * the rules that use a table or a fixed value.
 */
#include "service/printer/graphics/module_width.h"

#include <algorithm>

#include "platform/opos/opos.h"
#include "service/printer/graphics/barcode_data.h"

namespace {

// Codabar's narrow-bar characters; the others (: / . + A B C D) have three wide elements.
bool IsNarrowCodabar(BYTE b) {
    return (b >= '0' && b <= '9') || b == '-' || b == '$';
}

// Each character is counted with the narrow gap after it, and the last gap is taken off at the
// end. For "12" at m = 2 the wide element is 5: 50 for start and stop, 22 for each digit, less 2,
// gives 92 dots.
LONGLONG CodabarWidth(LONG m, std::span<const BYTE> data) {
    const LONGLONG wide = WideElement(m);
    // Start and stop characters are added when the data does not begin with one.
    LONGLONG total = !data.empty() && data[0] < 0x41 ? 10 * m + 6 * wide : 0;
    for (const BYTE b : data)
        total += IsNarrowCodabar(b) ? 6 * m + 2 * wide : 5 * m + 3 * wide;
    return total - m;
}

// The module width of the Millimetres rule for w dots at the resolution.
LONG MillimetreStep(const BarcodeSymbology& symbology, LONG w, LONG resolution) {
    if (resolution <= 0)
        return kMinModuleWidth;
    // An inch is 25.4 mm, kept in whole numbers by scaling both sides by ten: 400 dots at 203 dpi
    // are 101600 / 2030 = 50 mm.
    const LONGLONG mm = LONGLONG{w} * 254 / (LONGLONG{resolution} * 10);
    LONG m = kMinModuleWidth;
    // Stops at the first threshold not reached, so the row's thresholds must not decrease; passing
    // all six gives 8.
    for (const BYTE from : symbology.mm) {
        if (mm < from)
            break;
        ++m;
    }
    return m;
}

}  // namespace

LONG WideElement(LONG m) {
    return m == 1 ? 3 : 27 * m / 10;
}

LONGLONG SymbolWidth(const BarcodeSymbology& symbology, LONG m, LONG textPosition,
                     std::span<const BYTE> data) {
    const LONGLONG wide = WideElement(m);
    const LONGLONG len = static_cast<LONGLONG>(data.size());
    switch (symbology.width) {
        case BarcodeWidthRule::UpcEan:
            return (textPosition == PTR_BC_TEXT_BELOW ? 104 : 95) * LONGLONG{m};
        case BarcodeWidthRule::UpcE:
            return 51 * LONGLONG{m};
        case BarcodeWidthRule::Ean8:
            return 67 * LONGLONG{m};
        case BarcodeWidthRule::Itf: {
            // Digits are printed in pairs, so an odd count is reckoned with one more: 11 digits
            // count as 12, which at m = 2 takes 42 * 2 + 25 * 5 = 209 dots.
            const LONGLONG b = len + len % 2;
            return (3 * b + 6) * m + (2 * b + 1) * wide;
        }
        case BarcodeWidthRule::Codabar:
            return CodabarWidth(m, data);
        case BarcodeWidthRule::Code39:
            // Start and stop add two characters, and the gap after the last one is left out, hence
            // 13 rather than 14.
            return (7 * len + 13) * m + 3 * (len + 2) * wide;
        case BarcodeWidthRule::Code93:
            return (9 * LONGLONG{Code93SymbolCount(data)} + 1) * m;
        case BarcodeWidthRule::Code128:
            return (11 * LONGLONG{Code128SymbolCount(data)} + 2) * m;
        case BarcodeWidthRule::Millimetres:
        case BarcodeWidthRule::Smallest:
            return 0;
    }
    return 0;
}

LONG ChooseModuleWidth(const BarcodeSymbology& symbology, LONG w, LONG textPosition,
                       std::span<const BYTE> data, LONG resolution) {
    if (w >= 1 && w <= kMaxModuleWidth)
        return std::max(w, kMinModuleWidth);
    switch (symbology.width) {
        case BarcodeWidthRule::Millimetres:
            return MillimetreStep(symbology, w, resolution);
        case BarcodeWidthRule::Smallest:
            return kMinModuleWidth;
        // A count of 0 would make the symbol only m dots wide, and the search below would then
        // settle on the widest module.
        case BarcodeWidthRule::Code93:
            // A symbol that cannot be reckoned gets the narrowest module.
            if (Code93SymbolCount(data) == 0)
                return kMinModuleWidth;
            break;
        default:
            break;
    }
    LONG fits = 0;
    // For UPC-A without text and w = 300, 3 modules take 285 dots and 4 take 380, so 3 is chosen.
    // If not even m = 1 fits, fits stays 0 and the minimum is returned.
    for (LONG m = 1; m <= kMaxModuleWidth; ++m) {
        if (SymbolWidth(symbology, m, textPosition, data) > w)
            break;
        fits = m;
    }
    return std::max(fits, kMinModuleWidth);
}
