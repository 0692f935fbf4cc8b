/*
 * Checks positions and direction against a print area already in dots. The position setters test
 * against the stored direction, while SetDirection tests the stored positions against the new one
 * before keeping it. The area has to be set first: with the initial 0 by 0 area even position 0 is
 * refused.
 */
#include "service/printer/page_mode_state.h"

#include <utility>

namespace {

bool IsOdd(LONG direction) {
    return direction % 2 != 0;
}

}  // namespace

void CPageModeState::SetPrintArea(PrintAreaSetting setting) {
    m_printAreaText = std::move(setting.text);
    m_printArea = setting.dots;
}

bool CPageModeState::HorizontalValid(LONG dots, LONG direction) const {
    return dots >= 0 && dots < (IsOdd(direction) ? m_printArea.dx : m_printArea.dy);
}

bool CPageModeState::VerticalValid(LONG dots, LONG direction) const {
    return dots >= 0 && dots < (IsOdd(direction) ? m_printArea.dy : m_printArea.dx);
}

bool CPageModeState::SetDirection(LONG direction) {
    if (direction < PTR_PD_LEFT_TO_RIGHT || direction > PTR_PD_TOP_TO_BOTTOM)
        return false;
    // Only a change of parity swaps the axes. In a 400 by 200 area, horizontal 300 fits direction
    // 1, but direction 2 limits it to below 200, so it becomes 0.
    if (IsOdd(direction) != IsOdd(m_direction)) {
        if (!HorizontalValid(m_horizontal, direction))
            m_horizontal = 0;
        if (!VerticalValid(m_vertical, direction))
            m_vertical = 0;
    }
    m_direction = direction;
    return true;
}

bool CPageModeState::SetHorizontal(LONG dots) {
    const bool valid = HorizontalValid(dots, m_direction);
    m_horizontal = valid ? dots : 0;
    return valid;
}

bool CPageModeState::SetVertical(LONG dots) {
    const bool valid = VerticalValid(dots, m_direction);
    m_vertical = valid ? dots : 0;
    return valid;
}

void CPageModeState::EnterPage() {
    m_horizontal = 0;
    m_vertical = 0;
    m_direction = PTR_PD_LEFT_TO_RIGHT;
}
