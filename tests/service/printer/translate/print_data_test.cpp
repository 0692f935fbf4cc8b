// The walk over converted print data: line ends, embedded data, stored bitmaps and logos under
// the station and rotation rules, the barcode hook, malformed sequences, data that outgrows
// the translation buffer, and ValidateEscapes over whole strings.
#include <gtest/gtest.h>

#include "service/printer/output/output_engine.h"
#include "translate_test_support.h"

namespace qlpos::test {
namespace {

// Runs short print strings through TranslatePrintData and ValidateEscapes and compares the exact
// bytes or the verdict. The fixture holds what a translation needs: settings with the
// capabilities, images with the stored bitmaps and logos, and sources, which points to images and
// carries the station, rotation and barcode builder. Tests change these members between calls, and
// a change stays in force for the rest of that test. Validation is given the data and settings
// alone, so images, station and rotation play no part in its verdict. The line-end rule is tested
// last, without the fixture, on raw bytes.
class PrintDataTest : public TranslateTest {
  protected:
    // The translation of text ('^' = ESC), or "refused" when it is too long.
    Bytes Translate(const Bytes& data) {
        Bytes out;
        if (!TranslatePrintData(data.data(), data.size(), settings, sources, out))
            return Data("refused");
        return out;
    }
    Bytes Translate(std::string_view text) { return Translate(Data(text)); }
    LONG Validate(std::string_view text) {
        const Bytes data = Data(text);
        return ValidateEscapes(data.data(), data.size(), settings);
    }

    void SetUp() override {
        TranslateTest::SetUp();
        images.SetBitmap(1, Data("<bitmap 1>"));
        images.SetBitmap(20, Data("<bitmap 20>"));
        images.SetLogo(LogoLocation::Top, Data("<top>"));
        images.SetLogo(LogoLocation::Bottom, Data("<bottom>"));
        // Only a pointer is kept, so a bitmap or logo that a test stores later is seen by its next
        // Translate.
        sources.images = &images;
    }

