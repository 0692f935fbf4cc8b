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

}  // namespace

void ServiceObject::SetPageModeStation(LONG number) {
    if (number == PTR_S_RECEIPT && m_model.capRecPageMode != 0)
        m_pageMode.SetReceiptStation();
    else
        SetResult(OPOS_E_ILLEGAL);
}

void ServiceObject::SetPageModePrintArea(WStringView text) {
    auto setting = ResolvePrintArea(text, m_mapMode, m_model.resolution, m_model.pageModeAreaWidth,
                                    m_model.pageModeAreaHeight);
    if (!setting) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    const PrintAreaDots area = setting->dots;
    m_pageMode.SetPrintArea(std::move(*setting));

    std::vector<BYTE> command = {ESC, 'W'};
    AppendWord(command, area.x);
    AppendWord(command, area.y);
    AppendWord(command, area.dx);
    AppendWord(command, area.dy);
    SubmitOutput(command.data(), static_cast<DWORD>(command.size()));
}

void ServiceObject::SetPageModePosition(LONG number, bool horizontal) {
    const LONG dots = UnitsToDots(number);
    const bool valid = horizontal ? m_pageMode.SetHorizontal(dots) : m_pageMode.SetVertical(dots);
    if (!valid)
        SetResult(OPOS_E_ILLEGAL);
    if (PageModeOpen()) {
        std::vector<BYTE> command = {ESC, 'O'};
        AppendWord(command, m_pageMode.Horizontal());
        AppendWord(command, m_pageMode.Vertical());
        SubmitOutput(command.data(), static_cast<DWORD>(command.size()));
    }
}

void ServiceObject::SetPageModePrintDirection(LONG number) {
    if (!m_pageMode.SetDirection(number)) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    const BYTE command[] = {ESC, 'T', static_cast<BYTE>(number - 1)};
    SubmitOutput(command, sizeof command);
}
