// The printer's properties through its control object, with the virtual printer on the other
// end of the wire: what enabling sends, the CharacterSet and RecLineChars setters with their
// tables and commands, line spacing, MapMode, the page-mode area and positions, the plain
// setters' value sets, and the idle event of FlagWhenIdle.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "service/printer/property_table.h"
#include "tests/service/printer/properties/printer_fixture.h"

namespace qlpos::test {
namespace {

// The StatusUpdateEvents the printer delivers, in order. The handler runs on the delivery
// thread and may still be running when the test's recorder goes (the printer closes later, in
// TearDown), so what it touches is shared with it.
class StatusUpdates {
  public:
    // The handler captures a copy of m_state rather than this, so a late event writes into a State
    // that the lambda itself keeps alive. Both tests that use this class construct it before
    // OpenEnabled, so the handler is in place before the printer is enabled.
    explicit StatusUpdates(opos::POSPrinter& printer) {
        opos::Events events;
        events.StatusUpdateEvent = [state = m_state](LONG status) {
            {
                CLock guard(state->lock);
                state->statuses.push_back(status);
            }
            // Notified after the inner block has released the lock, so a woken waiter does not at
            // once block on a mutex the handler still holds.
            state->changed.notify_all();
        };
        printer.SetEvents(events);
    }
    // Whether count statuses came within 10 s.
    bool WaitFor(size_t count) {
        // The predicate is checked before the first wait, so statuses that came before this call
        // count too. More than count statuses also satisfy it, which is why the tests compare
        // Statuses() afterwards to find a surplus or wrong event. On timeout the result is false.
        CLock guard(m_state->lock);
        return m_state->changed.wait_for(guard.Std(), 10s, [&]() REQUIRES(m_state->lock) {
            return m_state->statuses.size() >= count;
        });
    }
    // Hands out a copy made under the lock, so the caller can compare it while the handler may
    // still be appending.
    std::vector<LONG> Statuses() {
        CLock guard(m_state->lock);
        return m_state->statuses;
    }

