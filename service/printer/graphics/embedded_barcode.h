// Barcodes inside print data (ESC|#R): the # bytes after the sequence describe the barcode as
//
//   s<symbology>h<height>w<width>a<alignment>t<text position>d<data>e
//
// with decimal numbers, '-' making the number it belongs to negative. The description is read
// from the left: digits accumulate a number, each of the letters s h w a t d ends the number
// before it and stores it (h stores the symbology, w the height, a the width, t the
// alignment, d the text position; s discards what came before it), and the data runs from the
// byte after d up to the last byte, which must be 'e'. Other bytes before d are ignored.
// Numbers saturate at the largest LONG instead of overflowing. A description that lacks a
// letter or its final 'e' is invalid, and so is one refused by the barcode checks: the print
// call then refuses the whole data (OPOS_E_ILLEGAL) rather than drop the barcode silently.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/base/wintypes.h"
#include "service/printer/graphics/barcode_command.h"

struct BarcodeDescription {
    BarcodeRequest request;
    std::span<const BYTE> data;  // inside the description
};

// The description's parts, or nothing when it is malformed (see above).
std::optional<BarcodeDescription> ParseBarcodeDescription(std::span<const BYTE> description);

// ParseBarcodeDescription, then BuildRequestedBarcode: OPOS_SUCCESS with the barcode command
// appended to out (no line feed: the print data adds it), or OPOS_E_ILLEGAL with out unchanged.
LONG BuildEmbeddedBarcode(std::span<const BYTE> description, const BarcodePrinter& printer,
                          std::vector<BYTE>& out);
