/*
 * Answers which properties a device class has, and converts between class names and their
 * enumerators, from two constant tables fixed at compile time. Each property row carries a mask of
 * classes. A lookup turns the caller's class into a single bit, passes over rows whose mask lacks
 * it, and returns the first remaining row whose name or index matches. Text comparisons share one
 * helper that ignores ASCII case. Nothing here is modified after compilation, so calls need no
 * order or locking, and the views and pointers handed out stay valid for the life of the program.
 */
#include "platform/opos/properties.h"

#include <algorithm>
#include <array>

namespace opos {
namespace {

// Derives the kind from the index, so a table row has no separate kind that could disagree with
// it. The boundary belongs to the strings: PIDX_STRING itself gives String, PIDX_STRING - 1 gives
// Number.
constexpr PropertyKind KindOf(Long index) {
    return index >= PIDX_STRING ? PropertyKind::String : PropertyKind::Number;
}

// The name is taken from the constant itself, so an entry cannot name one property and
// carry the index of another.
#define QLPOS_PROPERTY(prefix, name, classes)              \
    PropertyInfo {                                         \
#name, prefix##name, KindOf(prefix##name), classes \
    }

// The row for Claimed expands to {"Claimed", PIDX_Claimed, KindOf(PIDX_Claimed), kClassAll}, so a
// new property needs its constant and one row here. Within a class, names must differ by more than
// case and indexes must be distinct, because the lookups stop at the first match and a later
// duplicate would never be found. Keep the common rows first: AllProperties exposes this order.
constexpr PropertyInfo kProperties[] = {
    // Common to every class; the input-only and output-only ones belong to those classes.
    QLPOS_PROPERTY(PIDX_, Claimed, kClassAll),
    QLPOS_PROPERTY(PIDX_, DataEventEnabled, kClassMSR),
    QLPOS_PROPERTY(PIDX_, DeviceEnabled, kClassAll),
    QLPOS_PROPERTY(PIDX_, FreezeEvents, kClassAll),
    QLPOS_PROPERTY(PIDX_, OutputID, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDX_, ResultCode, kClassAll),
    QLPOS_PROPERTY(PIDX_, ResultCodeExtended, kClassAll),
    QLPOS_PROPERTY(PIDX_, ServiceObjectVersion, kClassAll),
    QLPOS_PROPERTY(PIDX_, State, kClassAll),
    QLPOS_PROPERTY(PIDX_, AutoDisable, kClassMSR),
    QLPOS_PROPERTY(PIDX_, BinaryConversion, kClassAll),
    QLPOS_PROPERTY(PIDX_, DataCount, kClassMSR),
    QLPOS_PROPERTY(PIDX_, PowerNotify, kClassAll),
    QLPOS_PROPERTY(PIDX_, PowerState, kClassAll),
    QLPOS_PROPERTY(PIDX_, CapPowerReporting, kClassAll),
    QLPOS_PROPERTY(PIDX_, CapStatisticsReporting, kClassAll),
    QLPOS_PROPERTY(PIDX_, CapUpdateStatistics, kClassAll),
    QLPOS_PROPERTY(PIDX_, CapCompareFirmwareVersion, kClassAll),
    QLPOS_PROPERTY(PIDX_, CapUpdateFirmware, kClassAll),
    QLPOS_PROPERTY(PIDX_, CheckHealthText, kClassAll),
    QLPOS_PROPERTY(PIDX_, DeviceDescription, kClassAll),
    QLPOS_PROPERTY(PIDX_, DeviceName, kClassAll),
    QLPOS_PROPERTY(PIDX_, ServiceObjectDescription, kClassAll),

    // POSPrinter.
    QLPOS_PROPERTY(PIDXPtr_, AsyncMode, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CharacterSet, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CoverOpen, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, ErrorStation, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, FlagWhenIdle, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, MapMode, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecEmpty, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecLetterQuality, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecLineChars, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecLineHeight, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecLineSpacing, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecLinesToPaperCut, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecLineWidth, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecNearEnd, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecSidewaysMaxChars, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecSidewaysMaxLines, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, ErrorLevel, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RotateSpecial, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CartridgeNotify, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecCartridgeState, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecCurrentCartridge, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, MapCharacterSet, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, PageModeDescriptor, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, PageModeHorizontalPosition, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, PageModePrintDirection, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, PageModeStation, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, PageModeVerticalPosition, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapCoverSensor, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRec2Color, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecBarCode, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecBitmap, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecBold, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecDhigh, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecDwide, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecDwideDhigh, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecEmptySensor, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecItalic, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecLeft90, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecNearEndSensor, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecPapercut, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecPresent, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecRight90, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecRotate180, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecStamp, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecUnderline, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapCharacterSet, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapTransaction, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecCartridgeSensor, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecColor, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecMarkFeed, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapMapCharacterSet, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecPageMode, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CapRecRuledLine, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, CharacterSetList, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecLineCharsList, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, ErrorString, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, FontTypefaceList, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecBarCodeRotationList, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, RecBitmapRotationList, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, PageModeArea, kClassPOSPrinter),
    QLPOS_PROPERTY(PIDXPtr_, PageModePrintArea, kClassPOSPrinter),

    // CashDrawer.
    QLPOS_PROPERTY(PIDXCash_, DrawerOpened, kClassCashDrawer),
    QLPOS_PROPERTY(PIDXCash_, CapStatus, kClassCashDrawer),
    QLPOS_PROPERTY(PIDXCash_, CapStatusMultiDrawerDetect, kClassCashDrawer),

    // MSR.
    QLPOS_PROPERTY(PIDXMsr_, DecodeData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, ParseDecodeData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, TracksToRead, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, ErrorReportingType, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, TransmitSentinels, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, EncodingMaxLength, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, TracksToWrite, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CardAuthenticationDataLength, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, DataEncryptionAlgorithm, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, DeviceAuthenticated, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, DeviceAuthenticationProtocol, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track1EncryptedDataLength, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track2EncryptedDataLength, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track3EncryptedDataLength, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track4EncryptedDataLength, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapISO, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapJISOne, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapJISTwo, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapTransmitSentinels, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapWritableTracks, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapDataEncryption, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapDeviceAuthentication, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapTrackDataMasking, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, AccountNumber, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, ExpirationDate, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, FirstName, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, MiddleInitial, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, ServiceCode, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Suffix, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Surname, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Title, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track1Data, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track1DiscretionaryData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track2Data, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track2DiscretionaryData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track3Data, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track4Data, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, AdditionalSecurityInformation, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CapCardAuthentication, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CardAuthenticationData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CardPropertyList, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CardType, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, CardTypeList, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track1EncryptedData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track2EncryptedData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track3EncryptedData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, Track4EncryptedData, kClassMSR),
    QLPOS_PROPERTY(PIDXMsr_, WriteCardType, kClassMSR),
};

#undef QLPOS_PROPERTY

// Gives the mask bit of one class, by the same shift as the kClass constants: POSPrinter is 1,
// CashDrawer 2 and MSR 4, so each of them is contained in kClassAll, which is 7. The two must stay
// in step, or the mask tests below would select the wrong rows.
constexpr unsigned Bit(DeviceClass cls) {
    return 1u << static_cast<unsigned>(cls);
}

// Folds only the ASCII letters, independently of the locale: 'R' (82) becomes 82 - 65 + 97 = 114,
// 'r'. Digits and bytes of multi-byte UTF-8 characters pass through unchanged, whether char is
// signed or not.
constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Both views must match over their whole length, so "Rec" does not match "RecEmpty", while two
// empty views are equal. The lengths come from the views, so the text needs no terminating NUL.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

// One class with its name in both encodings, so that neither accessor has to convert or allocate.
// The two spellings must be kept alike by hand.
struct ClassName {
    DeviceClass cls;
    std::u16string_view wide;
    std::string_view narrow;
};
// Rows must stand in the order of the DeviceClass enumerators, because the name accessors use the
// enumerator's value as the position: CashDrawer is 1 and reads the second row. A new enumerator
// needs a row here and a larger array size.
constexpr std::array<ClassName, 3> kClassNames = {{
    {DeviceClass::POSPrinter, u"POSPrinter", "POSPrinter"},
    {DeviceClass::CashDrawer, u"CashDrawer", "CashDrawer"},
    {DeviceClass::MSR, u"MSR", "MSR"},
}};

}  // namespace

// The class must be one of the declared enumerators, since its value indexes the table without a
// range check. The view refers to a string literal, so the caller has nothing to free.
std::u16string_view DeviceClassName(DeviceClass cls) {
    return kClassNames[static_cast<unsigned>(cls)].wide;
}

// Reads the same row as DeviceClassName, under the same precondition; the names are plain ASCII
// and therefore already valid UTF-8.
std::string_view DeviceClassNameUtf8(DeviceClass cls) {
    return kClassNames[static_cast<unsigned>(cls)].narrow;
}

// Searches the narrow names and returns the enumerator stored in the row, so this direction does
// not depend on row order. "msr" gives MSR; an empty name, or "MSR" with a trailing blank, gives
// nullopt because nothing is trimmed.
std::optional<DeviceClass> DeviceClassFromName(std::string_view name) {
    for (const ClassName& entry : kClassNames) {
        if (EqualNoCase(entry.narrow, name))
            return entry.cls;
    }
    return std::nullopt;
}

// The span takes its length from the array, so added rows are included without a count to
// maintain. Rows are not filtered: a caller interested in one class must test the classes mask
// itself.
std::span<const PropertyInfo> AllProperties() {
    return kProperties;
}

// Scans the table from the start and returns a pointer into it, which the caller must not free.
// For CashDrawer, "deviceenabled" finds DeviceEnabled, since 7 & 2 is nonzero, but "RecEmpty"
// finds nothing, since 1 & 2 is 0.
const PropertyInfo* FindProperty(DeviceClass cls, std::string_view name) {
    // Iterating by reference matters: the address returned has to be that of the table row, not of
    // a loop copy that ends with the iteration.
    for (const PropertyInfo& info : kProperties) {
        // The mask is tested first, which also spares the text comparison for rows of other
        // classes.
        if ((info.classes & Bit(cls)) && EqualNoCase(info.name, name))
            return &info;
    }
    // Reached both for an unknown name and for a property that only other classes have; the caller
    // cannot tell the two apart.
    return nullptr;
}

// Applies the same class filter as FindProperty but compares the index exactly. A valid index is
// not enough: with MSR, the OutputID row is passed over because its mask 1 & 4 is 0.
const PropertyInfo* FindPropertyByIndex(DeviceClass cls, Long index) {
    for (const PropertyInfo& info : kProperties) {
        if ((info.classes & Bit(cls)) && info.index == index)
            return &info;
    }
    return nullptr;
}

}  // namespace opos
