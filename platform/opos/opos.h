// The OPOS standard's constants under the standard's names: result codes, device states,
// power, check-health levels, error loci and responses, and the property indexes (PIDX_)
// of the common properties and of the POSPrinter, CashDrawer and MSR classes. Service
// objects and control objects both include this header, as both sides of OPOS share the
// standard's headers.
#pragma once

#include <cstdint>

namespace opos {
using Long = std::int32_t;
}

// Result codes.
constexpr opos::Long OPOS_SUCCESS = 0;
// Zero is the success code, so a caller can test for failure with a plain comparison against it.
// This code, OPOS_E_NOTCLAIMED and OPOS_E_DISABLED mark a skipped step in the order open, claim,
// enable.
constexpr opos::Long OPOS_E_CLOSED = 101;
// Another application holds the device. OPOS_E_NOTCLAIMED is the opposite case: the caller itself
// has not claimed it yet.
constexpr opos::Long OPOS_E_CLAIMED = 102;
constexpr opos::Long OPOS_E_NOTCLAIMED = 103;
constexpr opos::Long OPOS_E_NOSERVICE = 104;
constexpr opos::Long OPOS_E_DISABLED = 105;
constexpr opos::Long OPOS_E_ILLEGAL = 106;
constexpr opos::Long OPOS_E_NOHARDWARE = 107;
constexpr opos::Long OPOS_E_OFFLINE = 108;
constexpr opos::Long OPOS_E_NOEXIST = 109;
constexpr opos::Long OPOS_E_EXISTS = 110;
constexpr opos::Long OPOS_E_FAILURE = 111;
constexpr opos::Long OPOS_E_TIMEOUT = 112;
// A result of a refused call, typically because asynchronous output is still in progress. It is a
// different number from the device state OPOS_S_BUSY, which is 3, so the two cannot stand in for
// each other.
constexpr opos::Long OPOS_E_BUSY = 113;
// This code alone does not say what went wrong: the class-specific reason, such as 203 for an
// empty receipt station, is read from ResultCodeExtended.
constexpr opos::Long OPOS_E_EXTENDED = 114;

// Extended result codes of the printer.
constexpr opos::Long OPOS_EPTR_COVER_OPEN = 201;
constexpr opos::Long OPOS_EPTR_REC_EMPTY = 203;
constexpr opos::Long OPOS_EPTR_TOOBIG = 206;
constexpr opos::Long OPOS_EPTR_BADFORMAT = 207;

// Printer error levels (ErrorLevel).
constexpr opos::Long PTR_EL_NONE = 1;
// The levels start at 1, so "no error" is not zero and ErrorLevel cannot be tested as a truth
// value.
constexpr opos::Long PTR_EL_RECOVERABLE = 2;
constexpr opos::Long PTR_EL_FATAL = 3;

// Printer status updates (StatusUpdateEvent Data).
constexpr opos::Long PTR_SUE_COVER_OPEN = 11;
// Cover and paper conditions have their own codes for the return to normal, so a listener that
// tracks the state must handle this one and PTR_SUE_REC_PAPEROK as well as the alarms.
constexpr opos::Long PTR_SUE_COVER_OK = 12;
constexpr opos::Long PTR_SUE_REC_EMPTY = 24;
constexpr opos::Long PTR_SUE_REC_NEAREMPTY = 25;
constexpr opos::Long PTR_SUE_REC_PAPEROK = 26;
// Sent when the printer becomes idle after an application has set FlagWhenIdle. The number equals
// PIDXCash_DrawerOpened; event data and property indexes are separate number spaces, so the
// overlap is harmless as long as they are not mixed.
constexpr opos::Long PTR_SUE_IDLE = 1001;

// Printer stations.
constexpr opos::Long PTR_S_JOURNAL = 1;
// Stations are single bits, so they can be combined in one value: journal and receipt together are
// 1 | 2 = 3. Test a combined value with a mask, not for equality.
constexpr opos::Long PTR_S_RECEIPT = 2;
constexpr opos::Long PTR_S_SLIP = 4;

// Printer character set capability (CapCharacterSet).
constexpr opos::Long PTR_CCS_ALPHA = 1;
// These are alternatives, not bits: 11 & 10 is 10, so a mask test for kana would also match kanji.
// Compare for equality.
constexpr opos::Long PTR_CCS_KANA = 10;
constexpr opos::Long PTR_CCS_KANJI = 11;
constexpr opos::Long PTR_CCS_UNICODE = 997;
constexpr opos::Long PTR_CCS_ASCII = 998;

