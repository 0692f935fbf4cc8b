// The bits of the printer's rotation state, which RotatePrint sets and the output engine, the
// print data's translation and the barcode and bitmap builders read. A leaf header: anything in
// the printer's folders may include it.
#pragma once

#include "platform/base/wintypes.h"

// The engine reads the first three; the rest belong to the print operations that rotate.
constexpr BYTE ROTATION_RIGHT90 = 0x01;
constexpr BYTE ROTATION_LEFT90 = 0x02;
constexpr BYTE ROTATION_SIDEWAYS = ROTATION_RIGHT90 | ROTATION_LEFT90;
constexpr BYTE ROTATION_UPSIDE_DOWN = 0x04;
// RotatePrint's PTR_RP_BARCODE and PTR_RP_BITMAP, kept when the model's rotation list names the
// rotation: barcodes (PrintBarCode, ESC|#R) and bitmaps (PrintBitmap, ESC|#B) are printed in the
// rotation in effect. Without its bit, a barcode yields only its line feed and a bitmap nothing
// while a rotation is in effect.
constexpr BYTE ROTATION_BARCODES = 0x10;
constexpr BYTE ROTATION_BITMAPS = 0x20;

// TRUE when sideways or upside-down printing is in effect and the rotation state lacks
// includedBit (ROTATION_BARCODES or ROTATION_BITMAPS): that kind of output must not print.
constexpr bool RotationExcludes(BYTE rotation, BYTE includedBit) {
    return (rotation & (ROTATION_SIDEWAYS | ROTATION_UPSIDE_DOWN)) != 0 &&
           (rotation & includedBit) == 0;
}
