// The printer model's configuration: what one model file (an INI file per model, named by the
// printer entry's IniPath) tells the printer service object about paper width, resolution,
// sensors and features, with the defaults that give a printer without a model file a
// complete, consistent set of properties.
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"

// Everything read from a model file, after the defaults and derived values are applied.
// Lengths are in dots.
struct PrinterModel {
    // [COMMON]
    LONG capPowerReporting = 0;
    WString deviceDescription = u"Quorel Systems Printer";
    WString deviceName = u"QLP Printer";

    // [POSPRINTER] capabilities.
    LONG capCharacterSet = PTR_CCS_ASCII;
    LONG capCoverSensor = 1;
    LONG capMapCharacterSet = 0;
    LONG capRec2Color = 0;
    LONG capRecBarCode = 1;
    LONG capRecBitmap = 1;
    LONG capRecBold = 1;
    LONG capRecDhigh = 1;
    LONG capRecDwide = 1;
    LONG capRecDwideDhigh = 1;
    LONG capRecEmptySensor = 1;
    LONG capRecItalic = 0;
    LONG capRecLeft90 = 1;
    LONG capRecMarkFeed = 0;
    LONG capRecNearEndSensor = 0;
    LONG capRecPageMode = 1;
    LONG capRecPapercut = 0;
    LONG capRecRight90 = 1;
    LONG capRecRotate180 = 1;
    LONG capRecRuledLine = 0;
    LONG capRecUnderline = 1;
    LONG capTransaction = 1;

    // [POSPRINTER] settings.
    LONG characterSet = 437;            // the code page in use at open
    WString characterSetList = u"437";  // items separated by ","
    LONG pageModeAreaWidth = 384;       // PageModeArea "width,height"
    LONG pageModeAreaHeight = 2400;     //
    WString recBarCodeRotationList = u"0,R90,L90,180";
    WString recBitmapRotationList = u"0,R90,L90,180";
    LONG recLineChars = 32;
    WString recLineCharsList = u"32,42,48";
    LONG recLineHeight = 24;
    LONG recLineSpacing = 30;
    LONG recLinesToPaperCut = 0;
    LONG recLineWidth = 384;        // default RecLineChars x 12; also the paper width
    LONG sidewaysWidth = 768;       // RecSidewaysMaxChars (default RecLineChars x 2) x 12
    LONG recSidewaysMaxLines = 12;  // default RecLineWidth / RecLineSpacing

    // [CUSTOM]: the mark-feed distances are kept in 8 bits, as the feed command carries them.
    BYTE markFeedToCurrentTof = 0;  // Mark2CurrentTOFFeed
    BYTE markFeedToCutter = 0;      // Mark2CutterFeed
    BYTE markFeedToNextTof = 0;     // Mark2NextTOFFeed
    BYTE markFeedToTakeup = 0;      // Mark2TakeupFeed
    LONG resolution = 203;          // dots per inch, for the map-mode conversions

    bool operator==(const PrinterModel&) const = default;
};

// Reads the model file at path, key by key in a fixed order, each missing key (or the whole
// file) giving its default; a default that depends on other keys uses the values already read.
// A Resolution that is not positive gives 203, since the map-mode conversions divide by it.
// Never fails. Any thread.
PrinterModel ReadModelFile(LPCWSTR path);
// The same from the content of a model file already in memory, read as the file would be.
PrinterModel ReadModelText(std::string_view content);