  private:
    struct State {
        CMutex lock;
        std::condition_variable changed;
        std::vector<LONG> statuses GUARDED_BY(lock);
    };
    // The default initializer runs before the constructor body, so the pointer the handler copies
    // there is never null.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The model text becomes the whole model file; an empty text makes the printer run on its
// defaults.
struct EnableCase {
    const char* model;
    const char* sent;  // code table, font, line spacing
};

TEST_F(PrinterOnVirtualPrinter, EnablingSendsCodeTableFontAndLineSpacing) {
    // The last byte of the spacing command is the value in dots: 1E is the default 30. A model
    // spacing of 300 is 12C in hex and goes out as its low byte, 2C. The comparison is exact, so
    // the second 1B 21 00 expected for set 720 counts as well.
    const EnableCase cases[] = {
        {"", "1B 74 00 1B 21 00 1B 33 1E"},
        {"[POSPRINTER]\nCharacterSet=720\nCharacterSetList=437,720\n",
         "1B 74 28 1B 21 00 1B 21 00 1B 33 1E"},
        {"[POSPRINTER]\nCharacterSet=949\nRecLineChars=36\nRecLineWidth=576\n",
         "1B 74 FF 1B 21 02 1B 33 1E"},
        {"[POSPRINTER]\nCharacterSet=1252\nRecLineChars=42\nRecLineWidth=384\n"
         "RecLineSpacing=300\n",
         "1B 74 0E 1B 21 01 1B 33 2C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // Rewrites the model file and opens the printer anew; the Close at the end of the loop
        // body is what lets the next case start from its own file.
        OpenWithModel(c.model);
        // Marked between claiming and enabling, so that anything sent while opening stays out of
        // the comparison.
        Mark();
        m_printer.DeviceEnabled(true);
        EXPECT_EQ(m_printer.ResultCode(), OPOS_SUCCESS);
        ExpectSent(c.sent);
        // Disabling sends nothing; enabling again sends the three again.
        m_printer.DeviceEnabled(false);
        m_printer.DeviceEnabled(true);
        // The first ExpectSent moved the mark to the end of its bytes, so a byte sent by disabling
        // would now stand in front of the expected ones and fail the comparison.
        ExpectSent(c.sent);
        m_printer.Close();
    }
}

TEST_F(PrinterOnVirtualPrinter, EnablingAnUnclaimedPrinterIsRefused) {
    // OpenWithModel also claims, so the claim has to be given back before the refusal can be seen.
    OpenWithModel("");
    m_printer.ReleaseDevice();
    m_printer.DeviceEnabled(true);
    // The property setter returns nothing; a refusal shows in ResultCode and in the property still
    // reading false.
    EXPECT_EQ(m_printer.ResultCode(), OPOS_E_NOTCLAIMED);
    EXPECT_FALSE(m_printer.DeviceEnabled());
}

// The three RecLine values are those read back after the request, which for a refused request are
// the ones from the step before.
struct LineCharsStep {
    LONG requested;
    LONG result;
    LONG recLineChars, recLineWidth, recLineHeight;
    const char* sent;  // font, print width, default line spacing
};

// The request picks the first font with enough columns, and the width becomes the requested count
// times that font's character width. For 40 the 42-column font is taken, 384 / 42 gives 9 dots a
// character, and 40 * 9 = 360 dots. For 45 it is the 48-column font with 8 dots, again 360.
// RecLineChars then reads the font's 42 or 48, not the number requested. 49 exceeds the widest
// choice and is refused.
TEST_F(PrinterOnVirtualPrinter, RecLineCharsPicksAFontAndSendsIt) {
    OpenEnabled("");
    // The steps share one open printer and depend on their order: the refused 49 expects what 45
    // left behind. In the print width command the low byte comes first, so 68 01 is 0x168, or 360
    // dots, and 80 01 is 384.
    const LineCharsStep steps[] = {
        {40, OPOS_SUCCESS, 42, 360, 24, "1B 21 01 1D 57 68 01 1B 32"},
        {45, OPOS_SUCCESS, 48, 360, 16, "1B 21 02 1D 57 68 01 1B 32"},
        // Refused: nothing changes, and the printer is told the settings in effect again.
        {49, OPOS_E_ILLEGAL, 48, 360, 16, "1B 21 02 1D 57 68 01 1B 32"},
        {32, OPOS_SUCCESS, 32, 384, 24, "1B 21 00 1D 57 80 01 1B 32"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.requested);
        EXPECT_EQ(Set(PIDXPtr_RecLineChars, s.requested), s.result);
        EXPECT_EQ(Get(PIDXPtr_RecLineChars), s.recLineChars);
        EXPECT_EQ(Get(PIDXPtr_RecLineWidth), s.recLineWidth);
        EXPECT_EQ(Get(PIDXPtr_RecLineHeight), s.recLineHeight);
        // The default-spacing command 1B 32 goes out with the font, and the property stays at the
        // matching 30 dots.
        EXPECT_EQ(Get(PIDXPtr_RecLineSpacing), 30);
        ExpectSent(s.sent);
    }
}

// The same rule with wider characters and paper: 576 / 32 columns is 18 dots a character, so a
// request for 30 gives 30 * 18 = 540 dots, sent as 1C 02 (0x21C).
TEST_F(PrinterOnVirtualPrinter, RecLineCharsUnder949On80mmPaper) {
    OpenEnabled(
        "[POSPRINTER]\nCharacterSet=949\nCharacterSetList=437,949\nRecLineChars=24\n"
        "RecLineWidth=576\n");
    EXPECT_EQ(Set(PIDXPtr_RecLineChars, 30), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecLineChars), 32);
    EXPECT_EQ(Get(PIDXPtr_RecLineWidth), 540);
    ExpectSent("1B 21 01 1D 57 1C 02 1B 32");
}

struct CharacterSetStep {
    LONG characterSet;
    LONG result;
    LONG recLineChars;
    const char* sent;
};

TEST_F(PrinterOnVirtualPrinter, CharacterSetMustBeListedAndSelectsItsCodeTable) {
    // 43 is absent from this list but is the beginning of 437, so the first step would fail if the
    // list were searched as text instead of number by number. 1253 is a neighbour of a listed set.
    OpenEnabled("[POSPRINTER]\nCharacterSetList=437,850,936,1252\n");
    // With the width at 384 dots, 32 characters are 12 dots wide each and the 24 under set 936 are
    // 16 dots wide. The 1252 step has to follow 936, because it shows the count going back up from
    // 24 to 32.
    const CharacterSetStep steps[] = {
        {43, OPOS_E_ILLEGAL, 32, ""},
        {850, OPOS_SUCCESS, 32, "1B 74 02"},
        // Wider characters: fewer of them on a line.
        {936, OPOS_SUCCESS, 24, "1B 74 FF 1B 21 00"},
        // Back to a single-byte set: the standard 12-dot line.
        {1252, OPOS_SUCCESS, 32, "1B 74 0E"},
        {1253, OPOS_E_ILLEGAL, 32, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.characterSet);
        // Read before the set, because what a refused value must leave in place depends on the
        // steps before it.
        const LONG before = Get(PIDXPtr_CharacterSet);
        EXPECT_EQ(Set(PIDXPtr_CharacterSet, s.characterSet), s.result);
        EXPECT_EQ(Get(PIDXPtr_CharacterSet), s.result == OPOS_SUCCESS ? s.characterSet : before);
        EXPECT_EQ(Get(PIDXPtr_RecLineChars), s.recLineChars);
        // A refused value sends nothing: the next command is the first thing sent.
        m_printer.SetPropertyNumber(PIDXPtr_RecLineSpacing, 30);
        // The spacing command serves as an end marker. With nothing expected, ExpectSent would
        // find its bytes at once and could miss a stray command still on its way; with the marker,
        // such a command would show in front of it. The separating space is added only when there
        // are bytes before it, as the hex texts are compared literally.
        ExpectSent(std::string(s.sent) + (*s.sent ? " " : "") + "1B 33 1E");
    }
}

// The spacing command carries one byte, so 300 becomes 255 and -5 becomes 0. Both report success,
// and the property reads the clamped value rather than the one given.
TEST_F(PrinterOnVirtualPrinter, LineSpacingIsClampedAndLineHeightOnlyRestoresIt) {
    OpenEnabled("");
    EXPECT_EQ(Set(PIDXPtr_RecLineSpacing, 300), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecLineSpacing), 255);
    ExpectSent("1B 33 FF");
    EXPECT_EQ(Set(PIDXPtr_RecLineSpacing, -5), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecLineSpacing), 0);
    ExpectSent("1B 33 00");
    // The 99 is accepted but not stored: the height stays 24, and the spacing returns from the 0
    // set just before to its default of 30.
    EXPECT_EQ(Set(PIDXPtr_RecLineHeight, 99), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecLineHeight), 24);
    EXPECT_EQ(Get(PIDXPtr_RecLineSpacing), 30);
    ExpectSent("1B 32");
}