// Printer colors and cartridge states.
constexpr opos::Long PTR_COLOR_PRIMARY = 1;
constexpr opos::Long PTR_CART_OK = 0x10000000;

// Printer map modes (MapMode).
constexpr opos::Long PTR_MM_DOTS = 1;
// A twip is 1/1440 of an inch. Widths, heights and positions passed to the printer are read in the
// current map mode, so the same number means another size after a change.
constexpr opos::Long PTR_MM_TWIPS = 2;
// The unit is 0.001 inch, so one inch is 1000 here and 1440 in twips.
constexpr opos::Long PTR_MM_ENGLISH = 3;
// The unit is 0.01 millimetre: 80 mm is 8000.
constexpr opos::Long PTR_MM_METRIC = 4;

// Page-mode print directions (PageModePrintDirection).
constexpr opos::Long PTR_PD_LEFT_TO_RIGHT = 1;
constexpr opos::Long PTR_PD_BOTTOM_TO_TOP = 2;
constexpr opos::Long PTR_PD_RIGHT_TO_LEFT = 3;
constexpr opos::Long PTR_PD_TOP_TO_BOTTOM = 4;

// Print rotations (RotatePrint, RotateSpecial).
constexpr opos::Long PTR_RP_NORMAL = 0x0001;
// The rotations share the 0x0100 bit but are otherwise enumerated: 0x0103 is 0x0101 | 0x0102, so
// mask off the barcode and bitmap flags and compare the rest whole.
constexpr opos::Long PTR_RP_RIGHT90 = 0x0101;
constexpr opos::Long PTR_RP_LEFT90 = 0x0102;
constexpr opos::Long PTR_RP_ROTATE180 = 0x0103;
// Added to a rotation: barcodes and bitmaps rotate with the text.
constexpr opos::Long PTR_RP_BARCODE = 0x1000;
// Both flags lie above every rotation value, so adding and OR-ing give the same result: 0x0101 +
// 0x1000 + 0x2000 is 0x3101, and 0x3101 & 0x0FFF gives back PTR_RP_RIGHT90.
constexpr opos::Long PTR_RP_BITMAP = 0x2000;

// Page-mode controls (PageModePrint).
constexpr opos::Long PTR_PM_PAGE_MODE = 1;
// Prints the page but keeps its content and stays in page mode, so it can be printed again;
// PTR_PM_NORMAL prints and leaves page mode.
constexpr opos::Long PTR_PM_PRINT_SAVE = 2;
constexpr opos::Long PTR_PM_NORMAL = 3;
// Leaves page mode and discards what was buffered, without printing it.
constexpr opos::Long PTR_PM_CANCEL = 4;

// Transaction controls (TransactionPrint).
constexpr opos::Long PTR_TP_TRANSACTION = 11;
// Ends the transaction and sends the buffered output to the printer as one unit.
constexpr opos::Long PTR_TP_NORMAL = 12;

// Mark-feed types (MarkFeed, CapRecMarkFeed).
constexpr opos::Long PTR_MF_TO_TAKEUP = 1;
// The feed types are bits so that CapRecMarkFeed can report several at once: a printer with cutter
// and next top-of-form feeds reports 2 | 8 = 10.
constexpr opos::Long PTR_MF_TO_CUTTER = 2;
constexpr opos::Long PTR_MF_TO_CURRENT_TOF = 4;
constexpr opos::Long PTR_MF_TO_NEXT_TOF = 8;

