// The print calls' entry points on wide text: ConvertPrintText, then the steps over bytes.
#include <optional>
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/text/print_text.h"
#include "service/printer/translate/print_call.h"

namespace {

// Step 4: the data as printer bytes, or nothing.
std::optional<std::vector<BYTE>> Convert(IPrintCallContext& context, WStringView data) {
    return ConvertPrintText(data, context.CharacterSet(), context.BinaryConversion());
}

}  // namespace

LONG RunPrintCall(IPrintCallContext& context, LONG station, WStringView data, bool immediate) {
    // Access and station are judged before the text is converted, so an unclaimed printer gives
    // OPOS_E_NOTCLAIMED whatever the data holds.
    const LONG checked = CheckPrintCall(context, station);
    if (checked != OPOS_SUCCESS)
        return checked;
    // Owns the bytes for the rest of the call: PrintConvertedData gets only a span over them.
    const std::optional<std::vector<BYTE>> converted = Convert(context, data);
    if (!converted)
        return OPOS_E_ILLEGAL;
    return PrintConvertedData(context, station, *converted, immediate);
}

LONG RunValidateData(IPrintCallContext& context, LONG station, WStringView data) {
    // The same gates as in RunPrintCall, so both calls refuse with the same codes; past them the
    // data is only judged, never submitted.
    const LONG checked = CheckPrintCall(context, station);
    if (checked != OPOS_SUCCESS)
        return checked;
    const std::optional<std::vector<BYTE>> converted = Convert(context, data);
    if (!converted)
        return OPOS_E_ILLEGAL;
    return ValidateConvertedData(context, *converted);
}
