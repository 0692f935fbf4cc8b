// Barcodes drawn from the printer's commands and read back by a barcode reader (ZXing-C++):
// every symbology the reader knows gives back the data that was sent.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/render/barcode.h"
#include "tests/sim/render/render_test_support.h"

namespace qlpos::sim::render::test {
namespace {

// The paper with a quiet zone around it, as the reader's luminance image.
std::string ReadBack(const Bitmap& paper) {
    // The reader needs white space around a symbol, and bars may start at the paper's edge, so 40
    // white pixels go on each side: a 576-dot paper becomes 656 pixels wide.
    constexpr int kQuiet = 40;
    const int width = paper.width + 2 * kQuiet;
    const int height = paper.height + 2 * kQuiet;
    // Everything starts white (255), so the loop only has to write the black dots. The buffer must
    // stay alive through ReadBarcode, because the image view passed there points into it and does
    // not copy it.
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width * height), 255);
    for (int y = 0; y < paper.height; ++y) {
        for (int x = 0; x < paper.width; ++x) {
            // Paper dot (0, 0) lands at pixel (40, 40), which is index 40 * width + 40.
            if (paper.At(x, y))
                grey[static_cast<std::size_t>((y + kQuiet) * width + x + kQuiet)] = 0;
        }
    }
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    const ZXing::Result result =
        ZXing::ReadBarcode({grey.data(), width, height, ZXing::ImageFormat::Lum}, hints);
    // A failed read gives a text that matches no row's expected data, so it shows up as an
    // ordinary mismatch in the comparison.
    return result.isValid() ? result.text() : "(unread)";
}

// Removes every parenthesis, so a GS1 text compares equal whether or not its application
// identifiers are bracketed: "(01)98..." becomes "0198...". It runs on each row's result, so no
// expected text may contain a parenthesis.
std::string WithoutParentheses(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '(' || c == ')'; }),
        text.end());
    return text;
}

// The counted form of the barcode command: the length goes in a single byte, so data may be at
// most 255 bytes long. No check digit is added here; the rows that expect one test that the
// printer works it out.
std::vector<BYTE> Linear(BYTE m, std::string_view data) {
    std::vector<BYTE> command = {0x1D, 0x6B, m, static_cast<BYTE>(data.size())};
    command.insert(command.end(), data.begin(), data.end());
    return command;
}

// This form has no length: a zero byte ends the data, so the data itself must not contain one.
std::vector<BYTE> DataBar(BYTE type, std::string_view data) {
    std::vector<BYTE> command = {0x1D, 0x31, type, 2};
    command.insert(command.end(), data.begin(), data.end());
    command.push_back(0);
    return command;
}

// The length takes two bytes, low byte first: the 19 characters of the PDF417 row are sent as 13
// 00. What p1 to p3 mean depends on the symbol type, so each row picks its own.
std::vector<BYTE> TwoDimensional(BYTE type, BYTE p1, BYTE p2, BYTE p3, std::string_view data) {
    std::vector<BYTE> command = {0x1D,
                                 0x5A,
                                 type,
                                 0x1B,
                                 0x5A,
                                 p1,
                                 p2,
                                 p3,
                                 static_cast<BYTE>(data.size()),
                                 static_cast<BYTE>(data.size() >> 8)};
    command.insert(command.end(), data.begin(), data.end());
    return command;
}