// Barcode symbologies (PrintBarCode).
constexpr opos::Long PTR_BCS_UPCA = 101;
constexpr opos::Long PTR_BCS_UPCE = 102;
constexpr opos::Long PTR_BCS_JAN8 = 103;
// EAN8 and JAN8 are two names for one symbology and share 103, as EAN13 and JAN13 share 104. A
// switch may list only one name of each pair, or it fails to compile on a duplicate case.
constexpr opos::Long PTR_BCS_EAN8 = 103;
constexpr opos::Long PTR_BCS_JAN13 = 104;
constexpr opos::Long PTR_BCS_EAN13 = 104;
constexpr opos::Long PTR_BCS_ITF = 106;
constexpr opos::Long PTR_BCS_Codabar = 107;
constexpr opos::Long PTR_BCS_Code39 = 108;
constexpr opos::Long PTR_BCS_Code93 = 109;
constexpr opos::Long PTR_BCS_Code128 = 110;
constexpr opos::Long PTR_BCS_GS1DATABAR = 131;
constexpr opos::Long PTR_BCS_GS1DATABAR_E = 132;
constexpr opos::Long PTR_BCS_GS1DATABAR_S = 133;
constexpr opos::Long PTR_BCS_GS1DATABAR_E_S = 134;
constexpr opos::Long PTR_BCS_PDF417 = 201;
constexpr opos::Long PTR_BCS_MAXICODE = 202;
constexpr opos::Long PTR_BCS_DATAMATRIX = 203;
constexpr opos::Long PTR_BCS_QRCODE = 204;
constexpr opos::Long PTR_BCS_UPDF417 = 207;

// Barcode alignment and human-readable text position (PrintBarCode).
constexpr opos::Long PTR_BC_LEFT = -1;
// The alignments are negative because the same argument also accepts a distance from the left
// edge, which is zero or more. Check for these values before treating the argument as a distance.
constexpr opos::Long PTR_BC_CENTER = -2;
constexpr opos::Long PTR_BC_RIGHT = -3;
constexpr opos::Long PTR_BC_TEXT_NONE = -11;
constexpr opos::Long PTR_BC_TEXT_ABOVE = -12;
constexpr opos::Long PTR_BC_TEXT_BELOW = -13;

// Bitmap widths and alignments (PrintBitmap, SetBitmap, PrintMemoryBitmap).
constexpr opos::Long PTR_BM_ASIS = -11;
// Alignment values match those for barcodes, while PTR_BM_ASIS belongs to the width argument and
// equals PTR_BC_TEXT_NONE. Which meaning applies depends on the parameter, not on the number.
constexpr opos::Long PTR_BM_LEFT = -1;
constexpr opos::Long PTR_BM_CENTER = -2;
constexpr opos::Long PTR_BM_RIGHT = -3;

// Memory bitmap types (PrintMemoryBitmap).
constexpr opos::Long PTR_BMT_BMP = 1;
constexpr opos::Long PTR_BMT_JPEG = 2;
constexpr opos::Long PTR_BMT_GIF = 3;

// Logo locations (SetLogo).
constexpr opos::Long PTR_L_TOP = 1;
constexpr opos::Long PTR_L_BOTTOM = 2;

// Device states.
constexpr opos::Long OPOS_S_CLOSED = 1;
// The device is open and free of pending work; enabling it is a separate matter, held in
// DeviceEnabled.
constexpr opos::Long OPOS_S_IDLE = 2;
constexpr opos::Long OPOS_S_BUSY = 3;
constexpr opos::Long OPOS_S_ERROR = 4;

// Power.
constexpr opos::Long OPOS_PS_UNKNOWN = 2000;
constexpr opos::Long OPOS_PN_DISABLED = 0;
// Power notification is chosen before the device is enabled. With it disabled, PowerState stays at
// OPOS_PS_UNKNOWN.
constexpr opos::Long OPOS_PN_ENABLED = 1;

// Check-health levels.
constexpr opos::Long OPOS_CH_INTERNAL = 1;
constexpr opos::Long OPOS_CH_EXTERNAL = 2;
constexpr opos::Long OPOS_CH_INTERACTIVE = 3;

// Error loci and responses.
constexpr opos::Long OPOS_EL_OUTPUT = 1;
constexpr opos::Long OPOS_EL_INPUT = 2;
// Input failed while earlier data is still queued. This is the locus in which
// OPOS_ER_CONTINUEINPUT is meaningful: the queued data is delivered before the error is met again.
constexpr opos::Long OPOS_EL_INPUT_DATA = 3;
constexpr opos::Long OPOS_ER_RETRY = 11;
constexpr opos::Long OPOS_ER_CLEAR = 12;
constexpr opos::Long OPOS_ER_CONTINUEINPUT = 13;

// A timeout that never expires. Test for it before adding it to a clock or converting it: -1 would
// otherwise act as a deadline already past, or as a huge unsigned wait.
constexpr opos::Long OPOS_FOREVER = -1;

