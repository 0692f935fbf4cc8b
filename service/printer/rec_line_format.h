// The receipt's line format as one value: the character set, the characters, height, spacing
// and width of a line, the paper width those are measured on, and the widths sideways printing
// uses. The service object keeps one, checks a character set against the model's list and
// sends the printer the commands; this type holds the rules that tie the values together.
// Lengths in dots; application thread, like the properties.
//
// Invariants: the paper width is fixed by the model file; the line spacing lies in 0 to 255;
// the sideways character width is 0 and no width is saved while sideways printing is not in
// effect (BeginSideways to EndSideways), and the sideways width goes back to the one saved
// when it ends.
#pragma once

#include "platform/base/wintypes.h"

class CRecLineFormat {
  public:
    // The spacing a RecLineChars or RecLineHeight request puts back.
    static constexpr LONG kDefaultLineSpacing = 30;

    CRecLineFormat() = default;
    // As a model file gives it: the line values, the paper width (its RecLineWidth) and the
    // sideways width.
    CRecLineFormat(LONG characterSet, LONG recLineChars, LONG recLineHeight, LONG recLineSpacing,
                   LONG recLineWidth, LONG sidewaysWidth);

    LONG CharacterSet() const { return m_characterSet; }
    LONG RecLineChars() const { return m_recLineChars; }
    LONG RecLineHeight() const { return m_recLineHeight; }
    LONG RecLineSpacing() const { return m_recLineSpacing; }
    LONG RecLineWidth() const { return m_recLineWidth; }
    LONG PaperWidth() const { return m_paperWidth; }
    LONG SidewaysWidth() const { return m_sidewaysWidth; }
    LONG SidewaysCharWidth() const { return m_sidewaysCharWidth; }
    // RecSidewaysMaxChars: the sideways width in characters (12 dots each before sideways
    // printing has set a character width).
    LONG SidewaysMaxChars() const;

    // A character set the model offers. Outside sideways printing a change of character width
    // makes RecLineChars what the paper holds of the new width; during it, the sideways
    // character width follows the set instead.
    void ChangeCharacterSet(LONG characterSet, bool sideways);
    // RecLineChars: outside sideways printing the line format the font rule chooses (FALSE,
    // the format unchanged, when it refuses the request); during it, a longer sideways line
    // widens the sideways width, as far as the longer of pageModeAreaHeight and the width
    // already in effect. The spacing goes back to the default either way.
    bool ChangeRecLineChars(LONG requested, bool sideways, LONG pageModeAreaHeight);
    // Clamped to 0 to 255 dots, what ESC 3 can carry.
    void SetLineSpacing(LONG dots);
    void ResetLineSpacing() { m_recLineSpacing = kDefaultLineSpacing; }

    // Sideways printing begins: the sideways width is saved and the character width is the
    // character set's.
    void BeginSideways();
    // Sideways printing has ended: the saved sideways width back, no character width.
    void EndSideways();

  private:
    // The width of a character of characterSet printed sideways.
    LONG SidewaysCharWidthFor(LONG characterSet) const;

    LONG m_characterSet = 437;
    LONG m_recLineChars = 32;
    LONG m_recLineHeight = 24;
    LONG m_recLineSpacing = kDefaultLineSpacing;
    LONG m_recLineWidth = 384;
    LONG m_paperWidth = 384;       // RecLineWidth as the model file gave it
    LONG m_sidewaysWidth = 768;    // RotatePrint and RecLineChars change it
    LONG m_sidewaysCharWidth = 0;  // 0 until sideways printing sets it
    // The sideways width as sideways printing found it, put back when it ends (0: none saved).
    // The object's own: two printers of a process do not restore each other's width.
    LONG m_savedSidewaysWidth = 0;
};