TEST_F(PrinterOnVirtualPrinter, LengthsReadAndSetInTheMapMode) {
    // A resolution other than the 203 dpi used for page mode below, so a conversion that ignored
    // the model's value would give different numbers.
    OpenEnabled("[CUSTOM]\nResolution=180\n");
    // Conversions truncate: the 24-dot height in metric units is 24 * 2540 / 180 = 338.67, read as
    // 338.
    struct {
        LONG mapMode;
        LONG height;
        LONG width;
    } const readings[] = {
        {PTR_MM_DOTS, 24, 384},
        {PTR_MM_TWIPS, 24 * 1440 / 180, 384 * 1440 / 180},
        {PTR_MM_ENGLISH, 24 * 1000 / 180, 384 * 1000 / 180},
        {PTR_MM_METRIC, 338, 384 * 2540 / 180},
    };
    // The metric row must stay last, because the spacing and refused-mode checks after the loop
    // rely on the mode it leaves.
    for (const auto& r : readings) {
        ASSERT_EQ(Set(PIDXPtr_MapMode, r.mapMode), OPOS_SUCCESS);
        EXPECT_EQ(Get(PIDXPtr_RecLineHeight), r.height) << r.mapMode;
        EXPECT_EQ(Get(PIDXPtr_RecLineWidth), r.width) << r.mapMode;
    }
    // 2 mm of spacing at 180 dpi: 200 * 180 / 2540 = 14 dots.
    EXPECT_EQ(Set(PIDXPtr_RecLineSpacing, 200), OPOS_SUCCESS);
    ExpectSent("1B 33 0E");
    // Setting and reading do not round-trip: 200 units became 14 dots, and 14 dots read back as
    // 197 units.
    EXPECT_EQ(Get(PIDXPtr_RecLineSpacing), 14 * 2540 / 180);
    EXPECT_EQ(Set(PIDXPtr_MapMode, 5), OPOS_E_ILLEGAL);
    EXPECT_EQ(Set(PIDXPtr_MapMode, 0), OPOS_E_ILLEGAL);
    // Neither 0 nor 5 names a map mode, and refusing them leaves the metric mode from the loop.
    EXPECT_EQ(Get(PIDXPtr_MapMode), PTR_MM_METRIC);
}

