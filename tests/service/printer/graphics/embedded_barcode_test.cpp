// Barcode descriptions of ESC|#R: the grammar read from the left, and what makes one invalid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/graphics/embedded_barcode.h"
#include "tests/service/printer/graphics/barcode_cases.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

struct Parsed {
    bool valid = false;
    BarcodeRequest request;
    std::string data;
};

Parsed Parse(const std::string& description) {
    const std::vector<BYTE> bytes = BytesOf(description);
    const auto parsed = ParseBarcodeDescription(bytes);
    if (!parsed)
        return {};
    return {true, parsed->request, std::string(parsed->data.begin(), parsed->data.end())};
}

TEST(BarcodeDescription, FieldsAreReadFromTheLeft) {
    struct Case {
        const char* description;
        LONG symbology, height, width, alignment, textPosition;
        const char* data;
    } cases[] = {
        {"s104h80w300a-2t-13d4006381333931e", 104, 80, 300, -2, -13, "4006381333931"},
        // Other bytes are ignored; a '-' anywhere in a number makes it negative.
        {"s 104 h 80 w 300 a 2- t -13 d4006381333931e", 104, 80, 300, -2, -13, "4006381333931"},
        // s discards what came before it; the data may hold the letters, 'e' included.
        {"99s204h10w4a-1t-11dshwatde", 204, 10, 4, -1, -11, "shwatd"},
        // A letter without a number stores 0; a second letter stores again.
        {"s204hw4a-1t-11dxe", 204, 0, 4, -1, -11, "x"},
        {"s204h10h12w4a-1t-11dxe", 10, 12, 4, -1, -11, "x"},
        // Numbers saturate.
        {"s204h99999999999w4a-99999999999t-11dxe", 204, 0x7FFFFFFF, 4, -0x7FFFFFFF, -11, "x"},
        // Empty data is still a description (the data check refuses it later).
        {"s204h10w4a-1t-11de", 204, 10, 4, -1, -11, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const Parsed p = Parse(c.description);
        ASSERT_TRUE(p.valid);
        EXPECT_EQ(p.request.symbology, c.symbology);
        EXPECT_EQ(p.request.height, c.height);
        EXPECT_EQ(p.request.width, c.width);
        EXPECT_EQ(p.request.alignment, c.alignment);
        EXPECT_EQ(p.request.textPosition, c.textPosition);
        EXPECT_EQ(p.data, c.data);
    }
}

TEST(BarcodeDescription, MalformedDescriptionsAreInvalid) {
    for (const char* description : {
             "",                         // nothing
             "h80w300a-2t-13d123e",      // no s
             "s104w300a-2t-13d123e",     // no h
             "s104h80w300a-2d123e",      // no t
             "s104h80w300a-2t-13",       // no d
             "s104h80w300a-2t-13d123",   // no final e
             "s104h80w300a-2t-13d",      // data of length -1
             "s104h80w300a-2t-13d123E",  // E is not e
         })
        EXPECT_FALSE(Parse(description).valid) << "\"" << description << "\"";
}

class EmbeddedBarcodeTest : public ::testing::Test {
  protected:
    EmbeddedBarcodeTest() {
        printer.paperWidth = kCasePaperWidth;
        printer.resolution = kCaseResolution;
    }
    LONG Build(const std::string& description) {
        out.clear();
        return BuildEmbeddedBarcode(BytesOf(description), printer, out);
    }
    BarcodePrinter printer;
    std::vector<BYTE> out;
};

TEST_F(EmbeddedBarcodeTest, EverySymbologyBuildsWhatPrintBarCodeBuilds) {
    for (const BarcodeCase& c : kBarcodeCases) {
        SCOPED_TRACE(c.name);
        const std::string description =
            "s" + std::to_string(c.symbology) + "h" + std::to_string(kCaseHeight) + "w" +
            std::to_string(c.width) + "a-1t" + std::to_string(c.textPosition) + "d" + c.data + "e";
        ASSERT_EQ(Build(description), OPOS_SUCCESS);
        EXPECT_EQ(HexOf(out), "1B 61 30 " + BarcodeHex(c));
    }
}

TEST_F(EmbeddedBarcodeTest, RefusedDescriptionsBuildNothing) {
    for (const char* description : {
             "s104h80w300a-2t-13d400638133393",     // no final e
             "s104h80w300a-2t-12d400638133393e",    // text above
             "s104h0w300a-2t-13d400638133393e",     // height 0
             "s104h80w577a-2t-13d400638133393e",    // wider than the paper
             "s104h80w300a-4t-13d400638133393e",    // alignment below right
             "s104h80w300a-2t-13d40063813339x3e",   // a letter in EAN-13 data
             "s131h80w300a-2t-13d12345678901234e",  // 14 digits of DataBar
             "s105h80w300a-2t-13d400638133393e",    // no such symbology
             "s204h80w300a-2t-13de",                // empty data
         }) {
        EXPECT_EQ(Build(description), OPOS_E_ILLEGAL) << description;
        EXPECT_TRUE(out.empty()) << description;
    }
}

}  // namespace
}  // namespace qlpos::test