// Binary conversion of string data.
constexpr opos::Long OPOS_BC_NONE = 0;
// Each byte becomes two characters, 0x30 plus each half, high half first. 0x5B gives 0x35 and
// 0x3B, that is "5;", so the result is not ordinary hexadecimal.
constexpr opos::Long OPOS_BC_NIBBLE = 1;
// Each byte becomes three decimal digits: 0x1A gives "026".
constexpr opos::Long OPOS_BC_DECIMAL = 2;

// Property index bases.
constexpr opos::Long PIDX_NUMBER = 0;
// Splits the index space: below it a property is numeric, from it upwards a string. A class string
// index adds both bases, as in 1000000 + 8000 + 6 = 1008006 for FontTypefaceList.
constexpr opos::Long PIDX_STRING = 1000000;
constexpr opos::Long PIDX_PTR = 8000;
constexpr opos::Long PIDX_CASH = 1000;
constexpr opos::Long PIDX_MSR = 7000;

// Common numeric properties.
constexpr opos::Long PIDX_Claimed = 1;
// Boolean properties travel through the numeric indexes too, as zero or non-zero.
constexpr opos::Long PIDX_DataEventEnabled = 2;
constexpr opos::Long PIDX_DeviceEnabled = 3;
constexpr opos::Long PIDX_FreezeEvents = 4;
constexpr opos::Long PIDX_OutputID = 5;
constexpr opos::Long PIDX_ResultCode = 6;
constexpr opos::Long PIDX_ResultCodeExtended = 7;
// The version packs major, minor and build in decimal: 1014001 is 1.14.1.
constexpr opos::Long PIDX_ServiceObjectVersion = 8;
constexpr opos::Long PIDX_State = 9;
constexpr opos::Long PIDX_AutoDisable = 10;
constexpr opos::Long PIDX_BinaryConversion = 11;
constexpr opos::Long PIDX_DataCount = 12;
constexpr opos::Long PIDX_PowerNotify = 13;
constexpr opos::Long PIDX_PowerState = 14;
// Capabilities start 500 above their base: 501 here, 8504 for the printer, 1501 for the cash
// drawer and 7501 for the card reader.
constexpr opos::Long PIDX_CapPowerReporting = 501;
constexpr opos::Long PIDX_CapStatisticsReporting = 502;
constexpr opos::Long PIDX_CapUpdateStatistics = 503;
constexpr opos::Long PIDX_CapCompareFirmwareVersion = 504;
constexpr opos::Long PIDX_CapUpdateFirmware = 505;

// Common string properties.
constexpr opos::Long PIDX_CheckHealthText = 1000001;
constexpr opos::Long PIDX_DeviceDescription = 1000002;
constexpr opos::Long PIDX_DeviceName = 1000003;
constexpr opos::Long PIDX_ServiceObjectDescription = 1000004;

// POSPrinter numeric properties.
constexpr opos::Long PIDXPtr_AsyncMode = 8001;
constexpr opos::Long PIDXPtr_CharacterSet = 8002;
constexpr opos::Long PIDXPtr_CoverOpen = 8003;
constexpr opos::Long PIDXPtr_ErrorStation = 8004;
constexpr opos::Long PIDXPtr_FlagWhenIdle = 8005;
// The indexes are not contiguous. Both sides of the interface exchange these exact numbers, so a
// gap must not be closed by renumbering.
constexpr opos::Long PIDXPtr_MapMode = 8013;
constexpr opos::Long PIDXPtr_RecEmpty = 8014;
constexpr opos::Long PIDXPtr_RecLetterQuality = 8015;
constexpr opos::Long PIDXPtr_RecLineChars = 8016;
constexpr opos::Long PIDXPtr_RecLineHeight = 8017;
constexpr opos::Long PIDXPtr_RecLineSpacing = 8018;
constexpr opos::Long PIDXPtr_RecLinesToPaperCut = 8019;
constexpr opos::Long PIDXPtr_RecLineWidth = 8020;
constexpr opos::Long PIDXPtr_RecNearEnd = 8021;
constexpr opos::Long PIDXPtr_RecSidewaysMaxChars = 8022;
constexpr opos::Long PIDXPtr_RecSidewaysMaxLines = 8023;
constexpr opos::Long PIDXPtr_ErrorLevel = 8035;
constexpr opos::Long PIDXPtr_RotateSpecial = 8036;
constexpr opos::Long PIDXPtr_CartridgeNotify = 8037;
constexpr opos::Long PIDXPtr_RecCartridgeState = 8040;
constexpr opos::Long PIDXPtr_RecCurrentCartridge = 8041;
constexpr opos::Long PIDXPtr_MapCharacterSet = 8045;
constexpr opos::Long PIDXPtr_PageModeDescriptor = 8046;
constexpr opos::Long PIDXPtr_PageModeHorizontalPosition = 8047;
constexpr opos::Long PIDXPtr_PageModePrintDirection = 8048;
constexpr opos::Long PIDXPtr_PageModeStation = 8049;
constexpr opos::Long PIDXPtr_PageModeVerticalPosition = 8050;

