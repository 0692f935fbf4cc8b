// Print calls on a fake printer: the order of the checks, when validation runs, the line-end
// rule of synchronous calls, the reset that ends every printed call, and what reaches the
// output engine.
#include <gtest/gtest.h>

#include <string_view>

#include "translate_test_support.h"

namespace qlpos::test {
namespace {

// Puts each call through CheckPrintCall and then through printing or validation. gtest builds a
// new fixture, and so a new context, for each test. Within a test the submitted blocks pile up,
// which is why many tests clear them between calls.
class PrintCallTest : public TranslateTest {
  protected:
    // PrintNormal / PrintImmediate with data that converts to itself ('^' = ESC).
    LONG Print(std::string_view text, LONG station = PTR_S_RECEIPT, bool immediate = false) {
        // A failed check is returned as it is, before the data is looked at.
        const LONG checked = CheckPrintCall(context, station);
        if (checked != OPOS_SUCCESS)
            return checked;
        return PrintConvertedData(context, station, Data(text), immediate);
    }
    // Makes the same checks as Print. The station matters only to them, as ValidateConvertedData
    // doesn't take it.
    LONG Validate(std::string_view text, LONG station = PTR_S_RECEIPT) {
        const LONG checked = CheckPrintCall(context, station);
        if (checked != OPOS_SUCCESS)
            return checked;
        return ValidateConvertedData(context, Data(text));
    }
    // The one block submitted.
    Bytes Sent() {
        // A wrong count is reported without stopping the test, so the empty case must be handled
        // below: back() on an empty vector is undefined.
        EXPECT_EQ(context.submitted.size(), 1u);
        return context.submitted.empty() ? Bytes{} : context.submitted.back();
    }