TEST_F(PrinterOnVirtualPrinter, PageModeAreaAndPrintArea) {
    OpenEnabled("");
    // Until a station is chosen the area reads as an empty text and the descriptor as 0; choosing
    // the receipt fills in both, while the print area starts out as four zeros.
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_PageModeArea), u"");
    EXPECT_EQ(Get(PIDXPtr_PageModeDescriptor), 0);
    ASSERT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_RECEIPT), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_PageModeArea), u"384,2400");
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_PageModePrintArea), u"0,0,0,0");
    EXPECT_EQ(Get(PIDXPtr_PageModeDescriptor), 15);
    EXPECT_EQ(Get(PIDXPtr_PageModePrintDirection), PTR_PD_LEFT_TO_RIGHT);

    // An accepted area goes out as x, y, width and height, two bytes each with the low byte first,
    // followed by the status request 1B 76. For 300,2000,100,500 the width is cut to 384 - 300 =
    // 84 (54 00) and the height to 2400 - 2000 = 400 (90 01). An origin at or past the edge is
    // refused, not cut.
    struct {
        const char16_t* given;
        LONG result;
        const char16_t* stored;
        const char* sent;
    } const areas[] = {
        {u"0,0,500,3000", OPOS_SUCCESS, u"0,0,384,2400", "1B 57 00 00 00 00 80 01 60 09 1B 76"},
        {u"10,20,100,200", OPOS_SUCCESS, u"10,20,100,200", "1B 57 0A 00 14 00 64 00 C8 00 1B 76"},
        {u"300,2000,100,500", OPOS_SUCCESS, u"300,2000,84,400",
         "1B 57 2C 01 D0 07 54 00 90 01 1B 76"},
        {u"400,0,10,10", OPOS_E_ILLEGAL, u"300,2000,84,400", ""},
        {u"0,2400,10,10", OPOS_E_ILLEGAL, u"300,2000,84,400", ""},
        {u"1,2,3", OPOS_E_ILLEGAL, u"300,2000,84,400", ""},
        {u"1,,3,4", OPOS_E_ILLEGAL, u"300,2000,84,400", ""},
        {u"a,b,c,d", OPOS_E_ILLEGAL, u"300,2000,84,400", ""},
        {u"1,2,3,4,5", OPOS_E_ILLEGAL, u"300,2000,84,400", ""},
    };
    // The refused texts follow the accepted ones on purpose: each must leave the last accepted
    // area, 300,2000,84,400, as the stored text.
    for (const auto& a : areas) {
        SCOPED_TRACE(WideToUtf8(a.given));
        EXPECT_EQ(SetString(PIDXPtr_PageModePrintArea, a.given), a.result);
        EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_PageModePrintArea), a.stored);
        m_printer.SetPropertyNumber(PIDXPtr_RecLineSpacing, 30);
        // The spacing command marks the end here too, so that a refused area is seen to send
        // nothing.
        ExpectSent(std::string(a.sent) + (*a.sent ? " " : "") + "1B 33 1E");
    }
}

TEST_F(PrinterOnVirtualPrinter, PageModePrintAreaIsCutInTheMapMode) {
    OpenEnabled("");
    ASSERT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_RECEIPT), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDXPtr_MapMode, PTR_MM_METRIC), OPOS_SUCCESS);
    // 384 x 2400 dots at 203 dpi: 4804 x 30029 hundredths of a millimetre.
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_PageModeArea), u"4804,30029");
    // 6000 x 1000 units are 479 x 79 dots; the width is cut to 384 dots, and the stored
    // text gives both lengths back in units (4804 and 988). The printer gets the stored text
    // in dots, truncated again: 383 x 78.
    EXPECT_EQ(SetString(PIDXPtr_PageModePrintArea, u"0,0,6000,1000"), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_PageModePrintArea), u"0,0,4804,988");
    // Hex 17F is 383 and 4E is 78: 4804 * 203 / 2540 is 383.9 and 988 * 203 / 2540 is 78.96, both
    // truncated.
    ExpectSent("1B 57 00 00 00 00 7F 01 4E 00 1B 76");
}

