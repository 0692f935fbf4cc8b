// PrintNormal, PrintImmediate and ValidateData through the print-call steps, with the object
// as their context: its character set, conversions, capabilities and the engine's rotation.
#include "service/printer/service_object.h"

#include <string>

#include "platform/trace/trace.h"

namespace {

// CapRecPresent is always set on these printers (and CapRecStamp never, so its bit stays off).
constexpr bool kHasReceiptStation = true;

DWORD CapBit(LONG capability, DWORD bit) {
    return capability != 0 ? bit : ESCAPE_CAP_NONE;
}

}  // namespace

LONG ServiceObject::PrintNormal(LONG Station, BSTR Data) {
    const LONG rc = RunPrintCall(*this, Station, BstrView(Data), false);
    TracePrintCall("PrintNormal", Station, BstrView(Data).size(), rc);
    return SetResult(rc);
}

LONG ServiceObject::PrintImmediate(LONG Station, BSTR Data) {
    const LONG rc = RunPrintCall(*this, Station, BstrView(Data), true);
    TracePrintCall("PrintImmediate", Station, BstrView(Data).size(), rc);
    return SetResult(rc);
}

void ServiceObject::TracePrintCall(const char* method, LONG station, std::size_t characters,
                                   LONG rc) const {
    // The length only: the text of a receipt never goes into the trace.
    qlpos::trace::LineOf("printer", [&] {
        return TraceName() + ": " + method + "(" + std::to_string(station) + ", " +
               std::to_string(characters) + " characters): " + std::to_string(rc);
    });
}

LONG ServiceObject::ValidateData(LONG Station, BSTR Data) {
    return SetResult(RunValidateData(*this, Station, BstrView(Data)));
}

bool ServiceObject::HasReceiptStation() {
    return kHasReceiptStation;
}

bool ServiceObject::CollectingOutput() {
    return m_engine.Transaction() != TransactionState::Off || m_engine.PageModeOpen();
}

EscapeSettings ServiceObject::GetEscapeSettings() {
    const PrinterModel& m = m_model;
    EscapeSettings settings;
    settings.caps =
        CapBit(m.capRec2Color, ESCAPE_CAP_REC_2COLOR) |
        CapBit(m.capRecBarCode, ESCAPE_CAP_REC_BARCODE) |
        CapBit(m.capRecBitmap, ESCAPE_CAP_REC_BITMAP) | CapBit(m.capRecBold, ESCAPE_CAP_REC_BOLD) |
        CapBit(m.capRecDhigh, ESCAPE_CAP_REC_DHIGH) | CapBit(m.capRecDwide, ESCAPE_CAP_REC_DWIDE) |
        CapBit(m.capRecDwideDhigh, ESCAPE_CAP_REC_DWIDE_DHIGH) |
        CapBit(m.capRecItalic, ESCAPE_CAP_REC_ITALIC) |
        CapBit(m.capRecPapercut, ESCAPE_CAP_REC_PAPERCUT) |
        CapBit(m.capRecRuledLine, ESCAPE_CAP_REC_RULED_LINE) |
        CapBit(m.capRecUnderline, ESCAPE_CAP_REC_UNDERLINE);
    settings.recLinesToPaperCut = m.recLinesToPaperCut;
    settings.mapMode = m_mapMode;
    settings.resolution = m.resolution;
    return settings;
}

LONG ServiceObject::SubmitOutput(const BYTE* data, DWORD count, bool immediate) {
    if (immediate)
        m_engine.SetImmediateMark();
    return m_engine.SubmitOutput(data, count);
}
