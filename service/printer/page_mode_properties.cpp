// The page-mode properties: the receipt as page-mode station, the print area within the
// model's page-mode area, and the print direction and positions that must fall inside the
// print area. Commands that position the page go through the output engine, so they reach
// the printer in order with the page's contents.
#include <cstdio>
#include <optional>

#include "service/printer/service_object.h"

namespace {

constexpr BYTE ESC = 0x1B;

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
    if (at != text.size())
        return std::nullopt;
    return values;
}

void AppendWord(std::vector<BYTE>& bytes, LONG value) {
    bytes.push_back(static_cast<BYTE>(value & 0xFF));
    bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
}

bool IsOddDirection(LONG direction) {
    return direction % 2 != 0;
}

}  // namespace

void ServiceObject::SetPageModeStation(LONG number) {
    if (number == PTR_S_RECEIPT && m_model.capRecPageMode != 0)
        m_pageModeStation = number;
    else
        SetResult(OPOS_E_ILLEGAL);
}

// A position before the print area's origin names no place on it (and would reach the printer
// as a large 16-bit value).
bool ServiceObject::HorizontalPositionValid(LONG dots, LONG direction) const {
    return dots >= 0 &&
           dots < (IsOddDirection(direction) ? m_printAreaDots.dx : m_printAreaDots.dy);
}

bool ServiceObject::VerticalPositionValid(LONG dots, LONG direction) const {
    return dots >= 0 &&
           dots < (IsOddDirection(direction) ? m_printAreaDots.dy : m_printAreaDots.dx);
}

void ServiceObject::SetPageModePrintArea(WStringView text) {
    const auto units = ParseFourNumbers(text);
    if (!units) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    PrintArea area{UnitsToDots((*units)[0]), UnitsToDots((*units)[1]), UnitsToDots((*units)[2]),
                   UnitsToDots((*units)[3])};
    const LONG width = m_model.pageModeAreaWidth;
    const LONG height = m_model.pageModeAreaHeight;
    if (area.x >= width || area.y >= height) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    bool cut = false;
    if (LONGLONG{area.x} + area.dx > width) {
        area.dx = width - area.x;
        cut = true;
    }
    if (LONGLONG{area.y} + area.dy > height) {
        area.dy = height - area.y;
        cut = true;
    }
    WString stored(text);
    if (cut) {
        const size_t secondComma = text.find(u',', text.find(u',') + 1);
        char tail[40];
        std::snprintf(tail, sizeof tail, ",%d,%d", DotsToUnits(area.dx), DotsToUnits(area.dy));
        stored = WString(text.substr(0, secondComma)) + Utf8ToWide(tail);
    }
    // The printer gets the stored text's values in dots, so the area it uses is the one that
    // PageModePrintArea reports.
    const auto storedUnits = ParseFourNumbers(stored);
    if (storedUnits) {
        area = {UnitsToDots((*storedUnits)[0]), UnitsToDots((*storedUnits)[1]),
                UnitsToDots((*storedUnits)[2]), UnitsToDots((*storedUnits)[3])};
    }
    m_pageModePrintArea = std::move(stored);
    m_printAreaDots = area;

    std::vector<BYTE> command = {ESC, 'W'};
    AppendWord(command, area.x);
    AppendWord(command, area.y);
    AppendWord(command, area.dx);
    AppendWord(command, area.dy);
    SubmitOutput(command.data(), static_cast<DWORD>(command.size()));
}

void ServiceObject::SetPageModePosition(LONG number, bool horizontal) {
    const LONG dots = UnitsToDots(number);
    LONG& position = horizontal ? m_pageModeHorizontalPosition : m_pageModeVerticalPosition;
    const bool valid = horizontal ? HorizontalPositionValid(dots, m_pageModePrintDirection)
                                  : VerticalPositionValid(dots, m_pageModePrintDirection);
    if (valid) {
        position = dots;
    } else {
        position = 0;
        SetResult(OPOS_E_ILLEGAL);
    }
    if (PageModeOpen()) {
        std::vector<BYTE> command = {ESC, 'O'};
        AppendWord(command, m_pageModeHorizontalPosition);
        AppendWord(command, m_pageModeVerticalPosition);
        SubmitOutput(command.data(), static_cast<DWORD>(command.size()));
    }
}

void ServiceObject::SetPageModePrintDirection(LONG number) {
    if (number < PTR_PD_LEFT_TO_RIGHT || number > PTR_PD_TOP_TO_BOTTOM) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    // Turning by 90 degrees swaps what the positions are measured against.
    if (IsOddDirection(number) != IsOddDirection(m_pageModePrintDirection)) {
        if (!HorizontalPositionValid(m_pageModeHorizontalPosition, number))
            m_pageModeHorizontalPosition = 0;
        if (!VerticalPositionValid(m_pageModeVerticalPosition, number))
            m_pageModeVerticalPosition = 0;
    }
    m_pageModePrintDirection = number;
    const BYTE command[] = {ESC, 'T', static_cast<BYTE>(number - 1)};
    SubmitOutput(command, sizeof command);
}
