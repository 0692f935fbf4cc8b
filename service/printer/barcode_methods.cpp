// PrintBarCode and the barcodes of print data (ESC|#R): both take the printer's settings of
// the moment and go through the same conversions, checks and command (graphics/).
#include <optional>
#include <vector>

#include "service/printer/graphics/embedded_barcode.h"
#include "service/printer/service_object.h"
#include "service/printer/text/print_text.h"

namespace {

// Justification back to the left after a centred or right-aligned barcode.
constexpr BYTE kLeftJustify[] = {0x1B, 0x61, 0x30};

}  // namespace

LONG ServiceObject::PrintBarCode(LONG Station, BSTR Data, LONG Symbology, LONG Height, LONG Width,
                                 LONG Alignment, LONG TextPosition) {
    if (const LONG rc = CheckPrintCall(*this, Station); rc != OPOS_SUCCESS)
        return SetResult(rc);
    SetResult(OPOS_E_ILLEGAL);
    const std::optional<std::vector<BYTE>> data =
        ConvertPrintText(BstrView(Data), m_lineFormat.CharacterSet(), m_binaryConversion);
    if (!data)
        return OPOS_E_ILLEGAL;
    const BarcodeRequest request{Symbology, Height, Width, Alignment, TextPosition};
    std::vector<BYTE> bytes;
    if (BuildRequestedBarcode(request, *data, BarcodeSettings(), bytes) != OPOS_SUCCESS)
        return OPOS_E_ILLEGAL;
    bytes.push_back(0x0A);
    if (Alignment == PTR_BC_CENTER || Alignment == PTR_BC_RIGHT)
        bytes.insert(bytes.end(), std::begin(kLeftJustify), std::end(kLeftJustify));
    return SetResult(SubmitOutput(bytes.data(), static_cast<DWORD>(bytes.size())));
}

LONG ServiceObject::BuildEmbeddedBarcode(std::span<const BYTE> description,
                                         std::vector<BYTE>& out) {
    return ::BuildEmbeddedBarcode(description, BarcodeSettings(), out);
}

BarcodePrinter ServiceObject::BarcodeSettings() const {
    BarcodePrinter printer;
    printer.mapMode = m_mapMode;
    printer.resolution = m_model.resolution;
    printer.paperWidth = m_lineFormat.PaperWidth();
    printer.rotation = m_engine.Rotation();
    printer.rotateSpecial = m_rotateSpecial;
    return printer;
}
