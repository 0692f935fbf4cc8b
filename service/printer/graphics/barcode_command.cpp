#include "service/printer/graphics/barcode_command.h"

#include <initializer_list>

#include "platform/opos/opos.h"
#include "service/printer/graphics/barcode_data.h"
#include "service/printer/graphics/module_width.h"
#include "service/printer/map_mode.h"
#include "service/printer/rotation.h"
#include "service/printer/translate/escape_sequence.h"

namespace {

// GS h carries the height in a single byte, so a taller bar could not be expressed.
constexpr LONG kMaxHeight = 255;

void Put(std::vector<BYTE>& out, std::initializer_list<BYTE> bytes) {
    out.insert(out.end(), bytes);
}

// Low and High split a number for the two-byte fields, low byte first: 300 is 012Ch and goes out
// as 2Ch, 01h.
BYTE Low(std::size_t value) {
    return static_cast<BYTE>(value & 0xFF);
}
BYTE High(std::size_t value) {
    return static_cast<BYTE>((value >> 8) & 0xFF);
}

void PutAlignment(std::vector<BYTE>& out, LONG alignment) {
    switch (alignment) {
        case PTR_BC_LEFT:
            Put(out, {kEsc, 'a', '0'});
            return;
        case PTR_BC_CENTER:
            Put(out, {kEsc, 'a', '1'});
            return;
        case PTR_BC_RIGHT:
            Put(out, {kEsc, 'a', '2'});
            return;
        default:
            // A position of 0 sends nothing, so the alignment already in effect stays.
            if (alignment > 0) {
                const auto p = static_cast<std::size_t>(alignment);
                Put(out, {kEsc, '$', Low(p), High(p)});
            }
            return;
    }
}

// The three forms mark the end of the data differently. Linear sends a one-byte count, so data
// beyond 255 bytes would be cut short by the printer's reading. DataBar sends no count but a
// closing zero, so the data itself must hold none, which the rules of its table rows ensure.
// Matrix sends a two-byte count and can therefore carry any byte.
void PutSymbol(std::vector<BYTE>& out, const BarcodeSymbology& s, std::span<const BYTE> data) {
    switch (s.kind) {
        case BarcodeKind::Linear:
            Put(out, {kGs, 'k', s.type, Low(data.size())});
            out.insert(out.end(), data.begin(), data.end());
            return;
        case BarcodeKind::DataBar:
            Put(out, {kGs, '1', s.type, s.parameters[0]});
            out.insert(out.end(), data.begin(), data.end());
            out.push_back(0x00);
            return;
        case BarcodeKind::Matrix:
            Put(out, {kGs, 'Z', s.type, kEsc, 'Z', s.parameters[0], s.parameters[1],
                      s.parameters[2], Low(data.size()), High(data.size())});
            out.insert(out.end(), data.begin(), data.end());
            return;
    }
}

}  // namespace

bool BarcodesSuppressed(BYTE rotation) {
    return RotationExcludes(rotation, ROTATION_BARCODES);
}

BarcodeDots ConvertBarcodeParameters(const BarcodeRequest& request, LONG mapMode, LONG resolution) {
    BarcodeDots dots;
    dots.height = MapUnitsToDots(mapMode, resolution, request.height);
    // A small width is already a module width in dots and must escape the scaling: 3 stays 3 dots
    // even when MapMode is metric.
    dots.width = request.width >= 1 && request.width <= kMaxModuleWidth
                     ? request.width
                     : MapUnitsToDots(mapMode, resolution, request.width);
    // The PTR_BC_ constants are negative numbers, not lengths; scaling them would turn them into
    // other values.
    dots.alignment = request.alignment < 0 ? request.alignment
                                           : MapUnitsToDots(mapMode, resolution, request.alignment);
    return dots;
}

bool CheckBarcodeParameters(LONG symbology, LONG height, LONG width, LONG alignment,
                            LONG textPosition, LONG paperWidth) {
    if (FindBarcodeSymbology(symbology) == nullptr)
        return false;
    if (textPosition != PTR_BC_TEXT_NONE && textPosition != PTR_BC_TEXT_BELOW)
        return false;
    if (height < 1 || height > kMaxHeight)
        return false;
    if (width < 1 || width > paperWidth)
        return false;
    // PTR_BC_RIGHT is the lowest of the negative alignment constants, so anything below it is
    // refused. The sum is taken in 64 bits so that a huge position cannot overflow and pass. On
    // 384-dot paper a width of 200 allows positions up to 184.
    return alignment >= PTR_BC_RIGHT && LONGLONG{width} + alignment <= paperWidth;
}

void BuildBarcodeCommand(const BarcodeCommand& command, std::span<const BYTE> data, BYTE rotation,
                         LONG rotateSpecial, std::vector<BYTE>& out) {
    if (BarcodesSuppressed(rotation))
        return;
    const bool rotated = (rotation & (ROTATION_SIDEWAYS | ROTATION_UPSIDE_DOWN)) != 0;
    // ESC { is sent only when no rotation is in effect. Otherwise the ESC { 0 at the end would
    // also switch off upside-down printing that was on before the barcode.
    const bool upsideDown = !rotated && rotateSpecial == PTR_RP_ROTATE180;
    if (upsideDown)
        Put(out, {kEsc, '{', '1'});
    PutAlignment(out, command.alignment);
    Put(out, {kGs, 'h', static_cast<BYTE>(command.height), kGs, 'w',
              static_cast<BYTE>(command.moduleWidth), kGs, 'H',
              static_cast<BYTE>(command.textPosition == PTR_BC_TEXT_BELOW ? 1 : 0)});
    PutSymbol(out, *command.symbology, data);
    if (upsideDown)
        Put(out, {kEsc, '{', '0'});
}

LONG BuildRequestedBarcode(const BarcodeRequest& request, std::span<const BYTE> data,
                           const BarcodePrinter& printer, std::vector<BYTE>& out) {
    // BuildBarcodeCommand would append nothing in this case without saying so; testing here lets
    // the caller get an error instead of a success with no barcode.
    if (BarcodesSuppressed(printer.rotation))
        return OPOS_E_ILLEGAL;
    const BarcodeDots dots = ConvertBarcodeParameters(request, printer.mapMode, printer.resolution);
    if (!CheckBarcodeParameters(request.symbology, dots.height, dots.width, dots.alignment,
                                request.textPosition, printer.paperWidth))
        return OPOS_E_ILLEGAL;
    BarcodeCommand command;
    // Not null here: CheckBarcodeParameters has already found a row for the same number.
    command.symbology = FindBarcodeSymbology(request.symbology);
    if (!CheckBarcodeData(*command.symbology, data))
        return OPOS_E_ILLEGAL;
    command.height = dots.height;
    command.moduleWidth = ChooseModuleWidth(*command.symbology, dots.width, request.textPosition,
                                            data, printer.resolution);
    command.alignment = dots.alignment;
    command.textPosition = request.textPosition;
    BuildBarcodeCommand(command, data, printer.rotation, printer.rotateSpecial, out);
    return OPOS_SUCCESS;
}
