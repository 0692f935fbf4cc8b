#include "service/printer/graphics/embedded_barcode.h"

#include <cstdint>

#include "platform/opos/opos.h"

namespace {

// The letters of a description, each a bit of what was seen.
enum Letter : unsigned { kS = 1, kH = 2, kW = 4, kA = 8, kT = 16, kD = 32, kAll = 63 };

unsigned LetterOf(BYTE b) {
    switch (b) {
        case 's':
            return kS;
        case 'h':
            return kH;
        case 'w':
            return kW;
        case 'a':
            return kA;
        case 't':
            return kT;
        case 'd':
            return kD;
        default:
            return 0;
    }
}

// A number being read: digits saturate at INT32_MAX, '-' marks it negative.
class Number {
  public:
    void Digit(BYTE b) {
        const LONGLONG next = m_value * 10 + (b - '0');
        m_value = next > INT32_MAX ? INT32_MAX : next;
    }
    void Negate() { m_negative = true; }
    // The number, and a fresh start for the next.
    LONG Take() {
        const auto value = static_cast<LONG>(m_negative ? -m_value : m_value);
        m_value = 0;
        m_negative = false;
        return value;
    }

  private:
    LONGLONG m_value = 0;
    bool m_negative = false;
};

}  // namespace

std::optional<BarcodeDescription> ParseBarcodeDescription(std::span<const BYTE> description) {
    BarcodeDescription parsed;
    BarcodeRequest& r = parsed.request;
    Number number;
    unsigned seen = 0;
    std::size_t i = 0;
    for (; i < description.size() && (seen & kD) == 0; ++i) {
        const BYTE b = description[i];
        if (b >= '0' && b <= '9') {
            number.Digit(b);
            continue;
        }
        if (b == '-') {
            number.Negate();
            continue;
        }
        const unsigned letter = LetterOf(b);
        if (letter == 0)
            continue;
        const LONG value = number.Take();
        seen |= letter;
        switch (letter) {
            case kH:
                r.symbology = value;
                break;
            case kW:
                r.height = value;
                break;
            case kA:
                r.width = value;
                break;
            case kT:
                r.alignment = value;
                break;
            case kD:
                r.textPosition = value;
                break;
            default:  // s: what came before is discarded
                break;
        }
    }
    // i is just past d; the data ends before the final 'e', which must be there.
    if (seen != kAll || description.size() < i + 1 || description.back() != 'e')
        return std::nullopt;
    parsed.data = description.subspan(i, description.size() - 1 - i);
    return parsed;
}

LONG BuildEmbeddedBarcode(std::span<const BYTE> description, const BarcodePrinter& printer,
                          std::vector<BYTE>& out) {
    const std::optional<BarcodeDescription> parsed = ParseBarcodeDescription(description);
    if (!parsed)
        return OPOS_E_ILLEGAL;
    return BuildRequestedBarcode(parsed->request, parsed->data, printer, out);
}
