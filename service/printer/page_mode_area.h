// The page-mode print area an application sets through PageModePrintArea: the text
// "x,y,dx,dy" in MapMode units, checked against the model's page-mode area and cut to fit it,
// with the text the property then reports and the area in dots the printer is sent. Pure.
#pragma once

#include <optional>

#include "platform/base/wintypes.h"

// A print area in dots.
struct PrintAreaDots {
    LONG x = 0;
    LONG y = 0;
    LONG dx = 0;
    LONG dy = 0;
    bool operator==(const PrintAreaDots&) const = default;
};

struct PrintAreaSetting {
    WString text;        // as given, or cut: up to its second comma, then ",dx,dy" in units
    PrintAreaDots dots;  // the values of text in dots
};

// The setting for text with the model's page-mode area of areaWidth by areaHeight dots.
// nullopt when text is not four decimal numbers separated by commas (each at least one digit
// and at most 2^31 - 1), or when x or y lies outside the page-mode area. An area reaching past
// the page-mode area's right or bottom edge is cut to it.
std::optional<PrintAreaSetting> ResolvePrintArea(WStringView text, LONG mapMode, LONG resolution,
                                                 LONG areaWidth, LONG areaHeight);
