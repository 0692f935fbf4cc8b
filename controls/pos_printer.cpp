#include "controls/pos_printer.h"

namespace opos {

Long POSPrinter::ClearOutput() {
    return CallLong(u"ClearOutput");
}

// Starts an insertion that EndInsertion completes; BeginRemoval and EndRemoval pair in the same
// way. The pairing is up to the caller, as no state is kept between the calls.
Long POSPrinter::BeginInsertion(Long timeout) {
    return CallLong(u"BeginInsertion", timeout);
}

Long POSPrinter::BeginRemoval(Long timeout) {
    return CallLong(u"BeginRemoval", timeout);
}

Long POSPrinter::CutPaper(Long percentage) {
    return CallLong(u"CutPaper", percentage);
}

Long POSPrinter::EndInsertion() {
    return CallLong(u"EndInsertion");
}

Long POSPrinter::EndRemoval() {
    return CallLong(u"EndRemoval");
}

Long POSPrinter::PrintBarCode(Long station, const Text& data, Long symbology, Long height,
                              Long width, Long alignment, Long textPosition) {
    return CallLong(u"PrintBarCode", station, data, symbology, height, width, alignment,
                    textPosition);
}

Long POSPrinter::PrintBitmap(Long station, const Text& fileName, Long width, Long alignment) {
    return CallLong(u"PrintBitmap", station, fileName, width, alignment);
}

Long POSPrinter::PrintImmediate(Long station, const Text& data) {
    return CallLong(u"PrintImmediate", station, data);
}

Long POSPrinter::PrintNormal(Long station, const Text& data) {
    return CallLong(u"PrintNormal", station, data);
}

Long POSPrinter::PrintTwoNormal(Long stations, const Text& data1, const Text& data2) {
    return CallLong(u"PrintTwoNormal", stations, data1, data2);
}

Long POSPrinter::RotatePrint(Long station, Long rotation) {
    return CallLong(u"RotatePrint", station, rotation);
}

Long POSPrinter::SetBitmap(Long bitmapNumber, Long station, const Text& fileName, Long width,
                           Long alignment) {
    return CallLong(u"SetBitmap", bitmapNumber, station, fileName, width, alignment);
}

Long POSPrinter::SetLogo(Long location, const Text& data) {
    return CallLong(u"SetLogo", location, data);
}

// The same method begins and ends a transaction, depending on control; PageModePrint is likewise
// steered by its control value.
Long POSPrinter::TransactionPrint(Long station, Long control) {
    return CallLong(u"TransactionPrint", station, control);
}

Long POSPrinter::ValidateData(Long station, const Text& data) {
    return CallLong(u"ValidateData", station, data);
}

Long POSPrinter::ChangePrintSide(Long side) {
    return CallLong(u"ChangePrintSide", side);
}

Long POSPrinter::MarkFeed(Long type) {
    return CallLong(u"MarkFeed", type);
}

Long POSPrinter::ClearPrintArea() {
    return CallLong(u"ClearPrintArea");
}

Long POSPrinter::PageModePrint(Long control) {
    return CallLong(u"PageModePrint", control);
}

Long POSPrinter::PrintMemoryBitmap(Long station, const Text& data, Long type, Long width,
                                   Long alignment) {
    return CallLong(u"PrintMemoryBitmap", station, data, type, width, alignment);
}

Long POSPrinter::DrawRuledLine(Long station, const Text& positionList, Long lineDirection,
                               Long lineWidth, Long lineStyle, Long lineColor) {
    return CallLong(u"DrawRuledLine", station, positionList, lineDirection, lineWidth, lineStyle,
                    lineColor);
}

}  // namespace opos
