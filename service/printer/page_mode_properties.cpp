// The page-mode properties: the receipt as page-mode station, the print area within the
// model's page-mode area, and the print direction and positions that must fall inside the
// print area. Commands that position the page go through the output engine, so they reach
// the printer in order with the page's contents.
#include "service/printer/page_mode_area.h"
#include "service/printer/service_object.h"

namespace {

constexpr BYTE ESC = 0x1B;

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
    auto setting = ResolvePrintArea(text, m_mapMode, m_model.resolution, m_model.pageModeAreaWidth,
                                    m_model.pageModeAreaHeight);
    if (!setting) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    const PrintAreaDots area = setting->dots;
    m_pageModePrintArea = std::move(setting->text);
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
