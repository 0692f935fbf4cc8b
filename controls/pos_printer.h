// The POSPrinter control object: the printer's own methods over the common ones of
// CControlObject (whose header explains opening, results, threads and messages), and the
// typed accessors of the printer's properties. Text goes in as UTF-16 or UTF-8.
#pragma once

#include "controls/control_object.h"

namespace opos {

class POSPrinter : public CControlObject {
  public:
    // Hosted by default; Threading::CallerThread for an application that pumps its own
    // thread's messages (see controls/control_object.h).
    explicit POSPrinter(Threading threading = Threading::Hosted)
        : CControlObject(DeviceClass::POSPrinter, threading) {}

#define QLPOS_TYPED_TARGET Printer
#include "controls/typed_properties.inc"

    Long ClearOutput();
    Long BeginInsertion(Long timeout);
    Long BeginRemoval(Long timeout);
    Long CutPaper(Long percentage);
    Long EndInsertion();
    Long EndRemoval();
    Long PrintBarCode(Long station, const Text& data, Long symbology, Long height, Long width,
                      Long alignment, Long textPosition);
    Long PrintBitmap(Long station, const Text& fileName, Long width, Long alignment);
    Long PrintImmediate(Long station, const Text& data);
    Long PrintNormal(Long station, const Text& data);
    Long PrintTwoNormal(Long stations, const Text& data1, const Text& data2);
    Long RotatePrint(Long station, Long rotation);
    Long SetBitmap(Long bitmapNumber, Long station, const Text& fileName, Long width,
                   Long alignment);
    Long SetLogo(Long location, const Text& data);
    Long TransactionPrint(Long station, Long control);
    Long ValidateData(Long station, const Text& data);
    Long ChangePrintSide(Long side);
    Long MarkFeed(Long type);
    Long ClearPrintArea();
    Long PageModePrint(Long control);
    Long PrintMemoryBitmap(Long station, const Text& data, Long type, Long width, Long alignment);
    Long DrawRuledLine(Long station, const Text& positionList, Long lineDirection, Long lineWidth,
                       Long lineStyle, Long lineColor);
};

}  // namespace opos