    EscapeSettings settings = Settings(ESCAPE_CAP_ALL);
    CStoredImages images;
    PrintDataSources sources;
};

TEST_F(PrintDataTest, CrBeforeLfIsDroppedAndEveryOtherCrStays) {
    EXPECT_EQ(Translate("abc\r\n"), Data("abc\n"));
    EXPECT_EQ(Translate("a\rb\n"), Data("a\rb\n"));
    EXPECT_EQ(Translate("abc\r"), Data("abc\r"));
    // The first CR is followed by another CR and stays; only the second stands directly before a
    // LF and goes.
    EXPECT_EQ(Translate("\r\r\n\n"), Data("\r\n\n"));
}

TEST_F(PrintDataTest, SequencesAreReplacedInPlace) {
    EXPECT_EQ(Translate("^|cA^|2CHello^|1C\n"),
              Hex("1B 61 31 1D 21 01") + Data("Hello") + Hex("1D 21 00 0A"));
    // Both sizes share one byte: 2C leaves 01, then 3vC sets the high digit to 2 and keeps the low
    // one, giving 21 rather than 20.
    EXPECT_EQ(Translate("^|2C^|3vC"), Hex("1D 21 01 1D 21 21"));
    EXPECT_EQ(Translate("^|iCx^|tpC\n"), Data("x\n"));
}

TEST_F(PrintDataTest, AnEscNotFollowedByBarIsCopied) {
    EXPECT_EQ(Translate("^@^d\x03"), Data("^@^d\x03"));
    // The first ESC is followed by another ESC, so it is copied alone, and the second still opens
    // a sequence.
    EXPECT_EQ(Translate("^^|bC"), Hex("1B 1B 45 31"));
}

TEST_F(PrintDataTest, EmbeddedDataIsCopiedWithoutLookingAtIt) {
    // The five bytes are ESC, bar, b, C and CR, so the bold sequence comes out as data and the
    // walk resumes at x.
    EXPECT_EQ(Translate("^|5E^|bC\rx\n"), Data("^|bC\rx\n"));
    EXPECT_EQ(Translate("a^|0Eb\r\n"), Data("ab\n"));
    // The count is taken modulo 65536.
    EXPECT_EQ(Translate("^|65537Ex^|bC"), Data("x") + Hex("1B 45 31"));
    // A count beyond the data takes what remains.
    EXPECT_EQ(Translate("^|9E^|bC"), Data("^|bC"));
}

TEST_F(PrintDataTest, StoredBitmapsExpandOnTheReceiptOnly) {
    EXPECT_EQ(Translate("^|1B"), Data("<bitmap 1>\n"));
    EXPECT_EQ(Translate("^|20B^|2B"), Data("<bitmap 20>\n\n"));  // slot 2 is empty
    // Numbers outside 1 to 20 send nothing at all, whereas an empty slot within the range still
    // sends its line feed.
    EXPECT_EQ(Translate("^|0B^|21Bx"), Data("x"));
    sources.station = 3;
    EXPECT_EQ(Translate("^|1B"), Data("\n"));
}

TEST_F(PrintDataTest, StoredBitmapsFollowTheRotation) {
    struct Case {
        BYTE rotation;
        const char* expected;
    } cases[] = {
        {0, "<bitmap 1>\n"},
        {ROTATION_RIGHT90, ""},
        {ROTATION_LEFT90, ""},
        {ROTATION_UPSIDE_DOWN, ""},
        {ROTATION_RIGHT90 | ROTATION_BITMAPS, "<bitmap 1>\n"},
        {ROTATION_UPSIDE_DOWN | ROTATION_BITMAPS, "<bitmap 1>\n"},
        {ROTATION_LEFT90 | 0x10, ""},  // barcodes included says nothing about bitmaps
    };
    // A rotation without ROTATION_BITMAPS drops the line feed along with the bitmap, unlike the
    // station check above, which leaves the line feed.
    for (const Case& c : cases) {
        sources.rotation = c.rotation;
        EXPECT_EQ(Translate("^|1B"), Data(c.expected)) << int(c.rotation);
    }
}

TEST_F(PrintDataTest, LogosExpandWhateverTheStationAndRotation) {
    EXPECT_EQ(Translate("^|tL^|bL"), Data("<top>\n<bottom>\n"));
    sources.station = 3;
    sources.rotation = ROTATION_RIGHT90;
    EXPECT_EQ(Translate("^|bL"), Data("<bottom>\n"));
    images.SetLogo(LogoLocation::Top, {});
    EXPECT_EQ(Translate("^|tL"), Data("\n"));
}

TEST_F(PrintDataTest, BarcodeDescriptionsGoToTheBuilderUnexamined) {
    RecordingBarcodeBuilder builder;
    sources.barcode = &builder;
    // The count of 6 takes in the CR and LF, so that CR reaches the builder although it stands
    // before a LF. The line feed after the bracket is the barcode's own.
    EXPECT_EQ(Translate("^|6R^|bC\r\nafter\n"), Data("BC[^|bC\r\n]\nafter\n"));
    ASSERT_EQ(builder.descriptions.size(), 1u);
    EXPECT_EQ(builder.descriptions[0], Data("^|bC\r\n"));
    // A count beyond the data takes what remains.
    EXPECT_EQ(Translate("^|40R123"), Data("BC[123]\n"));
}

TEST_F(PrintDataTest, WithoutABarcodeBuilderABarcodeIsItsLineFeed) {
    EXPECT_EQ(Translate("^|3R123x"), Data("\nx"));
}

TEST_F(PrintDataTest, AMalformedSequenceLosesOnlyItsEscAndBar) {
    EXPECT_EQ(Translate("^|abcdefgh\n"), Data("abcdefgh\n"));
    EXPECT_EQ(Translate("^|12345678C\n"), Data("12345678C\n"));
    EXPECT_EQ(Translate("x^|12"), Data("x12"));
    EXPECT_EQ(Translate("x^|"), Data("x"));
    // The walk resumes right after the dropped bar, so a valid sequence later in the same text is
    // still translated.
    EXPECT_EQ(Translate("^|abcdefgh^|bC"), Data("abcdefgh") + Hex("1B 45 31"));
}

TEST_F(PrintDataTest, DataBeyondTheTranslationBufferIsCarriedWhole) {
    const Bytes big(100000, 0x55);
    images.SetBitmap(2, big);
    const Bytes out = Translate("^|2B^|2Bend\n");
    EXPECT_EQ(out, big + Data("\n") + big + Data("\nend\n"));
}

TEST_F(PrintDataTest, DataBeyondTheLimitIsRefused) {
    // Five 4 MiB bitmaps come to more than the 16 MiB a call may produce; four do not.
    images.SetBitmap(3, Bytes(4u << 20, 0x55));
    EXPECT_EQ(Translate("^|3B^|3B^|3B^|3B^|3B"), Data("refused"));
    // Each bitmap brings its own line feed, hence the 1 added to every 4 MiB: 12582915 bytes in
    // all.
    EXPECT_EQ(Translate("^|3B^|3B^|3B").size(), 3 * ((4u << 20) + 1));
}

TEST_F(PrintDataTest, ValidationPutsUnsupportedBeforeBadNumbers) {
    settings = Settings(ESCAPE_CAP_ALL & ~ESCAPE_CAP_REC_ITALIC);
    EXPECT_EQ(Validate("^|9hC^|bC"), OPOS_E_ILLEGAL);
    // The unsupported italic decides the result although bad numbers stand on both sides of it, so
    // the first problem found cannot simply be returned.
    EXPECT_EQ(Validate("^|9hC^|iC^|50P"), OPOS_E_FAILURE);
    EXPECT_EQ(Validate("^|iC^|9hC"), OPOS_E_FAILURE);
    EXPECT_EQ(Validate("plain text\r\n"), OPOS_SUCCESS);
    EXPECT_EQ(Validate(""), OPOS_SUCCESS);
    EXPECT_EQ(Validate("x^|12"), OPOS_E_FAILURE);
}

TEST_F(PrintDataTest, ValidationSkipsEmbeddedDataAndBarcodeDescriptions) {
    EXPECT_EQ(Validate("^|4E^|xA"), OPOS_SUCCESS);
    EXPECT_EQ(Validate("^|4R^|xA"), OPOS_SUCCESS);
    EXPECT_EQ(Validate("^|2E^|^|xA"), OPOS_E_FAILURE);  // the data ends before the second
}

// Only the last bytes count, not where a sequence starts: 1D 21 0A passes because its size byte
// equals a line feed, while 1B 64 fails for want of its count.
TEST(LineEndRule, AcceptsLineFeedAndTheThreeFeedOrCutEndings) {
    struct Case {
        const char* hex;
        bool accepted;
    } cases[] = {
        {"61 62 63 0A", true}, {"0A", true},          {"1B 64 02", true},  {"1B 4A 18", true},
        {"1D 56 01", true},    {"61 1D 56 00", true}, {"61 62 63", false}, {"", false},
        {"61", false},         {"1B 64", false},      {"1B 45 31", false}, {"1D 21 0A", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndsWithLineEnd(Hex(c.hex)), c.accepted) << c.hex;
}

}  // namespace
}  // namespace qlpos::test