TEST_F(PrinterOnVirtualPrinter, PageModePositionsMustFallInsideThePrintArea) {
    OpenEnabled("");
    ASSERT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_RECEIPT), OPOS_SUCCESS);
    // Before a print area is set, no position is inside it.
    EXPECT_EQ(Set(PIDXPtr_PageModeHorizontalPosition, 0), OPOS_E_ILLEGAL);
    ASSERT_EQ(SetString(PIDXPtr_PageModePrintArea, u"0,0,384,600"), OPOS_SUCCESS);
    // Checked here also to move the mark past the area command, leaving just the direction
    // commands for the comparison at the end.
    ExpectSent("1B 57 00 00 00 00 80 01 58 02 1B 76");

    // The steps run in order on one page, and both positions are read after each one. A position
    // outside the area is refused and also resets to 0, unlike most setters here, which keep the
    // old value: after 383, a horizontal 384 reads 0. The other position is left alone.
    struct {
        LONG index;
        LONG value;
        LONG result;
        LONG horizontal, vertical;  // afterwards
    } const steps[] = {
        {PIDXPtr_PageModeHorizontalPosition, 383, OPOS_SUCCESS, 383, 0},
        {PIDXPtr_PageModeVerticalPosition, 599, OPOS_SUCCESS, 383, 599},
        {PIDXPtr_PageModeHorizontalPosition, 384, OPOS_E_ILLEGAL, 0, 599},
        {PIDXPtr_PageModeHorizontalPosition, 300, OPOS_SUCCESS, 300, 599},
        // Bottom to top: the horizontal position runs along the area's height, the vertical
        // along its width, so 599 no longer fits and goes back to 0.
        {PIDXPtr_PageModePrintDirection, PTR_PD_BOTTOM_TO_TOP, OPOS_SUCCESS, 300, 0},
        {PIDXPtr_PageModeHorizontalPosition, 599, OPOS_SUCCESS, 599, 0},
        {PIDXPtr_PageModeVerticalPosition, 384, OPOS_E_ILLEGAL, 599, 0},
        {PIDXPtr_PageModeVerticalPosition, 383, OPOS_SUCCESS, 599, 383},
        // Right to left turns back: 599 is beyond the width again.
        {PIDXPtr_PageModePrintDirection, PTR_PD_RIGHT_TO_LEFT, OPOS_SUCCESS, 0, 383},
        {PIDXPtr_PageModePrintDirection, 5, OPOS_E_ILLEGAL, 0, 383},
        {PIDXPtr_PageModePrintDirection, 0, OPOS_E_ILLEGAL, 0, 383},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.index << " = " << s.value);
        EXPECT_EQ(Set(s.index, s.value), s.result);
        EXPECT_EQ(Get(PIDXPtr_PageModeHorizontalPosition), s.horizontal);
        EXPECT_EQ(Get(PIDXPtr_PageModeVerticalPosition), s.vertical);
    }
    // The refused directions 5 and 0 came last, so this shows that they did not replace the
    // direction accepted before them.
    EXPECT_EQ(Get(PIDXPtr_PageModePrintDirection), PTR_PD_RIGHT_TO_LEFT);
    // Each accepted direction goes to the printer as ESC T (direction - 1); positions are
    // sent only while page mode is open.
    ExpectSent("1B 54 01 1B 76 1B 54 02 1B 76");
}

TEST_F(PrinterOnVirtualPrinter, PageModeStationNeedsTheCapability) {
    OpenEnabled("[POSPRINTER]\nCapRecPageMode=0\n");
    EXPECT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_RECEIPT), OPOS_E_ILLEGAL);
    EXPECT_EQ(Get(PIDXPtr_PageModeStation), 0);
    // The print area is an empty text here, not the 0,0,0,0 it reads once the receipt station has
    // been accepted.
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_PageModePrintArea), u"");
}

TEST_F(PrinterOnVirtualPrinter, PageModeStationIsOnlyTheReceipt) {
    OpenEnabled("");
    // The default model accepts the receipt station in the tests above, so these refusals come
    // from the station value and not from a missing capability.
    EXPECT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_SLIP), OPOS_E_ILLEGAL);
    EXPECT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_JOURNAL), OPOS_E_ILLEGAL);
    EXPECT_EQ(Get(PIDXPtr_PageModeStation), 0);
}

