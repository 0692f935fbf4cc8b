/*
 * Turns the print area text into dots, refuses an origin outside the page-mode area and trims a
 * width or height that runs over its edge. When something was trimmed, the text is rebuilt with
 * the new sizes converted back to units. The final dots are then parsed from that text again, so
 * text and dots cannot disagree through rounding.
 */
#include "service/printer/page_mode_area.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "service/printer/map_mode.h"

namespace {

// Four decimal numbers separated by commas, each at least one digit; nullopt otherwise.
std::optional<std::array<LONG, 4>> ParseFourNumbers(WStringView text) {
    std::array<LONG, 4> values{};
    size_t at = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != u',')
                return std::nullopt;
            ++at;
        }
        const size_t start = at;
        LONGLONG value = 0;
        // Only digits are taken, so a sign or a blank ends the number and fails the parse. The
        // limit is tested after each digit, which keeps the 64-bit value far from overflow.
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            value = value * 10 + (text[at] - u'0');
            // A number beyond 32 bits names no position on any paper.
            if (value > INT32_MAX)
                return std::nullopt;
            ++at;
        }
        if (at == start)
            return std::nullopt;
        values[i] = static_cast<LONG>(value);
    }
    // Anything behind the fourth number, even a trailing comma, refuses the whole text.
    if (at != text.size())
        return std::nullopt;
    return values;
}

}  // namespace

std::optional<PrintAreaSetting> ResolvePrintArea(WStringView text, LONG mapMode, LONG resolution,
                                                 LONG areaWidth, LONG areaHeight) {
    const auto toDots = [&](const std::array<LONG, 4>& units) {
        return PrintAreaDots{MapUnitsToDots(mapMode, resolution, units[0]),
                             MapUnitsToDots(mapMode, resolution, units[1]),
                             MapUnitsToDots(mapMode, resolution, units[2]),
                             MapUnitsToDots(mapMode, resolution, units[3])};
    };
    const auto units = ParseFourNumbers(text);
    if (!units)
        return std::nullopt;
    PrintAreaDots area = toDots(*units);
    // An origin equal to the width or height is already outside, so a cut below leaves at least
    // one dot.
    if (area.x >= areaWidth || area.y >= areaHeight)
        return std::nullopt;
    bool cut = false;
    // The sum is 64-bit because two large LONG values could overflow. In an area 576 dots wide, x
    // 100 with dx 500 reaches 600, so dx becomes 476.
    if (LONGLONG{area.x} + area.dx > areaWidth) {
        area.dx = areaWidth - area.x;
        cut = true;
    }
    if (LONGLONG{area.y} + area.dy > areaHeight) {
        area.dy = areaHeight - area.y;
        cut = true;
    }
    PrintAreaSetting setting{WString(text), area};
    if (cut) {
        // The x and y text stays as the application wrote it; only the part from the second comma
        // on is replaced.
        const size_t secondComma = text.find(u',', text.find(u',') + 1);
        char tail[40];
        std::snprintf(tail, sizeof tail, ",%d,%d", MapDotsToUnits(mapMode, resolution, area.dx),
                      MapDotsToUnits(mapMode, resolution, area.dy));
        setting.text = WString(text.substr(0, secondComma)) + Utf8ToWide(tail);
    }
    // The printer gets the stored text's values in dots, so the area it uses is the one that
    // PageModePrintArea reports.
    if (const auto storedUnits = ParseFourNumbers(setting.text))
        setting.dots = toDots(*storedUnits);
    return setting;
}
