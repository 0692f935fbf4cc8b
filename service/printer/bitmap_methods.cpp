// PrintBitmap, SetBitmap, SetLogo and PrintMemoryBitmap through the bitmap calls, with the
// object as their context: its paper, line spacing, MapMode and stored image slots.
#include "service/printer/service_object.h"

LONG ServiceObject::PrintBitmap(LONG Station, BSTR FileName, LONG Width, LONG Alignment) {
    // RunPrintBitmap does the work with this object as its context, and SetBitmapResult turns the
    // BitmapResult it hands back into the LONG the application gets.
    return SetBitmapResult(RunPrintBitmap(*this, Station, BstrView(FileName), Width, Alignment));
}

LONG ServiceObject::SetBitmap(LONG BitmapNumber, LONG Station, BSTR FileName, LONG Width,
                              LONG Alignment) {
    return SetBitmapResult(
        RunSetBitmap(*this, BitmapNumber, Station, BstrView(FileName), Width, Alignment));
}

LONG ServiceObject::SetLogo(LONG Location, BSTR Data) {
    return SetBitmapResult(RunSetLogo(*this, Location, BstrView(Data)));
}

LONG ServiceObject::PrintMemoryBitmap(LONG Station, BSTR Data, LONG Type, LONG Width,
                                      LONG Alignment) {
    return SetBitmapResult(
        RunPrintMemoryBitmap(*this, Station, BstrView(Data), Type, Width, Alignment));
}

BitmapSettings ServiceObject::GetBitmapSettings() {
    BitmapSettings settings;
    settings.paperWidth = m_lineFormat.PaperWidth();
    settings.lineSpacing = static_cast<BYTE>(m_lineFormat.RecLineSpacing());
    return settings;
}

BitmapResult ServiceObject::SubmitBitmapOutput(const BYTE* data, DWORD count) {
    const LONG rc = SubmitOutput(data, count, false);
    // The status reply stored its reason before it released the waiting send.
    if (rc == OPOS_E_EXTENDED)
        return BitmapResult::Extended(m_resultCodeExtended.load());
    return {rc};
}

LONG ServiceObject::SetBitmapResult(const BitmapResult& result) {
    // An extended failure has its real reason in result.extended, which needs SetExtendedResult to
    // reach the application. For any other code, success included, extended is ignored and the
    // code alone is reported.
    if (result.code == OPOS_E_EXTENDED)
        return SetExtendedResult(result.extended);
    return SetResult(result.code);
}