// Every row of the printer's numeric property table, read through the control object from a
// model file that gives each capability a value of its own, so that a row reading the wrong
// field shows. Each index of the table must be named here.
TEST_F(PrinterOnVirtualPrinter, EveryReadableNumberReadsItsOwnValue) {
    // The numbers need not make sense as capabilities; what matters is that they differ from one
    // another, so two swapped fields cannot go unnoticed.
    OpenEnabled(
        "[POSPRINTER]\nCapCharacterSet=997\nCapCoverSensor=3\nCapMapCharacterSet=4\n"
        "CapRec2Color=5\nCapRecBarCode=6\nCapRecBitmap=7\nCapRecBold=8\nCapRecDhigh=9\n"
        "CapRecDwide=10\nCapRecDwideDhigh=11\nCapRecEmptySensor=12\nCapRecItalic=13\n"
        "CapRecLeft90=14\nCapRecMarkFeed=15\nCapRecNearEndSensor=16\nCapRecPageMode=17\n"
        "CapRecPapercut=18\nCapRecRight90=19\nCapRecRotate180=20\nCapRecRuledLine=21\n"
        "CapRecUnderline=22\nCapTransaction=23\nRecLinesToPaperCut=24\n"
        "RecSidewaysMaxLines=25\n");
    // Needed before reading the table: without a station PageModeDescriptor reads 0 instead of the
    // 15 expected below.
    ASSERT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_RECEIPT), OPOS_SUCCESS);
    const std::map<LONG, LONG> expected = {
        {PIDX_OutputID, 0},
        {PIDXPtr_AsyncMode, 0},
        {PIDXPtr_CharacterSet, 437},
        {PIDXPtr_CoverOpen, 0},
        {PIDXPtr_ErrorStation, PTR_S_RECEIPT},
        {PIDXPtr_FlagWhenIdle, 0},
        {PIDXPtr_MapMode, PTR_MM_DOTS},
        {PIDXPtr_RecEmpty, 0},
        {PIDXPtr_RecLetterQuality, 0},
        {PIDXPtr_RecLineChars, 32},
        {PIDXPtr_RecLineHeight, 24},
        {PIDXPtr_RecLineSpacing, 30},
        {PIDXPtr_RecLinesToPaperCut, 24},
        {PIDXPtr_RecLineWidth, 384},
        {PIDXPtr_RecNearEnd, 0},
        {PIDXPtr_RecSidewaysMaxChars, 64},
        {PIDXPtr_RecSidewaysMaxLines, 25},
        {PIDXPtr_ErrorLevel, PTR_EL_NONE},
        {PIDXPtr_RotateSpecial, PTR_RP_NORMAL},
        {PIDXPtr_CartridgeNotify, 0},
        {PIDXPtr_RecCartridgeState, PTR_CART_OK},
        {PIDXPtr_RecCurrentCartridge, PTR_COLOR_PRIMARY},
        {PIDXPtr_MapCharacterSet, 0},
        {PIDXPtr_PageModeDescriptor, 15},
        {PIDXPtr_PageModeHorizontalPosition, 0},
        {PIDXPtr_PageModePrintDirection, PTR_PD_LEFT_TO_RIGHT},
        {PIDXPtr_PageModeStation, PTR_S_RECEIPT},
        {PIDXPtr_PageModeVerticalPosition, 0},
        {PIDXPtr_CapCoverSensor, 3},
        {PIDXPtr_CapRec2Color, 5},
        {PIDXPtr_CapRecBarCode, 6},
        {PIDXPtr_CapRecBitmap, 7},
        {PIDXPtr_CapRecBold, 8},
        {PIDXPtr_CapRecDhigh, 9},
        {PIDXPtr_CapRecDwide, 10},
        {PIDXPtr_CapRecDwideDhigh, 11},
        {PIDXPtr_CapRecEmptySensor, 12},
        {PIDXPtr_CapRecItalic, 13},
        {PIDXPtr_CapRecLeft90, 14},
        {PIDXPtr_CapRecNearEndSensor, 16},
        {PIDXPtr_CapRecPapercut, 18},
        {PIDXPtr_CapRecPresent, 1},
        {PIDXPtr_CapRecRight90, 19},
        {PIDXPtr_CapRecRotate180, 20},
        {PIDXPtr_CapRecStamp, 0},
        {PIDXPtr_CapRecUnderline, 22},
        {PIDXPtr_CapCharacterSet, 997},
        {PIDXPtr_CapTransaction, 23},
        {PIDXPtr_CapRecCartridgeSensor, 0},
        {PIDXPtr_CapRecColor, PTR_COLOR_PRIMARY},
        {PIDXPtr_CapRecMarkFeed, 15},
        {PIDXPtr_CapMapCharacterSet, 4},
        {PIDXPtr_CapRecPageMode, 17},
        {PIDXPtr_CapRecRuledLine, 21},
    };
    const auto rows = PrinterNumberProperties();
    // Equal sizes, strictly rising indexes and an expected value for each row together mean that
    // the table and the map hold the same indexes. A new row in the table therefore needs an entry
    // in the map.
    EXPECT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        if (i > 0) {
            EXPECT_LT(rows[i - 1].index, rows[i].index) << "sorted, each index once";
        }
        const auto value = expected.find(rows[i].index);
        // An assertion that stops the test, because the next line dereferences the iterator.
        ASSERT_NE(value, expected.end()) << "a row without an expected value";
        EXPECT_EQ(Get(rows[i].index), value->second);
    }
    // Indexes outside the table: the journal's line characters, a slip capability, unknown.
    for (LONG index : {LONG{8024}, PIDXPtr_CapRecPageMode + 1, LONG{8999}})
        EXPECT_EQ(Get(index), 0) << index;
}

