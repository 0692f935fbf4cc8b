// A barcode from its parameters to command bytes: every symbology's bytes, the parameter
// conversions and checks at their edges, alignment, and the rotation rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/printer/graphics/barcode_command.h"
#include "service/printer/output/output_engine.h"
#include "tests/service/printer/graphics/barcode_cases.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

// Turns a barcode request and its data into printer command bytes and compares them as hex text.
// Each test sets up the shared printer, calls Build, and then reads the result, the bytes in out,
// or Sent, which shows those bytes as hex. Build empties out on each call, so Sent shows the
// latest request alone. GoogleTest makes a new fixture for each test, so a map mode or rotation
// set in one does not reach the next.
class BarcodeCommandTest : public ::testing::Test {
  protected:
    // The checks below depend on these two values: a width of 576 fits the paper and 577 does not,
    // and the metric lengths convert at 203 dots per inch.
    BarcodeCommandTest() {
        printer.paperWidth = kCasePaperWidth;
        printer.resolution = kCaseResolution;
    }
    // The result and the bytes of one request.
    LONG Build(const BarcodeRequest& request, const char* data) {
        // A refused request has to leave out empty; without this, the bytes of an earlier accepted
        // request would still be there and fail that check.
        out.clear();
        return BuildRequestedBarcode(request, BytesOf(data), printer, out);
    }
    std::string Sent() const { return HexOf(out); }

    BarcodePrinter printer;
    std::vector<BYTE> out;
};

TEST_F(BarcodeCommandTest, EverySymbologyBuildsItsCommand) {
    for (const BarcodeCase& c : kBarcodeCases) {
        SCOPED_TRACE(c.name);
        const BarcodeRequest request{c.symbology, kCaseHeight, c.width, PTR_BC_LEFT,
                                     c.textPosition};
        ASSERT_EQ(Build(request, c.data), OPOS_SUCCESS);
        EXPECT_EQ(Sent(), "1B 61 30 " + BarcodeHex(c));
    }
}

TEST_F(BarcodeCommandTest, TheCenteredUpcAOfTheDocumentation) {
    ASSERT_EQ(Build({PTR_BCS_UPCA, 162, 3, PTR_BC_CENTER, PTR_BC_TEXT_BELOW}, "012345678905"),
              OPOS_SUCCESS);
    // Height 162 is A2, module width 3 is 03, text below is 01, and 0C counts the 12 digits that
    // follow the 1D 6B 41 command.
    EXPECT_EQ(Sent(),
              "1B 61 31 1D 68 A2 1D 77 03 1D 48 01 1D 6B 41 0C " + HexOf(BytesOf("012345678905")));
}

TEST_F(BarcodeCommandTest, AlignmentCommands) {
    struct Case {
        LONG alignment;
        const char* hex;
    } cases[] = {
        {PTR_BC_LEFT, "1B 61 30"}, {PTR_BC_CENTER, "1B 61 31"}, {PTR_BC_RIGHT, "1B 61 32"},
        {300, "1B 24 2C 01"},      {1, "1B 24 01 00"},          {0, ""},
    };
    // A positive alignment is a distance sent low byte first: 300 is 012Ch, so 2C 01. A distance
    // of 0 sends no command at all.
    for (const Case& c : cases) {
        ASSERT_EQ(Build({PTR_BCS_QRCODE, 10, 4, c.alignment, PTR_BC_TEXT_NONE}, "x"), OPOS_SUCCESS)
            << c.alignment;
        // The height command 1D 68 comes right after the alignment, so the text before it is the
        // alignment command plus one separating space. For alignment 0 nothing precedes it, hence
        // no space is added to the empty string.
        EXPECT_EQ(Sent().substr(0, Sent().find("1D 68")), c.hex + std::string(*c.hex ? " " : ""))
            << c.alignment;
    }
}

