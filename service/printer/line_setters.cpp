// The setters that change how lines print (CharacterSet, RecLineChars, RecLineSpacing) and the
// commands that tell the printer. These go straight to the port rather than through the output
// engine: they are settings, not output, and must not wait in a transaction or page buffer.
#include <cstdint>
#include <vector>

#include "service/printer/line_format.h"
#include "service/printer/service_object.h"

namespace {

constexpr BYTE ESC = 0x1B;
constexpr BYTE GS = 0x1D;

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
    WriteToPort({ESC, 't', CodeTableNumber(m_lineFormat.CharacterSet())});
    if (CodeTableResetsPrintMode(m_lineFormat.CharacterSet()))
        WriteToPort({ESC, '!', 0});
}

void ServiceObject::SelectFont() {
    WriteToPort({ESC, '!',
                 FontSelection(m_lineFormat.CharacterSet(), m_lineFormat.PaperWidth(),
                               m_lineFormat.RecLineChars())});
}

void ServiceObject::SetPrintWidth() {
    const LONG width = m_lineFormat.RecLineWidth();
    WriteToPort({GS, 'W', static_cast<BYTE>(width & 0xFF), static_cast<BYTE>((width >> 8) & 0xFF)});
}

void ServiceObject::SendLineSpacing() {
    WriteToPort({ESC, '3', static_cast<BYTE>(m_lineFormat.RecLineSpacing() & 0xFF)});
}

void ServiceObject::ResetLineSpacing() {
    WriteToPort({ESC, '2'});
}

void ServiceObject::SetCharacterSet(LONG number) {
    if (!IsInCharacterSetList(m_model.characterSetList, number)) {
        SetResult(OPOS_E_ILLEGAL);
        return;
    }
    m_lineFormat.ChangeCharacterSet(number, SidewaysInEffect());
    SelectCodeTable();
}

void ServiceObject::SetRecLineChars(LONG number) {
    const bool sideways = SidewaysInEffect();
    if (!m_lineFormat.ChangeRecLineChars(number, sideways, m_model.pageModeAreaHeight))
        SetResult(OPOS_E_ILLEGAL);
    if (!sideways) {
        // Sent also for a refused value: the printer is put back on the settings in effect.
        SelectFont();
        SetPrintWidth();
    }
    ResetLineSpacing();
}

void ServiceObject::SetRecLineSpacing(LONG number) {
    m_lineFormat.SetLineSpacing(UnitsToDots(number));
    SendLineSpacing();
}
