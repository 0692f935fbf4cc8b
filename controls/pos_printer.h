// The POSPrinter control object: the printer's own methods over the common ones of
// CControlObject (whose header explains opening, results, threads and messages).
#pragma once

#include "controls/control_object.h"

namespace opos {

// Adds methods only and no data members, so any state a call relies on is held by the base or
// beyond it.
class POSPrinter : public CControlObject {
  public:
    POSPrinter() : CControlObject(DeviceClass::POSPrinter) {}

    Long ClearOutput();
    // Starts insertion mode, which EndInsertion must end; the timeout is in milliseconds, and
    // OPOS_FOREVER (-1) waits without limit.
    Long BeginInsertion(Long timeout);
    Long BeginRemoval(Long timeout);
    // 100 asks for a full cut; a value such as 90 asks for a partial one.
    Long CutPaper(Long percentage);
    Long EndInsertion();
    Long EndRemoval();
    Long PrintBarCode(Long station, std::u16string_view data, Long symbology, Long height,
                      Long width, Long alignment, Long textPosition);
    Long PrintBitmap(Long station, std::u16string_view fileName, Long width, Long alignment);
    // Goes ahead of output still queued by asynchronous calls, so it can print out of call order.
    Long PrintImmediate(Long station, std::u16string_view data);
    Long PrintNormal(Long station, std::u16string_view data);
    Long PrintTwoNormal(Long stations, std::u16string_view data1, std::u16string_view data2);
    Long RotatePrint(Long station, Long rotation);
    Long SetBitmap(Long bitmapNumber, Long station, std::u16string_view fileName, Long width,
                   Long alignment);
    Long SetLogo(Long location, std::u16string_view data);
    // Control opens or closes a transaction; prints in between are buffered and go out together at
    // the close.
    Long TransactionPrint(Long station, Long control);
    Long ValidateData(Long station, std::u16string_view data);
    Long ChangePrintSide(Long side);
    Long MarkFeed(Long type);
    Long ClearPrintArea();
    Long PageModePrint(Long control);
    // Unlike PrintBitmap, data carries the image itself, not a file name.
    Long PrintMemoryBitmap(Long station, std::u16string_view data, Long type, Long width,
                           Long alignment);
    Long DrawRuledLine(Long station, std::u16string_view positionList, Long lineDirection,
                       Long lineWidth, Long lineStyle, Long lineColor);
};

}  // namespace opos