struct SetCase {
    LONG index;
    LONG value;
    LONG result;
    LONG reads;  // the property afterwards
};

TEST_F(PrinterOnVirtualPrinter, SettersAcceptOnlyTheirValues) {
    OpenEnabled("");
    // Later rows build on earlier ones: the refused RIGHT90 must leave the ROTATE180 set before
    // it, and the refused -1 must leave the 2. RecLetterQuality takes any nonzero value as true,
    // so 5 reads back as 1. FlagWhenIdle refuses 1 here because AsyncMode is off; the idle tests
    // below turn it on first. The rows from RecLineWidth on are properties an application can read
    // but not set.
    const SetCase cases[] = {
        {PIDXPtr_RotateSpecial, PTR_RP_ROTATE180, OPOS_SUCCESS, PTR_RP_ROTATE180},
        {PIDXPtr_RotateSpecial, PTR_RP_RIGHT90, OPOS_E_ILLEGAL, PTR_RP_ROTATE180},
        {PIDXPtr_RotateSpecial, PTR_RP_NORMAL, OPOS_SUCCESS, PTR_RP_NORMAL},
        {PIDXPtr_RecCurrentCartridge, 2, OPOS_E_ILLEGAL, PTR_COLOR_PRIMARY},
        {PIDXPtr_RecCurrentCartridge, PTR_COLOR_PRIMARY, OPOS_SUCCESS, PTR_COLOR_PRIMARY},
        {PIDXPtr_MapCharacterSet, 1, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_MapCharacterSet, 0, OPOS_SUCCESS, 0},
        {PIDXPtr_CartridgeNotify, 0, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_RecLetterQuality, 5, OPOS_SUCCESS, 1},
        {PIDXPtr_RecLetterQuality, 0, OPOS_SUCCESS, 0},
        {PIDXPtr_FlagWhenIdle, 1, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_FlagWhenIdle, 0, OPOS_SUCCESS, 0},
        {PIDX_BinaryConversion, 3, OPOS_E_ILLEGAL, 0},
        {PIDX_BinaryConversion, 2, OPOS_SUCCESS, 2},
        {PIDX_BinaryConversion, -1, OPOS_E_ILLEGAL, 2},
        {PIDX_PowerNotify, OPOS_PN_ENABLED, OPOS_E_ILLEGAL, OPOS_PN_DISABLED},
        {PIDXPtr_RecLineWidth, 300, OPOS_E_ILLEGAL, 384},
        {PIDXPtr_CoverOpen, 1, OPOS_E_ILLEGAL, 0},
        {PIDXPtr_ErrorLevel, PTR_EL_FATAL, OPOS_E_ILLEGAL, PTR_EL_NONE},
        {PIDXPtr_RecSidewaysMaxChars, 10, OPOS_E_ILLEGAL, 64},
        {PIDXPtr_CapRecPapercut, 1, OPOS_E_ILLEGAL, 0},
        {PIDX_State, OPOS_S_CLOSED, OPOS_E_ILLEGAL, OPOS_S_IDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " = " << c.value);
        EXPECT_EQ(Set(c.index, c.value), c.result);
        EXPECT_EQ(Get(c.index), c.reads);
    }
}

