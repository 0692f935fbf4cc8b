// Barcode data against its symbology (CheckBarcodeData), and the symbol counts that the
// Code 93 and Code 128 widths are reckoned from. Pure functions; any thread.
#pragma once

#include <span>

#include "platform/base/wintypes.h"
#include "service/printer/graphics/barcode_symbology.h"

// TRUE when the symbology accepts the data bytes (the bytes after ConvertPrintText): its
// length limits and its rule. The data is sent unchanged, so nothing here corrects it; Code
// 128 data must already carry the code-set selection the printer expects.
bool CheckBarcodeData(const BarcodeSymbology& symbology, std::span<const BYTE> data);
// The same by PTR_BCS_ number; FALSE for a symbology the printer does not print.
bool CheckBarcodeData(LONG symbology, std::span<const BYTE> data);

// Code 93 symbols including start, stop and the two check symbols: 4, plus 1 for each of
// space $ % + - . / 0-9 A-Z and 2 for every other byte below 80h. 0 when a byte is 80h or
// more (the symbol cannot be reckoned).
DWORD Code93SymbolCount(std::span<const BYTE> data);

// Code 128 symbols including start, check and stop: an estimate of an optimal encoding over
// the code sets A, B and C (digit pairs in C, control bytes in A, lowercase in B, with shifts
// and switches where they save symbols). A leading AAh to ACh stands for the start symbol.
DWORD Code128SymbolCount(std::span<const BYTE> data);