// POSPrinter capabilities.
constexpr opos::Long PIDXPtr_CapCoverSensor = 8504;
constexpr opos::Long PIDXPtr_CapRec2Color = 8515;
constexpr opos::Long PIDXPtr_CapRecBarCode = 8516;
constexpr opos::Long PIDXPtr_CapRecBitmap = 8517;
constexpr opos::Long PIDXPtr_CapRecBold = 8518;
constexpr opos::Long PIDXPtr_CapRecDhigh = 8519;
constexpr opos::Long PIDXPtr_CapRecDwide = 8520;
constexpr opos::Long PIDXPtr_CapRecDwideDhigh = 8521;
constexpr opos::Long PIDXPtr_CapRecEmptySensor = 8522;
constexpr opos::Long PIDXPtr_CapRecItalic = 8523;
constexpr opos::Long PIDXPtr_CapRecLeft90 = 8524;
constexpr opos::Long PIDXPtr_CapRecNearEndSensor = 8525;
constexpr opos::Long PIDXPtr_CapRecPapercut = 8526;
constexpr opos::Long PIDXPtr_CapRecPresent = 8527;
constexpr opos::Long PIDXPtr_CapRecRight90 = 8528;
constexpr opos::Long PIDXPtr_CapRecRotate180 = 8529;
constexpr opos::Long PIDXPtr_CapRecStamp = 8530;
constexpr opos::Long PIDXPtr_CapRecUnderline = 8531;
constexpr opos::Long PIDXPtr_CapCharacterSet = 8548;
constexpr opos::Long PIDXPtr_CapTransaction = 8549;
constexpr opos::Long PIDXPtr_CapRecCartridgeSensor = 8552;
constexpr opos::Long PIDXPtr_CapRecColor = 8553;
constexpr opos::Long PIDXPtr_CapRecMarkFeed = 8554;
constexpr opos::Long PIDXPtr_CapMapCharacterSet = 8558;
constexpr opos::Long PIDXPtr_CapRecPageMode = 8560;
constexpr opos::Long PIDXPtr_CapRecRuledLine = 8562;

// POSPrinter string properties.
constexpr opos::Long PIDXPtr_CharacterSetList = 1008001;
// The list properties hold comma-separated text, such as "42,56", and need parsing before a number
// can be compared.
constexpr opos::Long PIDXPtr_RecLineCharsList = 1008003;
constexpr opos::Long PIDXPtr_ErrorString = 1008005;
constexpr opos::Long PIDXPtr_FontTypefaceList = 1008006;
constexpr opos::Long PIDXPtr_RecBarCodeRotationList = 1008007;
constexpr opos::Long PIDXPtr_RecBitmapRotationList = 1008009;
constexpr opos::Long PIDXPtr_PageModeArea = 1008011;
// Four comma-separated numbers, horizontal start, vertical start, width and height, in map mode
// units; PageModeArea has only the two sizes.
constexpr opos::Long PIDXPtr_PageModePrintArea = 1008012;

// CashDrawer properties.
constexpr opos::Long PIDXCash_DrawerOpened = 1001;
constexpr opos::Long PIDXCash_CapStatus = 1501;
constexpr opos::Long PIDXCash_CapStatusMultiDrawerDetect = 1502;