TEST_F(BarcodeCommandTest, ParameterChecksAtTheirEdges) {
    struct Case {
        const char* what;
        BarcodeRequest request;
        LONG result;
    } cases[] = {
        {"height 1", {PTR_BCS_Code39, 1, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_SUCCESS},
        {"height 255", {PTR_BCS_Code39, 255, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_SUCCESS},
        {"height 0", {PTR_BCS_Code39, 0, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
        {"height 256", {PTR_BCS_Code39, 256, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
        {"width 0", {PTR_BCS_Code39, 50, 0, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
        {"width -5", {PTR_BCS_Code39, 50, -5, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
        {"width of the paper",
         {PTR_BCS_Code39, 50, 576, PTR_BC_LEFT, PTR_BC_TEXT_NONE},
         OPOS_SUCCESS},
        {"width past the paper",
         {PTR_BCS_Code39, 50, 577, PTR_BC_LEFT, PTR_BC_TEXT_NONE},
         OPOS_E_ILLEGAL},
        {"alignment below right", {PTR_BCS_Code39, 50, 2, -4, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
        {"position to the edge", {PTR_BCS_Code39, 50, 400, 176, PTR_BC_TEXT_NONE}, OPOS_SUCCESS},
        {"position past the edge",
         {PTR_BCS_Code39, 50, 400, 177, PTR_BC_TEXT_NONE},
         OPOS_E_ILLEGAL},
        {"largest position", {PTR_BCS_Code39, 50, 2, 0x7FFFFFFF, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
        {"text above", {PTR_BCS_Code39, 50, 2, PTR_BC_LEFT, PTR_BC_TEXT_ABOVE}, OPOS_E_ILLEGAL},
        {"text 0", {PTR_BCS_Code39, 50, 2, PTR_BC_LEFT, 0}, OPOS_E_ILLEGAL},
        {"symbology 105", {105, 50, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
        {"symbology 205", {205, 50, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, OPOS_E_ILLEGAL},
    };
    for (const Case& c : cases) {
        // The data is valid Code 39, so a refusal of the Code 39 cases comes from the parameters.
        // Position and width count together: 176 + 400 = 576 just fits, 177 + 400 = 577 does not.
        EXPECT_EQ(Build(c.request, "CODE 39"), c.result) << c.what;
        // Ties the bytes to the result: a refused request may not leave part of a command behind.
        EXPECT_EQ(out.empty(), c.result != OPOS_SUCCESS) << c.what;
    }
}

TEST_F(BarcodeCommandTest, LengthsConvertFromTheMapMode) {
    // Metric: 1 mm is 203 / 25.4 dots, truncated. A height of 5 mm is 39 dots; a width of 50
    // mm (399 dots) gives a UPC-A module of 4 (380) without text; 8 mm in from the left is 63.
    printer.mapMode = PTR_MM_METRIC;
    // Lengths are in hundredths of a millimetre. UPC-A is 95 modules wide, so a module of 5 would
    // need 475 dots, more than the 399 available.
    ASSERT_EQ(Build({PTR_BCS_UPCA, 500, 5000, 800, PTR_BC_TEXT_NONE}, "03600029145"), OPOS_SUCCESS);
    // 38 characters are 13 bytes of two digits with 12 spaces between them: position, height,
    // module width and text, without the barcode itself.
    EXPECT_EQ(Sent().substr(0, 38), "1B 24 3F 00 1D 68 27 1D 77 04 1D 48 00");
    // A width of 1 to 8 stays a module width, whatever the MapMode.
    ASSERT_EQ(Build({PTR_BCS_UPCA, 500, 7, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, "03600029145"),
              OPOS_SUCCESS);
    // Converted, 7 hundredths of a millimetre would truncate to 0 dots.
    EXPECT_NE(Sent().find("1D 77 07"), std::string::npos);
    // 0.3 mm comes to 2 dots: converted, and then taken as a module width.
    ASSERT_EQ(Build({PTR_BCS_UPCA, 500, 30, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, "03600029145"),
              OPOS_SUCCESS);
    EXPECT_NE(Sent().find("1D 77 02"), std::string::npos);
}

TEST_F(BarcodeCommandTest, RotateSpecialWrapsTheCommandUpsideDown) {
    printer.rotateSpecial = PTR_RP_ROTATE180;
    ASSERT_EQ(Build({PTR_BCS_Code39, 50, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, "A"), OPOS_SUCCESS);
    EXPECT_EQ(Sent(), "1B 7B 31 1B 61 30 1D 68 32 1D 77 02 1D 48 00 1D 6B 45 01 41 1B 7B 30");
    // While an upside-down printing that includes barcodes is in effect, the printer is upside
    // down already.
    printer.rotation = ROTATION_UPSIDE_DOWN | ROTATION_BARCODES;
    ASSERT_EQ(Build({PTR_BCS_Code39, 50, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, "A"), OPOS_SUCCESS);
    // Without the wrapper there is no closing 1B 7B 30, which would end the upside-down printing
    // still in effect.
    EXPECT_EQ(Sent(), "1B 61 30 1D 68 32 1D 77 02 1D 48 00 1D 6B 45 01 41");
}

TEST_F(BarcodeCommandTest, ARotationWithoutBarcodesRefusesThem) {
    for (const BYTE rotation : {ROTATION_RIGHT90, ROTATION_LEFT90, ROTATION_UPSIDE_DOWN}) {
        printer.rotation = rotation;
        EXPECT_EQ(Build({PTR_BCS_Code39, 50, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, "A"),
                  OPOS_E_ILLEGAL);
        EXPECT_TRUE(out.empty());
        // The same rotation is accepted once the barcode flag is added, so the flag decides and
        // not the direction.
        printer.rotation = rotation | ROTATION_BARCODES;
        EXPECT_EQ(Build({PTR_BCS_Code39, 50, 2, PTR_BC_LEFT, PTR_BC_TEXT_NONE}, "A"), OPOS_SUCCESS);
    }
}

}  // namespace
}  // namespace qlpos::test
