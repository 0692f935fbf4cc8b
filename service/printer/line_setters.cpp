// The setters that change how lines print (CharacterSet, RecLineChars, RecLineSpacing) and the
// commands that tell the printer. These go straight to the port rather than through the output
// engine: they are settings, not output, and must not wait in a transaction or page buffer.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "service/printer/line_format.h"
#include "service/printer/service_object.h"

namespace {

constexpr BYTE ESC = 0x1B;
constexpr BYTE GS = 0x1D;
constexpr LONG kDefaultLineSpacing = 30;
constexpr LONG kNarrowCharWidth = 12;

// The kind of setting a command makes, for the port's memory of them (ESC 2 and ESC 3 both
// set the line spacing); 0 for a command that is not one of them.
std::uint32_t SettingKind(const std::vector<BYTE>& command) {
    if (command.size() < 2)
        return 0;
    const BYTE second = command[0] == ESC && command[1] == '2' ? BYTE{'3'} : command[1];
    const bool setting = (command[0] == ESC && (second == 't' || second == '!' || second == '3')) ||
                         (command[0] == GS && second == 'W');
    return setting ? (std::uint32_t{command[0]} << 8) | second : 0;
}

}  // namespace

void ServiceObject::WriteToPort(std::initializer_list<BYTE> bytes) {
    const std::vector<BYTE> command(bytes);
    CPort* port = m_portUse.Port();
    if (!port)
        return;
    port->Write(command.data(), static_cast<DWORD>(command.size()));
    if (const std::uint32_t kind = SettingKind(command); kind != 0 && m_deviceEnabled)
        port->RememberSetting(kind, command.data(), static_cast<DWORD>(command.size()));
}

void ServiceObject::SelectCodeTable() {
    WriteToPort({ESC, 't', CodeTableNumber(m_characterSet)});
    if (CodeTableResetsPrintMode(m_characterSet))
        WriteToPort({ESC, '!', 0});
}

void ServiceObject::SelectFont() {
    WriteToPort({ESC, '!', FontSelection(m_characterSet, m_paperWidth, m_recLineChars)});
}

void ServiceObject::SetPrintWidth() {
    WriteToPort({GS, 'W', static_cast<BYTE>(m_recLineWidth & 0xFF),
                 static_cast<BYTE>((m_recLineWidth >> 8) & 0xFF)});
}

void ServiceObject::SendLineSpacing() {
    WriteToPort({ESC, '3', static_cast<BYTE>(m_recLineSpacing & 0xFF)});
}

void ServiceObject::ResetLineSpacing() {
    WriteToPort({ESC, '2'});
}

void ServiceObject::SetCharacterSet(LONG number) {
    if (!IsInCharacterSetList(m_model.characterSetList, number)) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    const CharWidthGroup group = CharacterWidthGroup(number);
    if (!SidewaysInEffect()) {
        if (group != CharWidthGroup::Narrow) {
            m_recLineChars = m_paperWidth / GroupCharWidth(group);
        } else if (CharacterWidthGroup(m_characterSet) != CharWidthGroup::Narrow) {
            m_recLineChars = m_paperWidth / kNarrowCharWidth;
        }
    } else if (group != CharWidthGroup::Narrow) {
        m_sidewaysCharWidth = GroupCharWidth(group);
    } else {
        m_sidewaysCharWidth = m_recLineChars > 0 ? m_paperWidth / m_recLineChars : 0;
    }
    m_characterSet = number;
    SelectCodeTable();
}

void ServiceObject::SetRecLineChars(LONG number) {
    if (SidewaysInEffect()) {
        // The sideways lines are composed on a page: they cannot be longer than the printer's
        // page-mode area.
        const LONGLONG wanted = LONGLONG{m_sidewaysCharWidth} * number;
        if (wanted > m_sidewaysWidth)
            m_sidewaysWidth = static_cast<LONG>(
                std::min<LONGLONG>(wanted, std::max(m_model.pageModeAreaHeight, m_sidewaysWidth)));
        m_recLineSpacing = kDefaultLineSpacing;
        ResetLineSpacing();
        return;
    }
    LineFormat format{};
    if (ChooseLineFormat(m_characterSet, m_paperWidth, number, &format)) {
        m_recLineChars = format.recLineChars;
        m_recLineWidth = format.recLineWidth;
        m_recLineHeight = format.recLineHeight;
    } else {
        SetResult(OPOS_E_ILLEGAL);
    }
    // Sent also for a refused value: the printer is put back on the settings in effect.
    SelectFont();
    SetPrintWidth();
    m_recLineSpacing = kDefaultLineSpacing;
    ResetLineSpacing();
}

void ServiceObject::SetRecLineSpacing(LONG number) {
    m_recLineSpacing = std::clamp<LONG>(UnitsToDots(number), 0, 255);
    SendLineSpacing();
}
