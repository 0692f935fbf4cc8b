// The readable numeric properties of the printer, one row each (property_table.h).
#include "service/printer/property_table.h"

#include <algorithm>
#include <array>

#include "service/printer/service_object.h"

namespace {

// Fixed values of the printer.
constexpr LONG kPageModeDescriptor = 15;
// These constants read the same whatever model file is loaded, unlike the neighbouring
// capabilities that come from m_model.
constexpr LONG kCapRecPresent = 1;
// Goes with the cartridge rows below, which are constant too: CartridgeNotify reads FALSE and
// RecCartridgeState reads PTR_CART_OK.
constexpr LONG kCapRecCartridgeSensor = 0;
constexpr LONG kCapRecStamp = 0;

}  // namespace

std::span<const PrinterNumberProperty> PrinterNumberProperties() {
    // Built here: the rows read the printer's private fields, which this function may.
    static const PrinterNumberProperty kRows[] = {
        {PIDX_OutputID, "OutputID",
         [](const ServiceObject& p) -> LONG { return p.m_engine.OutputID(); }},
        {PIDXPtr_AsyncMode, "AsyncMode",
         [](const ServiceObject& p) -> LONG { return p.m_asyncMode.load(); }},
        {PIDXPtr_CharacterSet, "CharacterSet",
         [](const ServiceObject& p) -> LONG { return p.m_lineFormat.CharacterSet(); }},
        {PIDXPtr_CoverOpen, "CoverOpen",
         [](const ServiceObject& p) -> LONG { return p.m_status.CoverOpen(); }},
        {PIDXPtr_ErrorStation, "ErrorStation",
         [](const ServiceObject&) -> LONG { return PTR_S_RECEIPT; }},
        {PIDXPtr_FlagWhenIdle, "FlagWhenIdle",
         [](const ServiceObject& p) -> LONG { return p.m_flagWhenIdle.load(); }},
        {PIDXPtr_MapMode, "MapMode", [](const ServiceObject& p) -> LONG { return p.m_mapMode; }},
        {PIDXPtr_RecEmpty, "RecEmpty",
         [](const ServiceObject& p) -> LONG { return p.m_status.RecEmpty(); }},
        {PIDXPtr_RecLetterQuality, "RecLetterQuality",
         [](const ServiceObject& p) -> LONG { return p.m_recLetterQuality; }},
        {PIDXPtr_RecLineChars, "RecLineChars",
         [](const ServiceObject& p) -> LONG { return p.m_lineFormat.RecLineChars(); }},
        {PIDXPtr_RecLineHeight, "RecLineHeight",
         [](const ServiceObject& p) -> LONG {
             return p.DotsToUnits(p.m_lineFormat.RecLineHeight());
         }},
        {PIDXPtr_RecLineSpacing, "RecLineSpacing",
         [](const ServiceObject& p) -> LONG {
             return p.DotsToUnits(p.m_lineFormat.RecLineSpacing());
         }},
        {PIDXPtr_RecLinesToPaperCut, "RecLinesToPaperCut",
         [](const ServiceObject& p) -> LONG { return p.m_model.recLinesToPaperCut; }},
        {PIDXPtr_RecLineWidth, "RecLineWidth",
         [](const ServiceObject& p) -> LONG {
             return p.DotsToUnits(p.m_lineFormat.RecLineWidth());
         }},
        {PIDXPtr_RecNearEnd, "RecNearEnd",
         [](const ServiceObject& p) -> LONG { return p.m_status.RecNearEnd(); }},
        {PIDXPtr_RecSidewaysMaxChars, "RecSidewaysMaxChars",
         [](const ServiceObject& p) -> LONG { return p.m_lineFormat.SidewaysMaxChars(); }},
        {PIDXPtr_RecSidewaysMaxLines, "RecSidewaysMaxLines",
         [](const ServiceObject& p) -> LONG { return p.m_model.recSidewaysMaxLines; }},
        {PIDXPtr_ErrorLevel, "ErrorLevel",
         [](const ServiceObject& p) -> LONG { return p.m_errorLevel.load(); }},
        {PIDXPtr_RotateSpecial, "RotateSpecial",
         [](const ServiceObject& p) -> LONG { return p.m_rotateSpecial; }},
        {PIDXPtr_CartridgeNotify, "CartridgeNotify",
         [](const ServiceObject&) -> LONG { return FALSE; }},
        {PIDXPtr_RecCartridgeState, "RecCartridgeState",
         [](const ServiceObject&) -> LONG { return PTR_CART_OK; }},
        {PIDXPtr_RecCurrentCartridge, "RecCurrentCartridge",
         [](const ServiceObject& p) -> LONG { return p.m_recCurrentCartridge; }},
        {PIDXPtr_MapCharacterSet, "MapCharacterSet",
         [](const ServiceObject&) -> LONG { return FALSE; }},
        {PIDXPtr_PageModeDescriptor, "PageModeDescriptor",
         [](const ServiceObject& p) -> LONG {
             return p.PageModeOnReceipt() ? kPageModeDescriptor : 0;
         }},
        {PIDXPtr_PageModeHorizontalPosition, "PageModeHorizontalPosition",
         [](const ServiceObject& p) -> LONG {
             return p.PageModeOnReceipt() ? p.DotsToUnits(p.m_pageMode.Horizontal()) : 0;
         }},
        {PIDXPtr_PageModePrintDirection, "PageModePrintDirection",
         [](const ServiceObject& p) -> LONG {
             return p.PageModeOnReceipt() ? p.m_pageMode.Direction() : 0;
         }},
        {PIDXPtr_PageModeStation, "PageModeStation",
         [](const ServiceObject& p) -> LONG { return p.m_pageMode.Station(); }},
        {PIDXPtr_PageModeVerticalPosition, "PageModeVerticalPosition",
         [](const ServiceObject& p) -> LONG {
             return p.PageModeOnReceipt() ? p.DotsToUnits(p.m_pageMode.Vertical()) : 0;
         }},
        {PIDXPtr_CapCoverSensor, "CapCoverSensor",
         [](const ServiceObject& p) -> LONG { return p.m_model.capCoverSensor; }},
        {PIDXPtr_CapRec2Color, "CapRec2Color",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRec2Color; }},
        {PIDXPtr_CapRecBarCode, "CapRecBarCode",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecBarCode; }},
        {PIDXPtr_CapRecBitmap, "CapRecBitmap",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecBitmap; }},
        {PIDXPtr_CapRecBold, "CapRecBold",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecBold; }},
        {PIDXPtr_CapRecDhigh, "CapRecDhigh",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecDhigh; }},
        {PIDXPtr_CapRecDwide, "CapRecDwide",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecDwide; }},
        {PIDXPtr_CapRecDwideDhigh, "CapRecDwideDhigh",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecDwideDhigh; }},
        {PIDXPtr_CapRecEmptySensor, "CapRecEmptySensor",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecEmptySensor; }},
        {PIDXPtr_CapRecItalic, "CapRecItalic",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecItalic; }},
        {PIDXPtr_CapRecLeft90, "CapRecLeft90",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecLeft90; }},
        {PIDXPtr_CapRecNearEndSensor, "CapRecNearEndSensor",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecNearEndSensor; }},
        {PIDXPtr_CapRecPapercut, "CapRecPapercut",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecPapercut; }},
        {PIDXPtr_CapRecPresent, "CapRecPresent",
         [](const ServiceObject&) -> LONG { return kCapRecPresent; }},
        {PIDXPtr_CapRecRight90, "CapRecRight90",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecRight90; }},
        {PIDXPtr_CapRecRotate180, "CapRecRotate180",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecRotate180; }},
        {PIDXPtr_CapRecStamp, "CapRecStamp",
         [](const ServiceObject&) -> LONG { return kCapRecStamp; }},
        {PIDXPtr_CapRecUnderline, "CapRecUnderline",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecUnderline; }},
        {PIDXPtr_CapCharacterSet, "CapCharacterSet",
         [](const ServiceObject& p) -> LONG { return p.m_model.capCharacterSet; }},
        {PIDXPtr_CapTransaction, "CapTransaction",
         [](const ServiceObject& p) -> LONG { return p.m_model.capTransaction; }},
        {PIDXPtr_CapRecCartridgeSensor, "CapRecCartridgeSensor",
         [](const ServiceObject&) -> LONG { return kCapRecCartridgeSensor; }},
        {PIDXPtr_CapRecColor, "CapRecColor",
         [](const ServiceObject&) -> LONG { return PTR_COLOR_PRIMARY; }},
        {PIDXPtr_CapRecMarkFeed, "CapRecMarkFeed",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecMarkFeed; }},
        {PIDXPtr_CapMapCharacterSet, "CapMapCharacterSet",
         [](const ServiceObject& p) -> LONG { return p.m_model.capMapCharacterSet; }},
        {PIDXPtr_CapRecPageMode, "CapRecPageMode",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecPageMode; }},
        {PIDXPtr_CapRecRuledLine, "CapRecRuledLine",
         [](const ServiceObject& p) -> LONG { return p.m_model.capRecRuledLine; }},
    };
    return kRows;
}

// Binary search over the sorted rows. GetPropertyNumber turns the null result into a reading of 0,
// so a missing row shows up there as a plain 0 and not as an error.
const PrinterNumberProperty* FindPrinterNumberProperty(LONG index) {
    const auto rows = PrinterNumberProperties();
    // Finds the first row whose index is not below the wanted one, which holds only while the rows
    // ascend; a misplaced row could be skipped and its property would then read 0. With rows 10,
    // 20 and 30, asking for 20 stops at 20, asking for 25 stops at 30, and asking for 40 gives the
    // end.
    const auto row = std::lower_bound(
        rows.begin(), rows.end(), index,
        [](const PrinterNumberProperty& r, LONG wanted) { return r.index < wanted; });
    // The search also stops at a larger neighbour, as with 25 above, so the index is compared
    // again. The end test must come first, because the end iterator may not be dereferenced. The
    // pointer returned refers to the static array, so the caller does not own it.
    return row != rows.end() && row->index == index ? &*row : nullptr;
}
