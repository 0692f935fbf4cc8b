// The page-mode settings an application makes, as one value: the page-mode station, the print
// area (the text PageModePrintArea reports and the same in dots), the print direction, and the
// horizontal and vertical positions in dots. The service object keeps one, checks access and
// capabilities, converts MapMode units and sends the printer the commands; this type holds
// the rules among the settings themselves. Application thread, like the properties.
//
// Invariants: the direction is one of PTR_PD_LEFT_TO_RIGHT to PTR_PD_TOP_TO_BOTTOM, and a
// position is 0 or was inside the print area when it was set or the direction last turned:
// an odd direction (left to right, right to left) measures the horizontal position along the
// area's width and the vertical along its height, an even one the other way round. A new
// print area leaves the positions as they are.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"
#include "service/printer/page_mode_area.h"

class CPageModeState {
  public:
    // No page-mode station, the area "0,0,0,0", left to right, both positions 0: what every
    // open starts from.
    CPageModeState() = default;

    LONG Station() const { return m_station; }
    bool OnReceipt() const { return m_station == PTR_S_RECEIPT; }
    // The receipt as page-mode station (the only one there is).
    void SetReceiptStation() { m_station = PTR_S_RECEIPT; }

    const WString& PrintAreaText() const { return m_printAreaText; }
    const PrintAreaDots& PrintArea() const { return m_printArea; }
    void SetPrintArea(PrintAreaSetting setting);

    LONG Direction() const { return m_direction; }
    // FALSE, nothing changed, for a value that is no direction. Turning by 90 degrees sets a
    // position that the turned area does not hold back to 0.
    bool SetDirection(LONG direction);

    LONG Horizontal() const { return m_horizontal; }
    LONG Vertical() const { return m_vertical; }
    // FALSE, and the position 0, when dots lies outside the print area in the direction in
    // effect (a negative value too: it would reach the printer as a large 16-bit one).
    bool SetHorizontal(LONG dots);
    bool SetVertical(LONG dots);

    // A page begins: both positions 0, left to right.
    void EnterPage();

  private:
    bool HorizontalValid(LONG dots, LONG direction) const;
    bool VerticalValid(LONG dots, LONG direction) const;

    LONG m_station = 0;
    WString m_printAreaText = u"0,0,0,0";  // as the application set it, possibly cut
    PrintAreaDots m_printArea;             // the same in dots
    LONG m_direction = PTR_PD_LEFT_TO_RIGHT;
    LONG m_horizontal = 0;  // dots
    LONG m_vertical = 0;    // dots
};