TEST_F(PrinterOnVirtualPrinter, SettersCheckClaimAndEnableFirst) {
    // Leaves the printer claimed but not enabled, the state in which the first refusals are
    // expected.
    OpenWithModel("[COMMON]\nCapPowerReporting=1\n");
    EXPECT_EQ(Set(PIDXPtr_MapMode, PTR_MM_METRIC), OPOS_E_DISABLED);
    EXPECT_EQ(SetString(PIDXPtr_PageModePrintArea, u"0,0,10,10"), OPOS_E_DISABLED);
    // PowerNotify is set while disabled; once enabled it is refused.
    EXPECT_EQ(Set(PIDX_PowerNotify, OPOS_PN_ENABLED), OPOS_SUCCESS);
    m_printer.ReleaseDevice();
    // The printer is now neither claimed nor enabled, and the answer is NOTCLAIMED, so the claim
    // is checked before the enable.
    EXPECT_EQ(Set(PIDXPtr_MapMode, PTR_MM_METRIC), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(SetString(PIDXPtr_PageModePrintArea, u"0,0,10,10"), OPOS_E_NOTCLAIMED);
    // Reading needs neither claim nor enable, and shows that the refused sets changed nothing.
    EXPECT_EQ(Get(PIDXPtr_MapMode), PTR_MM_DOTS);
    ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
    m_printer.DeviceEnabled(true);
    EXPECT_EQ(Set(PIDX_PowerNotify, OPOS_PN_DISABLED), OPOS_E_ILLEGAL);
    // The value set while disabled has lasted through the release, the new claim and enabling, as
    // well as the refused set.
    EXPECT_EQ(Get(PIDX_PowerNotify), OPOS_PN_ENABLED);
}

TEST_F(PrinterOnVirtualPrinter, StringPropertiesAreReadOnly) {
    OpenEnabled("[POSPRINTER]\nCharacterSetList=437,850\nRecLineCharsList=32,42\n");
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_CharacterSetList), u"437,850");
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_RecLineCharsList), u"32,42");
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_ErrorString), u"");
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_FontTypefaceList), u"");
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_RecBarCodeRotationList), u"0,R90,L90,180");
    // The journal's line-character list: a station this printer does not have.
    constexpr LONG kJournalLineCharsList = PIDX_STRING + PIDX_PTR + 2;
    // An index the printer does not know reads as this marker text, while a known property without
    // content, such as FontTypefaceList above, reads as an empty one.
    EXPECT_EQ(m_printer.GetPropertyString(kJournalLineCharsList), u"[Error]");
    for (LONG index : {PIDX_DeviceName, PIDXPtr_CharacterSetList, PIDXPtr_ErrorString,
                       PIDXPtr_PageModeArea, kJournalLineCharsList}) {
        // Known and unknown indexes are refused with the same code, so the result does not tell a
        // read-only property from a missing one.
        EXPECT_EQ(SetString(index, u"x"), OPOS_E_ILLEGAL) << index;
    }
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_CharacterSetList), u"437,850");
}

TEST_F(PrinterOnVirtualPrinter, FlagWhenIdleInAsyncModeRaisesTheIdleEventAtOnceWhenIdle) {
    StatusUpdates updates(m_printer);
    OpenEnabled("");
    // AsyncMode has to be on first; without it setting the flag to 1 is refused.
    EXPECT_EQ(Set(PIDXPtr_AsyncMode, 1), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_AsyncMode), 1);
    EXPECT_EQ(Set(PIDXPtr_FlagWhenIdle, 1), OPOS_SUCCESS);
    // The flag clears itself: with no output pending the idle event is raised during the set, and
    // the property already reads 0 again.
    EXPECT_EQ(Get(PIDXPtr_FlagWhenIdle), 0);
    EXPECT_TRUE(updates.WaitFor(1));
    // Compares the whole list, so a second event or another status that had arrived by now would
    // fail it too.
    EXPECT_EQ(updates.Statuses(), std::vector<LONG>{PTR_SUE_IDLE});
    // Clearing a flag that is already clear succeeds, and AsyncMode can then be switched off.
    EXPECT_EQ(Set(PIDXPtr_FlagWhenIdle, 0), OPOS_SUCCESS);
    EXPECT_EQ(Set(PIDXPtr_AsyncMode, 0), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_AsyncMode), 0);
}

TEST_F(PrinterOnVirtualPrinter, FrozenEventsWaitForTheThaw) {
    StatusUpdates updates(m_printer);
    OpenEnabled("");
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, 1), OPOS_SUCCESS);
    // Frozen before the flag is set, so that the idle events are raised while delivery is held
    // back.
    EXPECT_EQ(m_printer.COFreezeEvents(true), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDX_FreezeEvents), 1);
    ASSERT_EQ(Set(PIDXPtr_FlagWhenIdle, 1), OPOS_SUCCESS);
    // Set twice because each set raises an event of its own: the thaw must deliver both and not
    // merge equal ones.
    ASSERT_EQ(Set(PIDXPtr_FlagWhenIdle, 1), OPOS_SUCCESS);
    // Only 1 and -1 freeze: 2 thaws, through the property as through the method.
    EXPECT_EQ(m_printer.Call(u"COFreezeEvents", {opos::Long{2}}).status, opos::CallStatus::Ok);
    EXPECT_EQ(Get(PIDX_FreezeEvents), 0);
    EXPECT_TRUE(updates.WaitFor(2));
    EXPECT_EQ(updates.Statuses(), (std::vector<LONG>{PTR_SUE_IDLE, PTR_SUE_IDLE}));
}

}  // namespace
}  // namespace qlpos::test
