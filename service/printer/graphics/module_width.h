// The module width of a barcode (ChooseModuleWidth): the widest module, 2 to 8 dots, whose
// symbol still fits the width the application asked for. Pure functions; any thread.
#pragma once

#include <span>

#include "platform/base/wintypes.h"
#include "service/printer/graphics/barcode_symbology.h"

// The narrowest and widest module widths the printer takes.
constexpr LONG kMinModuleWidth = 2;
constexpr LONG kMaxModuleWidth = 8;

// The wide element of a module width m: 3 for m = 1, else 27 * m / 10 (truncated).
LONG WideElement(LONG m);

// The symbol width in dots at module width m (1 to 8), for the symbologies whose width
// follows from their data (BarcodeWidthRule UpcEan to Code128); 0 for the others.
LONGLONG SymbolWidth(const BarcodeSymbology& symbology, LONG m, LONG textPosition,
                     std::span<const BYTE> data);

// The module width for a checked width w (dots): w from 1 to 8 is a module width itself (1
// counting as 2). A larger w is the symbol's total width: the largest m from 1 up whose
// SymbolWidth fits w (the search stops at the first m too wide), or for the Millimetres rule
// the table's step for w in whole millimetres at the resolution; never below 2.
LONG ChooseModuleWidth(const BarcodeSymbology& symbology, LONG w, LONG textPosition,
                       std::span<const BYTE> data, LONG resolution);
