// The OPOS standard's constants under the standard's names: result codes, device states,
// power, check-health levels, error loci and responses, open results, and the property
// indexes (PIDX_) of the common properties and of the POSPrinter, CashDrawer and MSR
// classes. Service objects and control objects both include this header, as both sides of
// OPOS share the standard's headers.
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

// Open results (the control objects' OpenResult): the control object's own, then those a
// service object's OpenService may return for it to pass on.
constexpr opos::Long OPOS_OR_ALREADYOPEN = 301;
constexpr opos::Long OPOS_OR_REGBADNAME = 302;
constexpr opos::Long OPOS_OR_REGPROGID = 303;
constexpr opos::Long OPOS_OR_CREATE = 304;
constexpr opos::Long OPOS_OR_BADIF = 305;
constexpr opos::Long OPOS_OR_FAILEDOPEN = 306;
constexpr opos::Long OPOS_OR_BADVERSION = 307;
constexpr opos::Long OPOS_ORS_NOPORT = 401;
constexpr opos::Long OPOS_ORS_NOTSUPPORTED = 402;
constexpr opos::Long OPOS_ORS_CONFIG = 403;
constexpr opos::Long OPOS_ORS_SPECIFIC = 450;

// Power.
constexpr opos::Long OPOS_PR_NONE = 0;
constexpr opos::Long OPOS_PR_STANDARD = 1;
constexpr opos::Long OPOS_PR_ADVANCED = 2;
constexpr opos::Long OPOS_PS_UNKNOWN = 2000;
constexpr opos::Long OPOS_PS_ONLINE = 2001;
constexpr opos::Long OPOS_PS_OFF = 2002;
constexpr opos::Long OPOS_PS_OFFLINE = 2003;
constexpr opos::Long OPOS_PS_OFF_OFFLINE = 2004;
constexpr opos::Long OPOS_PN_DISABLED = 0;
constexpr opos::Long OPOS_PN_ENABLED = 1;
// StatusUpdateEvent values of a change of PowerState.
constexpr opos::Long OPOS_SUE_POWER_ONLINE = 2001;
constexpr opos::Long OPOS_SUE_POWER_OFF = 2002;
constexpr opos::Long OPOS_SUE_POWER_OFFLINE = 2003;
constexpr opos::Long OPOS_SUE_POWER_OFF_OFFLINE = 2004;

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
constexpr opos::Long PIDX_STRING = 1000000;
constexpr opos::Long PIDX_PTR = 8000;
constexpr opos::Long PIDX_CASH = 1000;
constexpr opos::Long PIDX_MSR = 7000;

// The property indexes, PIDX_<name> for the common properties and PIDXPtr_, PIDXCash_ and
// PIDXMsr_<name> for those of each class, from the table of every standard property.
#define QLPOS_NUMBER(group, prefix, name, index) constexpr opos::Long prefix##name = index;
#define QLPOS_STRING(group, prefix, name, index) constexpr opos::Long prefix##name = index;
#include "platform/opos/property_table.inc"
#undef QLPOS_NUMBER
#undef QLPOS_STRING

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
