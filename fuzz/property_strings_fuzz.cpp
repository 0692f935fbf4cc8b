// Feeds the strings and numbers applications pass to the printer through the code that judges
// them: PageModePrintArea texts against a page-mode area, CharacterSet numbers against a
// model's CharacterSetList, RecLineChars requests, and the MapMode conversions, with MapMode,
// resolution and sizes chosen by the input's first bytes. Besides not crashing: an accepted
// print area lies inside the page-mode area and reads again as itself, a list holds a number
// exactly when the number is one of its digit runs, a chosen line fits the paper, and a length
// converted to units and back never grows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/opos/opos.h"
#include "service/printer/line_format.h"
#include "service/printer/map_mode.h"
#include "service/printer/page_mode_area.h"

namespace {

constexpr std::size_t kHeader = 12;

LONG Word(const std::uint8_t* at) {
    return static_cast<LONG>(static_cast<ULONG>(at[0]) | static_cast<ULONG>(at[1]) << 8 |
                             static_cast<ULONG>(at[2]) << 16 | static_cast<ULONG>(at[3]) << 24);
}

void CheckPrintArea(WStringView text, LONG mapMode, LONG resolution, LONG width, LONG height) {
    const auto setting = ResolvePrintArea(text, mapMode, resolution, width, height);
    if (!setting)
        return;
    const PrintAreaDots& dots = setting->dots;
    Check(dots.x >= 0 && dots.x < width && dots.y >= 0 && dots.y < height);
    Check(dots.dx >= 0 && dots.dy >= 0);
    Check(LONGLONG{dots.x} + dots.dx <= width && LONGLONG{dots.y} + dots.dy <= height);
    // What PageModePrintArea reports, set again, changes nothing.
    const auto again = ResolvePrintArea(setting->text, mapMode, resolution, width, height);
    Check(again && again->text == setting->text && again->dots == dots);
}

// The list's digit runs, as the numbers they spell.
bool HasDigitRun(WStringView list, const std::string& number) {
    std::string run;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] >= u'0' && list[i] <= u'9') {
            run += static_cast<char>(list[i]);
            continue;
        }
        if (run == number)
            return true;
        run.clear();
    }
    return false;
}

void CheckConversions(LONG mapMode, LONG resolution, LONG value) {
    const LONG dots = MapUnitsToDots(mapMode, resolution, value);
    const LONG units = MapDotsToUnits(mapMode, resolution, value);
    if (mapMode == PTR_MM_DOTS) {
        Check(dots == value && units == value);
        return;
    }
    // Lengths keep their sign, and the way back gives no more than was there.
    Check((dots >= 0) == (value >= 0) || dots == 0);
    Check((units >= 0) == (value >= 0) || units == 0);
    const LONGLONG back = MapUnitsToDots(mapMode, resolution, units);
    Check(value >= 0 ? back <= value : back >= value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader)
        return 0;
    const LONG mapMode = PTR_MM_DOTS + data[0] % 4;
    const LONG resolution = 1 + (data[1] | data[2] << 8) % 1200;
    const LONG width = Word(data + 4) % 70000;
    const LONG height = Word(data + 8) % 70000;
    const LONG number = Word(data + 4);
    const LONG characterSet = data[3] & 1 ? Word(data + 8) : (data[2] | data[3] << 8) % 60000;

    WString text;
    for (std::size_t i = kHeader; i + 1 < size; i += 2)
        text.push_back(static_cast<WCHAR>(data[i] | data[i + 1] << 8));
    // The same bytes as plain ASCII, so that digits and commas come often.
    WString ascii;
    for (std::size_t i = kHeader; i < size; ++i)
        ascii.push_back(static_cast<WCHAR>(data[i]));

    for (const WStringView candidate : {WStringView(text), WStringView(ascii)}) {
        CheckPrintArea(candidate, mapMode, resolution, width, height);
        const bool listed = IsInCharacterSetList(candidate, characterSet);
        if (characterSet >= 0)
            Check(listed == HasDigitRun(candidate, std::to_string(characterSet)));
    }

    CheckConversions(mapMode, resolution, number);
    CheckConversions(mapMode, resolution, Word(data + 8));

    LineFormat format{};
    const LONG requested = static_cast<LONG>(data[1]) - 8;
    if (ChooseLineFormat(characterSet, width, requested, &format)) {
        Check(requested > 0 && format.recLineChars >= requested);
        Check(format.recLineWidth <= width && format.recLineHeight > 0);
    }
    (void)FontSelection(characterSet, width, format.recLineChars);
    (void)CodeTableNumber(characterSet);
    return 0;
}