    FakePrintContext context;
};

TEST_F(PrintCallTest, ASynchronousLineWithoutLineFeedFailsAndSendsNothing) {
    EXPECT_EQ(Print("abc"), OPOS_E_FAILURE);
    EXPECT_TRUE(context.submitted.empty());
}

// The reset follows the line feed and is the same run of bytes that ^|N sends.
TEST_F(PrintCallTest, ALineIsSentWithTheResetBytes) {
    EXPECT_EQ(Print("abc\n"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Hex("61 62 63 0A") + ResetBytes());
}

// The carriage return is left out of the output; no 0D reaches the printer.
TEST_F(PrintCallTest, CrLfSendsWhatLfSends) {
    EXPECT_EQ(Print("abc\r\n"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Hex("61 62 63 0A") + ResetBytes());
}

// None of these texts holds a line feed; the closing feed or cut takes its place. ^|lF counts
// although it sends a feed of zero lines, 1B 64 00.
TEST_F(PrintCallTest, FeedsAndCutsEndALineToo) {
    for (const char* text : {"x^|3lF", "x^|lF", "x^|24uF", "x^|fP", "x^|100P"}) {
        context.submitted.clear();
        EXPECT_EQ(Print(text), OPOS_SUCCESS) << text;
        EXPECT_EQ(context.submitted.size(), 1u) << text;
    }
    context.submitted.clear();
    EXPECT_EQ(Print("x^|3lF"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Hex("78 1B 64 02") + ResetBytes());
}

// ^|iC produces no bytes, whatever the capabilities, so nothing is left that could end a line.
TEST_F(PrintCallTest, OnlyADroppedSequenceFailsTheLineEndRule) {
    EXPECT_EQ(Print("^|iC"), OPOS_E_FAILURE);
    EXPECT_TRUE(context.submitted.empty());
}

TEST_F(PrintCallTest, AsynchronousCallsHaveNoLineEndRule) {
    context.asyncMode = true;
    EXPECT_EQ(Print("abc"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Hex("61 62 63") + ResetBytes());
}

// A synchronous call goes straight to translation, where 9 counts as 8 and is sent as 07. An
// asynchronous call is validated first, and the number out of range stops it before anything is
// submitted.
TEST_F(PrintCallTest, OutOfRangeScaleIsClampedWhenSynchronousAndRefusedWhenAsynchronous) {
    EXPECT_EQ(Print("^|9hCx\n"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Hex("1D 21 07 78 0A") + ResetBytes());
    EXPECT_EQ(CharacterSizeByte(), 0x00);  // the reset put it back

    context.submitted.clear();
    context.asyncMode = true;
    EXPECT_EQ(Print("^|9hCx\n"), OPOS_E_ILLEGAL);
    EXPECT_TRUE(context.submitted.empty());
}

// Only the sequence disappears from a synchronous print; the text around it still goes out. An
// asynchronous call is refused as a whole.
TEST_F(PrintCallTest, UnsupportedSequencesAreDroppedWhenSynchronousAndRefusedWhenAsynchronous) {
    context.settings.caps &= ~ESCAPE_CAP_REC_ITALIC;
    EXPECT_EQ(Print("^|iCx\n"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Hex("78 0A") + ResetBytes());

    context.submitted.clear();
    context.asyncMode = true;
    EXPECT_EQ(Print("^|iCx\n"), OPOS_E_FAILURE);
    EXPECT_TRUE(context.submitted.empty());
}

// The bytes for reverse video exist in the table, yet its verdict is a failure under full
// capabilities too. It therefore works only where validation is skipped.
TEST_F(PrintCallTest, ReverseVideoPrintsSynchronouslyButIsNeverValid) {
    EXPECT_EQ(Print("^|rvCx^|!rvC\n"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Hex("1D 42 01 78 1D 42 00 0A") + ResetBytes());
    EXPECT_EQ(Validate("^|rvCx\n"), OPOS_E_FAILURE);
    context.asyncMode = true;
    EXPECT_EQ(Print("^|rvCx\n"), OPOS_E_FAILURE);
}

// The three calls separate the two rules. The first stops at validation, the second passes it but
// has no line end, and the third satisfies both.
TEST_F(PrintCallTest, ATransactionOrPageModeValidatesEvenWhenSynchronous) {
    context.collecting = true;
    EXPECT_EQ(Print("^|9hCx\n"), OPOS_E_ILLEGAL);
    EXPECT_EQ(Print("^|8hCx"), OPOS_E_FAILURE);  // valid, but still a synchronous call
    EXPECT_EQ(Print("^|8hCx\n"), OPOS_SUCCESS);
}

// With the cutter present, 50 percent is illegal and 90 is valid. Without it each cut fails, and
// ^|50P changes from illegal to failure because the capability is judged before the number.
TEST_F(PrintCallTest, PaperCutsValidateByCapabilityThenPercentage) {
    context.settings = Settings(ESCAPE_CAP_ALL);
    EXPECT_EQ(Validate("^|50P"), OPOS_E_ILLEGAL);
    EXPECT_EQ(Validate("^|90P"), OPOS_SUCCESS);
    context.settings.caps &= ~ESCAPE_CAP_REC_PAPERCUT;
    for (const char* text : {"^|P", "^|90P", "^|fP", "^|sP", "^|50P"})
        EXPECT_EQ(Validate(text), OPOS_E_FAILURE) << text;
}

// The bad number stands first in the data, yet the unsupported ^|bC after it decides the result.
// Validation can't stop at the first illegal number; it has to look through the rest for an
// unsupported sequence.
TEST_F(PrintCallTest, ValidateDataReportsUnsupportedBeforeBadNumbers) {
    EXPECT_EQ(Validate("^|9hC^|bC"), OPOS_E_ILLEGAL);
    context.settings.caps &= ~ESCAPE_CAP_REC_BOLD;
    EXPECT_EQ(Validate("^|9hC^|bC"), OPOS_E_FAILURE);
    // No line-end rule in validation.
    context.settings = Settings(ESCAPE_CAP_ALL);
    EXPECT_EQ(Validate("abc"), OPOS_SUCCESS);
    EXPECT_TRUE(context.submitted.empty());
}

// The order is claimed, enabled, station: an unclaimed printer reports that even when the station
// is wrong as well. Stations 3 and 0 pass, and 3 does so without a receipt station, while journal
// and slip alone are refused.
TEST_F(PrintCallTest, AccessAndStationAreCheckedFirst) {
    struct Case {
        bool claimed;
        bool enabled;
        bool receipt;
        LONG station;
        LONG result;
    } cases[] = {
        {false, false, true, PTR_S_RECEIPT, OPOS_E_NOTCLAIMED},
        {false, true, true, PTR_S_JOURNAL, OPOS_E_NOTCLAIMED},
        {true, false, true, PTR_S_RECEIPT, OPOS_E_DISABLED},
        {true, true, true, PTR_S_JOURNAL, OPOS_E_ILLEGAL},
        {true, true, true, PTR_S_SLIP, OPOS_E_ILLEGAL},
        {true, true, false, PTR_S_RECEIPT, OPOS_E_ILLEGAL},
        {true, true, true, PTR_S_RECEIPT, OPOS_SUCCESS},
        {true, true, true, 3, OPOS_SUCCESS},
        {true, true, false, 3, OPOS_SUCCESS},
        {true, true, true, 0, OPOS_SUCCESS},
    };
    for (const Case& c : cases) {
        context.claimed = c.claimed;
        context.enabled = c.enabled;
        context.receipt = c.receipt;
        context.submitted.clear();
        // Data that would also fail later: the first failing check decides.
        EXPECT_EQ(Print("abc\n", c.station), c.result) << c.station;
        // ^|9hC is illegal in itself, so a call that passes the checks ends with that result;
        // otherwise the failed check shows through.
        EXPECT_EQ(Validate("^|9hC", c.station), c.result == 0 ? OPOS_E_ILLEGAL : c.result);
        // Print and Validate have both run by now, so a count of one also shows that validation
        // submitted nothing.
        EXPECT_EQ(context.submitted.size(), c.result == 0 ? 1u : 0u);
    }
}

// Station 3 passes the station check, but the image is left out and only its closing line feed is
// sent. That line feed also satisfies the line-end rule, as the text has none of its own.
TEST_F(PrintCallTest, StoredBitmapsPrintOnTheReceiptStationOnly) {
    context.images.SetBitmap(1, Data("<bitmap>"));
    EXPECT_EQ(Print("^|1B", PTR_S_RECEIPT), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Data("<bitmap>\n") + ResetBytes());
    context.submitted.clear();
    EXPECT_EQ(Print("^|1B", 3), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Data("\n") + ResetBytes());
}

TEST_F(PrintCallTest, ImmediateCallsAskForImmediateSending) {
    EXPECT_EQ(Print("a\n", PTR_S_RECEIPT, true), OPOS_SUCCESS);
    EXPECT_EQ(Print("b\n", PTR_S_RECEIPT, false), OPOS_SUCCESS);
    // One flag is recorded for each submitted block, in call order.
    EXPECT_EQ(context.immediateFlags, (std::vector<bool>{true, false}));
}

// The block is recorded even though the call fails, because the timeout comes from the output
// engine and not from an earlier check.
TEST_F(PrintCallTest, TheOutputEnginesResultIsTheResult) {
    context.submitResult = OPOS_E_TIMEOUT;
    EXPECT_EQ(Print("a\n"), OPOS_E_TIMEOUT);
    EXPECT_EQ(context.submitted.size(), 1u);
}

// Translation changes the shared scale as it goes, before the missing line end fails the call. No
// reset runs then, so 11 stays until the next successful print ends with its reset.
TEST_F(PrintCallTest, AFailedCallMayLeaveTheScaleChanged) {
    EXPECT_EQ(Print("^|4Cabc"), OPOS_E_FAILURE);
    EXPECT_EQ(CharacterSizeByte(), 0x11);
    EXPECT_EQ(Print("x\n"), OPOS_SUCCESS);
    EXPECT_EQ(CharacterSizeByte(), 0x00);
}

TEST_F(PrintCallTest, DataBeyondTheLimitIsRefusedAndNothingSent) {
    // 6u << 20 is 6291456 bytes. Three such images are over the limit and two are under it.
    context.images.SetBitmap(5, Bytes(6u << 20, 0x41));
    EXPECT_EQ(Print("^|5B^|5B^|5B\n"), OPOS_E_FAILURE);
    EXPECT_TRUE(context.submitted.empty());
    EXPECT_EQ(Print("^|5B^|5B\n"), OPOS_SUCCESS);
    // Each image is followed by its own line feed, then come the line feed of the text and the
    // reset bytes.
    EXPECT_EQ(Sent().size(), 2 * ((6u << 20) + 1) + 1 + kResetBytes.size());
}

// A description the builder refuses fails the call in every mode, and ValidateData with it;
// the barcodes of the other calls still go to the builder only when printed.
TEST_F(PrintCallTest, ARefusedBarcodeDescriptionRefusesTheCallInEveryMode) {
    RecordingBarcodeBuilder builder;
    // The context holds only a pointer, so the builder must live as long as the calls that use it.
    context.barcode = &builder;
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        context.asyncMode = async;
        context.submitted.clear();
        // The 3 in ^|3R is the length of the description, so "bad" belongs to the barcode and the
        // line feed after it is ordinary text.
        EXPECT_EQ(Print("a\n^|3Rbad\n"), OPOS_E_ILLEGAL);
        EXPECT_EQ(Validate("a\n^|3Rbad\n"), OPOS_E_ILLEGAL);
        EXPECT_TRUE(context.submitted.empty());
        EXPECT_EQ(Print("a\n^|3Rgud\n"), OPOS_SUCCESS);
        EXPECT_EQ(Validate("a\n^|3Rgud\n"), OPOS_SUCCESS);
        // The first line feed after the barcode is the one a barcode ends with; the second comes
        // from the text.
        EXPECT_EQ(Sent(), Data("a\nBC[gud]\n\n") + ResetBytes());
    }
    // Without the barcode capability the sequence itself is unsupported, which comes first.
    context.settings = Settings(ESCAPE_CAP_ALL & ~ESCAPE_CAP_REC_BARCODE);
    EXPECT_EQ(Validate("^|3Rbad"), OPOS_E_FAILURE);
    // Descriptions are delimited as the translation delimits them: past a malformed sequence,
    // and not inside embedded data.
    context.settings = Settings(ESCAPE_CAP_ALL);
    context.asyncMode = false;
    // ESC, the bar and eight small letters fill ten bytes without a capital, so this isn't a
    // sequence. The search must go on behind it and still find the barcode.
    EXPECT_EQ(Print("^|abcdefgh^|3Rbad\n"), OPOS_E_ILLEGAL);
    context.submitted.clear();
    // ^|6E embeds the next six bytes, ESC to "a", so the barcode sequence is never read as one.
    // The rest, "d" and the line feed, is plain text, and the data goes out unchanged.
    EXPECT_EQ(Print("^|6E^|3Rbad\n"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), Data("^|3Rbad\n") + ResetBytes());
}

}  // namespace
}  // namespace qlpos::test