// MSR numeric properties.
constexpr opos::Long PIDXMsr_DecodeData = 7001;
constexpr opos::Long PIDXMsr_ParseDecodeData = 7002;
constexpr opos::Long PIDXMsr_TracksToRead = 7003;
constexpr opos::Long PIDXMsr_ErrorReportingType = 7004;
constexpr opos::Long PIDXMsr_TransmitSentinels = 7005;
constexpr opos::Long PIDXMsr_EncodingMaxLength = 7006;
constexpr opos::Long PIDXMsr_TracksToWrite = 7007;
constexpr opos::Long PIDXMsr_CardAuthenticationDataLength = 7008;
constexpr opos::Long PIDXMsr_DataEncryptionAlgorithm = 7009;
constexpr opos::Long PIDXMsr_DeviceAuthenticated = 7010;
constexpr opos::Long PIDXMsr_DeviceAuthenticationProtocol = 7011;
// Lengths and encrypted data run in step over the four tracks: adding 1000009 to a length index
// gives its data index, 7012 to 1007021 and 7015 to 1007024.
constexpr opos::Long PIDXMsr_Track1EncryptedDataLength = 7012;
constexpr opos::Long PIDXMsr_Track2EncryptedDataLength = 7013;
constexpr opos::Long PIDXMsr_Track3EncryptedDataLength = 7014;
constexpr opos::Long PIDXMsr_Track4EncryptedDataLength = 7015;
constexpr opos::Long PIDXMsr_CapISO = 7501;
constexpr opos::Long PIDXMsr_CapJISOne = 7502;
constexpr opos::Long PIDXMsr_CapJISTwo = 7503;
constexpr opos::Long PIDXMsr_CapTransmitSentinels = 7504;
constexpr opos::Long PIDXMsr_CapWritableTracks = 7505;
constexpr opos::Long PIDXMsr_CapDataEncryption = 7506;
constexpr opos::Long PIDXMsr_CapDeviceAuthentication = 7507;
constexpr opos::Long PIDXMsr_CapTrackDataMasking = 7508;

// MSR string properties.
constexpr opos::Long PIDXMsr_AccountNumber = 1007001;
constexpr opos::Long PIDXMsr_ExpirationDate = 1007002;
constexpr opos::Long PIDXMsr_FirstName = 1007003;
constexpr opos::Long PIDXMsr_MiddleInitial = 1007004;
constexpr opos::Long PIDXMsr_ServiceCode = 1007005;
constexpr opos::Long PIDXMsr_Suffix = 1007006;
constexpr opos::Long PIDXMsr_Surname = 1007007;
constexpr opos::Long PIDXMsr_Title = 1007008;
constexpr opos::Long PIDXMsr_Track1Data = 1007009;
constexpr opos::Long PIDXMsr_Track1DiscretionaryData = 1007010;
constexpr opos::Long PIDXMsr_Track2Data = 1007011;
constexpr opos::Long PIDXMsr_Track2DiscretionaryData = 1007012;
constexpr opos::Long PIDXMsr_Track3Data = 1007013;
// The plain track indexes are not evenly spaced: tracks 1 to 3 step by two, but track 4 follows
// directly. Computing 1007009 + 2 * 3 would give 1007015, which is AdditionalSecurityInformation.
constexpr opos::Long PIDXMsr_Track4Data = 1007014;
constexpr opos::Long PIDXMsr_AdditionalSecurityInformation = 1007015;
// A capability that is a string, so it sits among the string indexes without the offset of 500
// used by the numeric capabilities.
constexpr opos::Long PIDXMsr_CapCardAuthentication = 1007016;
constexpr opos::Long PIDXMsr_CardAuthenticationData = 1007017;
constexpr opos::Long PIDXMsr_CardPropertyList = 1007018;
constexpr opos::Long PIDXMsr_CardType = 1007019;
constexpr opos::Long PIDXMsr_CardTypeList = 1007020;
constexpr opos::Long PIDXMsr_Track1EncryptedData = 1007021;
constexpr opos::Long PIDXMsr_Track2EncryptedData = 1007022;
constexpr opos::Long PIDXMsr_Track3EncryptedData = 1007023;
constexpr opos::Long PIDXMsr_Track4EncryptedData = 1007024;
constexpr opos::Long PIDXMsr_WriteCardType = 1007025;

// MSR error reporting and data encryption.
constexpr opos::Long MSR_ERT_CARD = 0;
// Errors are reported per track instead of once for the whole card, so a good track can still be
// used when another fails.
constexpr opos::Long MSR_ERT_TRACK = 1;
constexpr opos::Long MSR_DE_NONE = 1;
constexpr opos::Long MSR_DE_3DEA_DUKPT = 2;
// Vendor-specific algorithms start here, at bit 24, well clear of the low values of the standard
// ones.
constexpr opos::Long MSR_DE_VENDOR_BASE = 0x1000000;
