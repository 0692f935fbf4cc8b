#include "service/printer/rec_line_format.h"

#include <algorithm>

#include "service/printer/line_format.h"

namespace {

constexpr LONG kNarrowCharWidth = 12;

}  // namespace

CRecLineFormat::CRecLineFormat(LONG characterSet, LONG recLineChars, LONG recLineHeight,
                               LONG recLineSpacing, LONG recLineWidth, LONG sidewaysWidth)
    : m_characterSet(characterSet),
      m_recLineChars(recLineChars),
      m_recLineHeight(recLineHeight),
      m_recLineSpacing(recLineSpacing),
      m_recLineWidth(recLineWidth),
      m_paperWidth(recLineWidth),
      m_sidewaysWidth(sidewaysWidth) {}

LONG CRecLineFormat::SidewaysMaxChars() const {
    return static_cast<LONG>(LONGLONG{m_sidewaysWidth} /
                             (m_sidewaysCharWidth != 0 ? m_sidewaysCharWidth : kNarrowCharWidth));
}

void CRecLineFormat::ChangeCharacterSet(LONG characterSet, bool sideways) {
    const CharWidthGroup group = CharacterWidthGroup(characterSet);
    if (!sideways) {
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
    m_characterSet = characterSet;
}

bool CRecLineFormat::ChangeRecLineChars(LONG requested, bool sideways, LONG pageModeAreaHeight) {
    ResetLineSpacing();
    if (sideways) {
        // The sideways lines are composed on a page: they cannot be longer than the printer's
        // page-mode area.
        const LONGLONG wanted = LONGLONG{m_sidewaysCharWidth} * requested;
        if (wanted > m_sidewaysWidth)
            m_sidewaysWidth = static_cast<LONG>(
                std::min<LONGLONG>(wanted, std::max(pageModeAreaHeight, m_sidewaysWidth)));
        return true;
    }
    LineFormat format{};
    if (!ChooseLineFormat(m_characterSet, m_paperWidth, requested, &format))
        return false;
    m_recLineChars = format.recLineChars;
    m_recLineWidth = format.recLineWidth;
    m_recLineHeight = format.recLineHeight;
    return true;
}

void CRecLineFormat::SetLineSpacing(LONG dots) {
    m_recLineSpacing = std::clamp<LONG>(dots, 0, 255);
}

LONG CRecLineFormat::SidewaysCharWidthFor(LONG characterSet) const {
    // 949 prints with fonts of three widths: its sideways characters are as wide as the font
    // RecLineChars chose, as every single-byte set's are.
    const CharWidthGroup group = CharacterWidthGroup(characterSet);
    if (group != CharWidthGroup::Narrow && characterSet != 949)
        return GroupCharWidth(group);
    return m_recLineChars > 0 ? m_paperWidth / m_recLineChars : 0;
}

void CRecLineFormat::BeginSideways() {
    m_savedSidewaysWidth = m_sidewaysWidth;
    m_sidewaysCharWidth = SidewaysCharWidthFor(m_characterSet);
}

void CRecLineFormat::EndSideways() {
    if (m_savedSidewaysWidth != 0)
        m_sidewaysWidth = m_savedSidewaysWidth;
    m_savedSidewaysWidth = 0;
    m_sidewaysCharWidth = 0;
}
