// The standard property set of the three classes, written out as the standard lists it
// (index and name, numbers below 1000000, strings from there on) and independently of the
// table the code is built from, so that tests can hold the table and the control objects
// to it.
#pragma once

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opos/opos.h"
#include "platform/opos/properties.h"

namespace qlpos::test {

// Turns hand-kept text lists of "index name" pairs into one record per property of a device class.
// StandardProperties reads the common list first and then the one list of the class, drops the
// common names that class does not have, and takes number or string from the index alone. It keeps
// no state, so each call parses again and hands out a new vector. The adjacent literals are joined
// without a separator, so the space at the end of a piece is part of the data: without it "6
// ResultCode" would become "6ResultCode" and that property would silently vanish from the result.
constexpr std::string_view kStandardCommon =
    "1 Claimed, 2 DataEventEnabled, 3 DeviceEnabled, 4 FreezeEvents, 5 OutputID, 6 "
    "ResultCode, 7 ResultCodeExtended, 8 ServiceObjectVersion, 9 State, 10 AutoDisable, 11 "
    "BinaryConversion, 12 DataCount, 13 PowerNotify, 14 PowerState, 501 CapPowerReporting, "
    "502 CapStatisticsReporting, 503 CapUpdateStatistics, 504 CapCompareFirmwareVersion, "
    "505 CapUpdateFirmware, 1000001 CheckHealthText, 1000002 DeviceDescription, 1000003 "
    "DeviceName, 1000004 ServiceObjectDescription";
// Of the common ones, these belong to the input class (MSR) only, and OutputID to the output
// class (POSPrinter) only.
constexpr std::string_view kStandardInputOnly[] = {"DataEventEnabled", "AutoDisable", "DataCount"};
constexpr std::string_view kStandardOutputOnly = "OutputID";
// All three indexes are below 1000000, so the string properties of a cash drawer come from the
// common list alone.
constexpr std::string_view kStandardCashDrawer =
    "1001 DrawerOpened, 1501 CapStatus, 1502 CapStatusMultiDrawerDetect";
// Names may hold digits, as in Track1Data. They are not mistaken for an index, because an index
// must be followed by a space.
constexpr std::string_view kStandardMSR =
    "7001 DecodeData, 7002 ParseDecodeData, 7003 TracksToRead, 7004 ErrorReportingType, "
    "7005 TransmitSentinels, 7006 EncodingMaxLength, 7007 TracksToWrite, 7008 "
    "CardAuthenticationDataLength, 7009 DataEncryptionAlgorithm, 7010 DeviceAuthenticated, "
    "7011 DeviceAuthenticationProtocol, 7012 Track1EncryptedDataLength, 7013 "
    "Track2EncryptedDataLength, 7014 Track3EncryptedDataLength, 7015 "
    "Track4EncryptedDataLength, 7501 CapISO, 7502 CapJISOne, 7503 CapJISTwo, 7504 "
    "CapTransmitSentinels, 7505 CapWritableTracks, 7506 CapDataEncryption, 7507 "
    "CapDeviceAuthentication, 7508 CapTrackDataMasking, 1007001 AccountNumber, 1007002 "
    "ExpirationDate, 1007003 FirstName, 1007004 MiddleInitial, 1007005 ServiceCode, 1007006 "
    "Suffix, 1007007 Surname, 1007008 Title, 1007009 Track1Data, 1007010 "
    "Track1DiscretionaryData, 1007011 Track2Data, 1007012 Track2DiscretionaryData, 1007013 "
    "Track3Data, 1007014 Track4Data, 1007015 AdditionalSecurityInformation, 1007016 "
    "CapCardAuthentication, 1007017 CardAuthenticationData, 1007018 CardPropertyList, "
    "1007019 CardType, 1007020 CardTypeList, 1007021 Track1EncryptedData, 1007022 "
    "Track2EncryptedData, 1007023 Track3EncryptedData, 1007024 Track4EncryptedData, 1007025 "
    "WriteCardType";
// Some names end in digits, such as CapRecLeft90 or CapRecRotate180. The name group takes those
// digits along, and the comma after them keeps them from starting an entry of their own.
constexpr std::string_view kStandardPOSPrinter =
    "8001 AsyncMode, 8002 CharacterSet, 8003 CoverOpen, 8004 ErrorStation, 8005 "
    "FlagWhenIdle, 8006 JrnEmpty, 8007 JrnLetterQuality, 8008 JrnLineChars, 8009 "
    "JrnLineHeight, 8010 JrnLineSpacing, 8011 JrnLineWidth, 8012 JrnNearEnd, 8013 MapMode, "
    "8014 RecEmpty, 8015 RecLetterQuality, 8016 RecLineChars, 8017 RecLineHeight, 8018 "
    "RecLineSpacing, 8019 RecLinesToPaperCut, 8020 RecLineWidth, 8021 RecNearEnd, 8022 "
    "RecSidewaysMaxChars, 8023 RecSidewaysMaxLines, 8024 SlpEmpty, 8025 SlpLetterQuality, "
    "8026 SlpLineChars, 8027 SlpLineHeight, 8028 SlpLinesNearEndToEnd, 8029 SlpLineSpacing, "
    "8030 SlpLineWidth, 8031 SlpMaxLines, 8032 SlpNearEnd, 8033 SlpSidewaysMaxChars, 8034 "
    "SlpSidewaysMaxLines, 8035 ErrorLevel, 8036 RotateSpecial, 8037 CartridgeNotify, 8038 "
    "JrnCartridgeState, 8039 JrnCurrentCartridge, 8040 RecCartridgeState, 8041 "
    "RecCurrentCartridge, 8042 SlpPrintSide, 8043 SlpCartridgeState, 8044 "
    "SlpCurrentCartridge, 8045 MapCharacterSet, 8046 PageModeDescriptor, 8047 "
    "PageModeHorizontalPosition, 8048 PageModePrintDirection, 8049 PageModeStation, 8050 "
    "PageModeVerticalPosition, 8501 CapConcurrentJrnRec, 8502 CapConcurrentJrnSlp, 8503 "
    "CapConcurrentRecSlp, 8504 CapCoverSensor, 8505 CapJrn2Color, 8506 CapJrnBold, 8507 "
    "CapJrnDhigh, 8508 CapJrnDwide, 8509 CapJrnDwideDhigh, 8510 CapJrnEmptySensor, 8511 "
    "CapJrnItalic, 8512 CapJrnNearEndSensor, 8513 CapJrnPresent, 8514 CapJrnUnderline, 8515 "
    "CapRec2Color, 8516 CapRecBarCode, 8517 CapRecBitmap, 8518 CapRecBold, 8519 "
    "CapRecDhigh, 8520 CapRecDwide, 8521 CapRecDwideDhigh, 8522 CapRecEmptySensor, 8523 "
    "CapRecItalic, 8524 CapRecLeft90, 8525 CapRecNearEndSensor, 8526 CapRecPapercut, 8527 "
    "CapRecPresent, 8528 CapRecRight90, 8529 CapRecRotate180, 8530 CapRecStamp, 8531 "
    "CapRecUnderline, 8532 CapSlp2Color, 8533 CapSlpBarCode, 8534 CapSlpBitmap, 8535 "
    "CapSlpBold, 8536 CapSlpDhigh, 8537 CapSlpDwide, 8538 CapSlpDwideDhigh, 8539 "
    "CapSlpEmptySensor, 8540 CapSlpFullslip, 8541 CapSlpItalic, 8542 CapSlpLeft90, 8543 "
    "CapSlpNearEndSensor, 8544 CapSlpPresent, 8545 CapSlpRight90, 8546 CapSlpRotate180, "
    "8547 CapSlpUnderline, 8548 CapCharacterSet, 8549 CapTransaction, 8550 "
    "CapJrnCartridgeSensor, 8551 CapJrnColor, 8552 CapRecCartridgeSensor, 8553 CapRecColor, "
    "8554 CapRecMarkFeed, 8555 CapSlpBothSidesPrint, 8556 CapSlpCartridgeSensor, 8557 "
    "CapSlpColor, 8558 CapMapCharacterSet, 8559 CapConcurrentPageMode, 8560 CapRecPageMode, "
    "8561 CapSlpPageMode, 8562 CapRecRuledLine, 8563 CapSlpRuledLine, 1008001 "
    "CharacterSetList, 1008002 JrnLineCharsList, 1008003 RecLineCharsList, 1008004 "
    "SlpLineCharsList, 1008005 ErrorString, 1008006 FontTypefaceList, 1008007 "
    "RecBarCodeRotationList, 1008008 SlpBarCodeRotationList, 1008009 RecBitmapRotationList, "
    "1008010 SlpBitmapRotationList, 1008011 PageModeArea, 1008012 PageModePrintArea";

struct StandardProperty {
    std::string name;
    // The number the service object is expected to be called with, taken from the list and not
    // from the property table.
    opos::Long index;
    bool text;  // a string property
};

// Every standard property of cls: the common ones it has, then its own.
inline std::vector<StandardProperty> StandardProperties(opos::DeviceClass cls) {
    // The printer list is the starting value, so a class that is neither CashDrawer nor MSR gets
    // it. A new device class needs its own branch here.
    std::string_view own = kStandardPOSPrinter;
    if (cls == opos::DeviceClass::CashDrawer)
        own = kStandardCashDrawer;
    else if (cls == opos::DeviceClass::MSR)
        own = kStandardMSR;
    std::vector<StandardProperty> result;
    // Digits, exactly one space, then letters and digits. Commas and the spaces around entries
    // match nothing and are skipped by the search. Two spaces inside an entry would make it
    // disappear without an error.
    const std::regex entry("([0-9]+) ([A-Za-z0-9]+)");
    for (std::string_view list : {kStandardCommon, own}) {
        // The regex iterator works on std::string iterators and keeps pointing into the text, so
        // the copy has to be a named object that outlives the inner loop. The same holds for the
        // regex above.
        const std::string text(list);
        // The default-constructed iterator named end marks the end of the matches.
        for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
            const std::string name = (*it)[2];
            const bool inputOnly =
                std::find(std::begin(kStandardInputOnly), std::end(kStandardInputOnly), name) !=
                std::end(kStandardInputOnly);
            // For a cash drawer both halves apply: DataEventEnabled, AutoDisable and DataCount go
            // by the first, OutputID by the second. MSR loses OutputID only, POSPrinter only the
            // three input names.
            if ((inputOnly && cls != opos::DeviceClass::MSR) ||
                (name == kStandardOutputOnly && cls != opos::DeviceClass::POSPrinter))
                continue;
            // Group 1 holds digits only, so stoi cannot fail on its form, and the largest index
            // listed, 1008012, fits an int.
            const opos::Long index = std::stoi((*it)[1]);
            // The limit splits numbers from strings: 8563 gives false, 1000001 gives true.
            result.push_back({name, index, index >= 1000000});
        }
    }
    // A cash drawer ends with 22 entries: 23 common ones less four, plus its own three.
    return result;
}

}  // namespace qlpos::test
