// A barcode from the application's parameters to the printer's command bytes: the parameter
// conversions and checks, and BuildBarcodeCommand. PrintBarCode and the embedded barcodes of
// print data (ESC|#R) both go through BuildRequestedBarcode, so the two routes accept and
// refuse the same barcodes. Pure functions; any thread.
#pragma once

#include <span>
#include <vector>

#include "platform/base/wintypes.h"
#include "service/printer/graphics/barcode_symbology.h"
#include "service/printer/rotation.h"

// TRUE when sideways or upside-down printing is in effect and barcodes were not included in
// it: the printer cannot print a barcode then.
bool BarcodesSuppressed(BYTE rotation);

// A barcode as the application asks for it; lengths in MapMode units.
struct BarcodeRequest {
    LONG symbology = 0;     // PTR_BCS_
    LONG height = 0;        // bar height
    LONG width = 0;         // 1 to 8: module width in dots; otherwise the symbol's total width
    LONG alignment = 0;     // PTR_BC_LEFT, _CENTER, _RIGHT, or a position from the left
    LONG textPosition = 0;  // PTR_BC_TEXT_NONE or PTR_BC_TEXT_BELOW
};

// What the barcode depends on of the printer.
struct BarcodePrinter {
    LONG mapMode = 1;             // PTR_MM_DOTS
    LONG resolution = 203;        // dots per inch
    LONG paperWidth = 384;        // dots
    BYTE rotation = 0;            // the rotation state
    LONG rotateSpecial = 0x0001;  // PTR_RP_NORMAL or PTR_RP_ROTATE180
};

// The request's lengths in dots: the height converted; a width from 1 to 8 kept, any other
// converted; an alignment below 0 kept (a PTR_BC_ constant, or refused later), a position
// converted.
struct BarcodeDots {
    LONG height = 0;
    LONG width = 0;
    LONG alignment = 0;
};
BarcodeDots ConvertBarcodeParameters(const BarcodeRequest& request, LONG mapMode, LONG resolution);

// TRUE when the converted parameters are printable: a symbology of the table, the text none
// or below, a height of 1 to 255 dots, 1 <= width <= paper width, an alignment of PTR_BC_RIGHT
// or more with width + alignment within the paper width.
bool CheckBarcodeParameters(LONG symbology, LONG height, LONG width, LONG alignment,
                            LONG textPosition, LONG paperWidth);

// Checked values, in dots, for BuildBarcodeCommand.
struct BarcodeCommand {
    const BarcodeSymbology* symbology = nullptr;
    LONG height = 0;
    LONG moduleWidth = 0;
    LONG alignment = 0;
    LONG textPosition = 0;
};

// Appends, in this order: ESC { 1 when no rotation is in effect and RotateSpecial is
// PTR_RP_ROTATE180; the alignment (ESC a 0/1/2, or ESC $ for a position above 0); GS h, GS w
// and GS H; the symbol (GS k, GS 1 or GS Z with ESC Z) with its data; ESC { 0 after the ESC
// { 1. Nothing at all while BarcodesSuppressed. The data must have passed CheckBarcodeData.
void BuildBarcodeCommand(const BarcodeCommand& command, std::span<const BYTE> data, BYTE rotation,
                         LONG rotateSpecial, std::vector<BYTE>& out);

// The whole route from a request and its data bytes: ConvertBarcodeParameters,
// CheckBarcodeParameters, CheckBarcodeData, ChooseModuleWidth and BuildBarcodeCommand.
// OPOS_SUCCESS with the command appended to out, or OPOS_E_ILLEGAL with out unchanged when a
// check refuses or the rotation in effect leaves barcodes out.
LONG BuildRequestedBarcode(const BarcodeRequest& request, std::span<const BYTE> data,
                           const BarcodePrinter& printer, std::vector<BYTE>& out);