// Takes the first part by value and extends that copy. It lets a row put a setting in front of its
// symbol: the DataBar Expanded row narrows its modules to 2 after the common settings have asked
// for 3.
std::vector<BYTE> Cat(std::vector<BYTE> first, const std::vector<BYTE>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct SymbolRow {
    const char* name;
    std::vector<BYTE> command;
    std::string expected;  // what the reader gives back
};

TEST(Barcodes, EverySymbologyTheReaderKnowsReadsBackAsSent) {
    // Where the expected text is longer than the data, the printer has added a check digit. For
    // 03600029145 the digits in odd places sum to 14 and the others to 16; 3 * 14 + 16 = 58, so 2
    // completes the next ten. UPC-E drops zeros: 0 42100 00526 4 shrinks to 0 425261 4. In Code
    // 128, {B and {C choose the code set, the set C bytes 0x0C and 0x22 stand for the digit pairs
    // 12 and 34, and {{ is one brace.
    const SymbolRow rows[] = {
        {"UPC-A", Linear(0x41, "03600029145"), "036000291452"},
        {"UPC-E from its UPC-A number", Linear(0x42, "042100005264"), "04252614"},
        {"EAN-13", Linear(0x43, "400638133393"), "4006381333931"},
        {"EAN-8", Linear(0x44, "9638507"), "96385074"},
        {"Code 39", Linear(0x45, "QL-123 ABC"), "QL-123 ABC"},
        {"ITF", Linear(0x46, "12345678"), "12345678"},
        {"Codabar, start and stop added", Linear(0x47, "40156"), "40156"},
        {"Code 93", Linear(0x48, "CODE93 TEST"), "CODE93 TEST"},
        {"Code 128", Linear(0x49, "QL-12345 abc"), "QL-12345 abc"},
        {"Code 128 with code-set selections", Linear(0x49, "{BR-0042{C\x0c\x22{{"), "R-00421234{"},
        {"Code 128 with a start byte",
         Linear(0x49,
                "\xAB"
                "Receipt 42"),
         "Receipt 42"},
        {"EAN-13, NUL-ended form", Stream({"1D 6B 02", "t:400638133393", "00"}), "4006381333931"},
        {"GS1 DataBar", DataBar(0, "0950110153001"), "09501101530010"},
        // (The reader finds no DataBar Expanded symbol of fewer pairs than this one.)
        {"GS1 DataBar Expanded", Cat(Hex("1D 77 02"), DataBar(5, "(01)98898765432106(3202)012345")),
         "01988987654321063202012345"},
        {"QR Code", TwoDimensional(2, 0, 'M', 4, "https://example.com/r/1?a=b"),
         "https://example.com/r/1?a=b"},
        {"Data Matrix", TwoDimensional(1, 0, 0, 5, "QL DataMatrix 123"), "QL DataMatrix 123"},
        {"PDF417", TwoDimensional(0, 3, 4, 2, "PDF417 receipt 0042"), "PDF417 receipt 0042"},
    };
    for (const SymbolRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Centred, 80 dots high, modules 3 dots wide, readable text on. These settings come before
        // the row's command, so a row can still override them, and the line feed after it prints
        // the line.
        std::vector<BYTE> stream = Hex("1B 61 31 1D 68 50 1D 77 03 1D 48 01");
        stream.insert(stream.end(), row.command.begin(), row.command.end());
        stream.push_back(0x0A);
        const auto images = Render(stream);
        // An ASSERT leaves the whole test, so the rows after a failing one are not run; the trace
        // names the row that stopped it.
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(WithoutParentheses(ReadBack(images[0].paper)), row.expected);
    }
}

TEST(Barcodes, ModuleWidthHeightAndTextPositionShapeTheSymbol) {
    const std::vector<BYTE> ean = Linear(0x43, "400638133393");
    auto render = [&](const char* settings) {
        std::vector<BYTE> stream = Hex(settings);
        stream.insert(stream.end(), ean.begin(), ean.end());
        stream.push_back(0x0A);
        const auto images = Render(stream);
        // No image gives an empty box, whose width and height are both 0, so the size checks fail
        // cleanly and nothing indexes an empty vector.
        return images.empty() ? Box{} : BlackBox(images[0].paper);
    };
    // EAN-13 is 95 modules wide from its first bar to its last.
    EXPECT_EQ(render("1D 68 50 1D 77 02 1D 48 00").Width(), 95 * 2);
    // An EAN-13 symbol begins and ends with a black guard bar, so the box of black dots spans
    // exactly its 95 modules: 285 dots at width 3. Text is off (1D 48 00), as it would add to the
    // height and might widen the box.
    EXPECT_EQ(render("1D 68 50 1D 77 03 1D 48 00").Width(), 95 * 3);
    EXPECT_EQ(render("1D 68 50 1D 77 03 1D 48 00").Height(), 0x50);
    EXPECT_EQ(render("1D 68 64 1D 77 03 1D 48 00").Height(), 0x64);
    // The readable text goes below the bars.
    const Box withText = render("1D 68 50 1D 77 03 1D 48 01");
    // Same bars as before, 80 dots high; the text must add more than 10 rows to them. The top
    // staying at 0 shows that the extra rows are underneath.
    EXPECT_GT(withText.Height(), 0x50 + 10);
    EXPECT_EQ(withText.top, 0);
}

TEST(Barcodes, DataThePrinterCannotPrintPrintsNothing) {
    const std::vector<BYTE> commands[] = {
        Linear(0x43, "12AB"),          // EAN-13 needs digits
        Linear(0x42, "123456789012"),  // a UPC-A number that does not compress to UPC-E
        Linear(0x4F, "123"),           // no such symbology
        TwoDimensional(9, 0, 0, 0, "x"),
    };
    // The line feed yields an image even when the symbol is refused, so the check is that this
    // image is blank: neither bars nor the rejected data as plain text.
    for (const auto& command : commands) {
        std::vector<BYTE> stream = command;
        stream.push_back(0x0A);
        const auto images = Render(stream);
        ASSERT_EQ(images.size(), 1u);  // the line feed
        EXPECT_TRUE(BlackBox(images[0].paper).Empty());
    }
}

TEST(Barcodes, TheReadableTextIsTheDataWithoutItsControl) {
    const struct {
        BYTE kind;
        std::string data;
        std::string text;
    } rows[] = {
        {0x43, "400638133393", "400638133393"}, {0x45, "QL-123\x01", "QL-123"},
        {0x49, "{BR-0042", "R-0042"},           {0x49, "{BR-{C\x0c\x22{{", "R-1234{"},
        {0x49, "\xAB{Babc\xC1", "abc"},
    };
    // Calls ReadableText directly, without rendering. Control bytes, start bytes and code-set
    // selections disappear, while set C bytes turn into their digits. The EAN-13 text stays at the
    // 12 digits sent, with no check digit.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.data);
        // A named copy that lives until the end of the loop pass, so the request's data is valid
        // during the call even if it only refers to these bytes.
        const std::vector<BYTE> data(row.data.begin(), row.data.end());
        SymbolRequest request;
        request.kind = row.kind;
        request.data = data;
        EXPECT_EQ(ReadableText(request), row.text);
    }
}

TEST(Barcodes, SymbologyNamesFollowTheCommands) {
    EXPECT_EQ(SymbologyName(SymbolFamily::Linear, 0x49), "Code 128");
    // EAN-13 has two selectors, 2 in the NUL-ended command and 0x43 in the counted one; both
    // numberings go through the same lookup. A selector without a name gives an empty string, as
    // the last check shows.
    EXPECT_EQ(SymbologyName(SymbolFamily::Linear, 2), "EAN-13");
    EXPECT_EQ(SymbologyName(SymbolFamily::DataBar, 6), "GS1 DataBar Expanded Stacked");
    EXPECT_EQ(SymbologyName(SymbolFamily::TwoDimensional, 5), "MaxiCode");
    EXPECT_EQ(SymbologyName(SymbolFamily::TwoDimensional, 4), "");
}

}  // namespace
}  // namespace qlpos::sim::render::test
