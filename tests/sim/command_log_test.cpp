// The decoded log: text in the selected code table, one record per barcode with the settings
// it was printed with, a hash of every raster picture.
#include "sim/command_log.h"

#include <gtest/gtest.h>

#include "tests/sim/sim_test_support.h"

namespace qlpos::sim {
namespace {

using test::Hex;

// Runs hex-coded byte streams through a CCommandParser, hands each finished command to a
// CCommandLog and compares the JSON records that come out. The log carries state from one command
// to the next, so the helper keeps one parser and one log for the whole stream: a code table or
// barcode height sent early shapes records made later. Commands for which the log returns nothing
// leave no entry, so the number of records can be smaller than the number of commands.
std::vector<std::string> Records(const std::vector<BYTE>& stream, UINT doubleByte = 932) {
    CCommandParser parser;
    CCommandLog log(doubleByte);
    std::vector<std::string> records;
    auto sink = [&](Command&& command) {
        if (auto record = log.Record(command))
            records.push_back(record->dump());
    };
    parser.Feed(stream, sink);
    parser.Flush(sink);
    return records;
}

TEST(CommandLog, TextReadsInTheSelectedTable) {
    struct Row {
        const char* bytes;
        const char* text;
        // The selector 1B 74 FF names no code page itself: the rows with 932, 949 and 950 share it
        // and differ in the number given to the log's constructor.
        UINT doubleByte;
    };
    const Row rows[] = {
        {"63 61 66 82", "caf\u00e9", 932},                     // table 0 (437) from the start
        {"1B 74 0E 80 20 E9", "\u20ac \u00e9", 932},           // 1252
        {"1B 74 11 C4 E0", "\u0414\u0430", 932},               // 1251
        {"1B 74 2B 41 96 F4 91", "A\ufe96\ufef4\ufe91", 932},  // the Arabic forms table
        {"1B 74 FF 88 9F B1", "\u4e9c\uff71", 932},            // 932, with a half-width katakana
        {"1B 74 FF B0 A1", "\uac00", 949},
        {"1B 74 FF A4 40", "\u4e00", 950},
        {"1B 74 0E 1B 40 82", "\u00e9", 932},  // ESC @ goes back to table 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        const std::vector<std::string> records = Records(Hex(row.bytes), row.doubleByte);
        ASSERT_FALSE(records.empty());
        // Only the last record counts, because the selecting commands come before the text in the
        // stream.
        EXPECT_EQ(records.back(),
                  nlohmann::ordered_json({{"cmd", "text"}, {"text", row.text}}).dump());
    }
}

TEST(CommandLog, ADoubleByteCharacterSplitAcrossTextRunsStaysWhole) {
    CCommandParser parser;
    CCommandLog log(932);
    std::string text;
    auto sink = [&](Command&& command) {
        if (auto record = log.Record(command); record && (*record)["cmd"] == "text")
            text += (*record)["text"].get<std::string>();
    };
    std::vector<BYTE> stream = Hex("1B 74 FF");
    // Three command bytes, then kMaxRunLength - 1 letters: the lead byte 88 becomes the last byte
    // that fits into the run, and 9F opens the next one.
    stream.resize(3 + CCommandParser::kMaxRunLength - 1, 'a');
    stream.insert(stream.end(), {0x88, 0x9F});  // the lead byte ends a run, the trail starts one
    parser.Feed(stream, sink);
    parser.Flush(sink);
    // U+4E9C takes three bytes in UTF-8. The text is joined over the records, so it does not
    // matter which of the two carries the character.
    EXPECT_EQ(text.substr(text.size() - 3), "\u4e9c");
}

TEST(CommandLog, ABarcodeIsOneRecordWithItsSettings) {
    const std::vector<std::string> records =
        Records(Hex("1D 68 50 1D 77 03 1D 48 01 1D 6B 43 03 31 32 33 0A "
                    "1D 5A 02 1B 5A 00 4D 05 02 00 68 69 "
                    "1D 31 05 02 28 30 31 29 00"));
    // Eight commands give four records: height (50 hex is 80), module width, text position and the
    // 2D selection only show up as fields of the barcodes after them.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0],
              R"({"cmd":"barcode","symbology":"EAN-13","m":67,"module_width":3,"height":80,)"
              R"("text_position":"below","data":"123","hex":"31 32 33"})");
    EXPECT_EQ(records[1], R"({"cmd":"line-feed"})");
    EXPECT_EQ(records[2],
              R"({"cmd":"barcode","symbology":"QR Code","type":2,"p1":0,"p2":77,"p3":5,)"
              R"("module_width":3,"height":80,"text_position":"below","data":"hi","hex":"68 69"})");
    EXPECT_EQ(records[3], R"({"cmd":"barcode","symbology":"GS1 DataBar Expanded","type":5,"s":2,)"
                          R"j("module_width":3,"height":80,"text_position":"below","data":"(01)",)j"
                          R"("hex":"28 30 31 29"})");
}

TEST(CommandLog, RasterPicturesCarryAHashOfTheirDots) {
    const auto first = Records(Hex("1B 58 34 01 02 AA 55"));
    const auto same = Records(Hex("1B 58 34 01 02 AA 55"));
    const auto other = Records(Hex("1B 58 34 01 02 AA 54"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first, same);
    EXPECT_NE(first, other);
    // The hash covers the two data bytes alone, without the five header bytes; one byte per row
    // makes the width 8.
    EXPECT_NE(first[0].find(R"("width":8,"height":2,"hash":")" + HashText(Hex("AA 55")) + "\""),
              std::string::npos);
    EXPECT_EQ(HashText({}), "cbf29ce484222325");  // FNV-1a's offset basis
}

}  // namespace
}  // namespace qlpos::sim
