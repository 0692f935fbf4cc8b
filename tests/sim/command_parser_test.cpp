// The command parser: the length of every command form, streaming split anywhere, the log
// fields, and arbitrary input.
#include "sim/command_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/sim/sim_test_support.h"

namespace qlpos::sim {
namespace {

using test::Hex;

// Checks how a byte stream is cut into commands: Parse feeds a stream in one piece, flushes, and
// returns what the sink received. One table of sample commands drives the length tests, the check
// against the parser's own list of forms and, strung together, the streaming tests, which take the
// one-piece result as their reference. Further tests cover runs of plain bytes, the storage and
// field limits, and the JSON that Describe makes of a command. The flush matters in each of them,
// since it delivers whatever is still pending at the end of the stream.
std::vector<Command> Parse(const std::vector<BYTE>& bytes) {
    CCommandParser parser;
    std::vector<Command> commands;
    auto sink = [&](Command&& c) { commands.push_back(std::move(c)); };
    parser.Feed(bytes, sink);
    parser.Flush(sink);
    return commands;
}

// The data in these rows holds ESC, GS, LF and ESC v on purpose: a parser that misjudges a
// length takes them for commands.
struct LengthRow {
    const char* name;
    const char* bytes;
};

// Each row is one complete command, and its own parameters fix its length. The raster 1B 58 34 02
// 03 announces 2 bytes by 3 rows, so six data bytes follow; with 00 05 there are none. Bit image
// mode 00 takes one byte per column, mode 21 takes three. Barcode 41 counts its data (03), while
// barcode 04 runs up to a NUL. A name appears more than once where its length depends on such a
// choice. A new row also joins the streaming tests.
const LengthRow kLengthRows[] = {
    {"line-feed", "0A"},
    {"carriage-return", "0D"},
    {"page-print-exit", "0C"},
    {"msr-disarm", "04"},
    {"page-print", "1B 0C"},
    {"select-print-mode", "1B 21 00"},
    {"absolute-position", "1B 24 10 01"},
    {"bit-image", "1B 2A 00 03 00 1B 76 0A"},
    {"bit-image", "1B 2A 21 02 00 1B 76 0A 1D 56 00"},
    {"underline", "1B 2D 01"},
    {"default-line-spacing", "1B 32"},
    {"set-line-spacing", "1B 33 1E"},
    {"initialize", "1B 40"},
    {"reverse-feed", "1B 42"},
    {"bold", "1B 45 31"},
    {"feed-dots", "1B 4A 28"},
    {"page-mode", "1B 4C"},
    {"msr-read-mode", "1B 4D 46"},
    {"page-position", "1B 4F 0A 00 14 00"},
    {"standard-mode", "1B 53"},
    {"page-direction", "1B 54 33"},
    {"page-area", "1B 57 00 00 00 00 80 01 00 03"},
    {"raster", "1B 58 34 02 03 1B 76 0A 1D 1B 70"},
    {"raster", "1B 58 34 00 05"},
    {"2d-symbol", "1B 5A 00 4D 05 03 00 1B 76 0A"},
    {"justify", "1B 61 31"},
    {"feed-lines", "1B 64 02"},
    {"drawer-kick", "1B 70 00 32 32"},
    {"select-code-table", "1B 74 10"},
    {"status-request", "1B 76"},
    {"feed-to-mark", "1B 79"},
    {"mark-sensor-on", "1B 7A"},
    {"upside-down", "1B 7B 31"},
    {"character-size", "1D 21 11"},
    {"databar", "1D 31 00 02 31 1B 76 00"},
    {"reverse-video", "1D 42 01"},
    {"barcode-text-position", "1D 48 01"},
    {"left-margin", "1D 4C 10 00"},
    {"cut", "1D 56 00"},
    {"cut", "1D 56 01"},
    {"cut", "1D 56 41 05"},
    {"set-print-width", "1D 57 68 01"},
    {"2d-select", "1D 5A 02"},
    {"barcode-height", "1D 68 A2"},
    {"barcode", "1D 6B 41 03 1B 76 0A"},
    {"barcode", "1D 6B 49 00"},
    {"barcode", "1D 6B 04 41 1B 0A 00"},
    {"raster-image", "1D 76 30 00 02 00 02 00 1B 76 1D 0A"},
    {"barcode-module-width", "1D 77 03"},
};

TEST(CommandParserLengths, EachFormIsTakenWholeAndTheNextByteStartsAfresh) {
    for (const LengthRow& row : kLengthRows) {
        SCOPED_TRACE(row.bytes);
        std::vector<BYTE> stream = Hex(row.bytes);
        const std::size_t length = stream.size();
        // The extra letter catches errors in both directions: a length taken too long swallows the
        // Z, and one taken too short leaves data bytes that turn into further commands.
        stream.push_back('Z');
        const std::vector<Command> commands = Parse(stream);
        // The count is asserted before the elements are indexed, so a wrong split ends the test
        // instead of reading past the vector.
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0].name, row.name);
        EXPECT_EQ(commands[0].length, length);
        EXPECT_EQ(commands[1].name, "text");
        EXPECT_EQ(commands[1].bytes, std::vector<BYTE>{'Z'});
    }
}

// Goes the other way round, from the parser's list of forms to the rows, so a form added there
// under a new name fails here until it gets a row. Rows with the same name collapse into one entry
// of the set.
TEST(CommandParserLengths, EveryFormOfTheTableHasARow) {
    std::set<std::string> tested;
    for (const LengthRow& row : kLengthRows)
        tested.insert(row.name);
    for (const CommandForm& form : CommandForms())
        EXPECT_TRUE(tested.count(form.name)) << form.name;
}

TEST(CommandParserLengths, UnknownEscapeIsTwoBytesAndTheRestIsReadAfresh) {
    // Only two bytes are given up for an unknown code: 1B 01 is reported, then 1B 76 is recognised
    // as usual, then 1D FF is unknown again and 41 is text.
    const std::vector<Command> commands = Parse(Hex("1B 01 1B 76 1D FF 41"));
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].name, "unknown");
    EXPECT_EQ(commands[0].bytes, Hex("1B 01"));
    EXPECT_EQ(commands[1].name, "status-request");
    EXPECT_EQ(commands[2].name, "unknown");
    EXPECT_EQ(commands[3].name, "text");
}

TEST(CommandParserRuns, TextAndControlBytesFormRunsBetweenCommands) {
    // Tab (09) and bytes from the upper half such as E9 belong to text, while 00 and 07 form a
    // data run. A change between the two kinds ends a run just as a command does.
    const std::vector<Command> commands = Parse(Hex("48 69 09 E9 00 00 07 41 0A"));
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].name, "text");
    EXPECT_EQ(commands[0].bytes, Hex("48 69 09 E9"));
    EXPECT_EQ(commands[1].name, "data");
    EXPECT_EQ(commands[1].bytes, Hex("00 00 07"));
    EXPECT_EQ(commands[2].name, "text");
    EXPECT_EQ(commands[3].name, "line-feed");
}

TEST(CommandParserRuns, LongTextIsCutIntoRunsOfTheMaximumLength) {
    // Ten bytes over the maximum give one full run and a second one of ten, which the flush
    // delivers.
    const std::vector<BYTE> text(CCommandParser::kMaxRunLength + 10, 'a');
    const std::vector<Command> commands = Parse(text);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].length, CCommandParser::kMaxRunLength);
    EXPECT_EQ(commands[1].length, 10u);
}

TEST(CommandParserRuns, FlushReportsACommandCutOffByTheEndOfTheStream) {
    // The raster header promises 16 by 16, or 256, data bytes but only two arrive, so the flushed
    // command has a length of 5 + 2 = 7. The leading 41 is the text command at index 0.
    const std::vector<Command> commands = Parse(Hex("41 1B 58 34 10 10 FF FF"));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].name, "raster");
    EXPECT_EQ(commands[1].length, 7u);
    // An ESC with nothing after it must not get lost either; the flush reports it as unknown.
    const std::vector<Command> lone = Parse(Hex("1B"));
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].name, "unknown");
}

TEST(CommandParserLimits, HugeDataIsCountedButStoredOnlyUpToTheLimit) {
    // Sizes are sent low byte first: 00 08 is 2048 bytes per row and 00 04 is 1024 rows. The
    // filler is ESC, so data read as commands would show up at once.
    std::vector<BYTE> stream = Hex("1D 76 30 00 00 08 00 04");  // 2048 x 1024 bytes
    stream.resize(stream.size() + 2048 * 1024, 0x1B);
    stream.push_back('Z');
    const std::vector<Command> commands = Parse(stream);
    ASSERT_EQ(commands.size(), 2u);
    // The length counts the 8 header bytes and all 2097152 data bytes, while the stored bytes stop
    // at the limit. Code that needs the true size must use length and not bytes.size().
    EXPECT_EQ(commands[0].length, 8u + 2048 * 1024);
    EXPECT_EQ(commands[0].bytes.size(), CCommandParser::kMaxStoredBytes);
    EXPECT_EQ(commands[1].name, "text");
}

TEST(CommandParserLimits, AnUnendedNulFieldEndsAtItsLimit) {
    std::vector<BYTE> stream = Hex("1D 6B 04");
    // No NUL ever comes: the barcode ends after kMaxNulField data bytes, and the five letters left
    // over are read afresh as text.
    stream.resize(3 + CCommandParser::kMaxNulField + 5, 'A');
    const std::vector<Command> commands = Parse(stream);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].length, 3 + CCommandParser::kMaxNulField);
    EXPECT_EQ(commands[1].length, 5u);
}

// Strings all rows together with the text "ab" after each, which gives two commands per row. Two
// letters rather than one let a split also fall inside a text run, where it must not cut the run
// in two.
std::vector<BYTE> AllRowsStream() {
    std::vector<BYTE> stream;
    for (const LengthRow& row : kLengthRows) {
        const std::vector<BYTE> bytes = Hex(row.bytes);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        stream.push_back('a');
        stream.push_back('b');
    }
    return stream;
}

// Reduces commands to name and stored bytes, pairs that can be compared with == and printed when a
// test fails.
std::vector<std::pair<std::string, std::vector<BYTE>>> Summary(
    const std::vector<Command>& commands) {
    std::vector<std::pair<std::string, std::vector<BYTE>>> summary;
    for (const Command& c : commands)
        summary.emplace_back(c.name, c.bytes);
    return summary;
}

TEST(CommandParserStreaming, SplittingTheStreamAnywhereGivesTheSameCommands) {
    const std::vector<BYTE> stream = AllRowsStream();
    const auto whole = Summary(Parse(stream));
    ASSERT_EQ(whole.size(), 2 * std::size(kLengthRows));
    // The bounds are inclusive, so the first and last rounds feed an empty piece, which must
    // change nothing.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        CCommandParser parser;
        std::vector<Command> commands;
        auto sink = [&](Command&& c) { commands.push_back(std::move(c)); };
        parser.Feed(std::span(stream).first(split), sink);
        parser.Feed(std::span(stream).subspan(split), sink);
        parser.Flush(sink);
        ASSERT_EQ(Summary(commands), whole) << "split at " << split;
    }
}

TEST(CommandParserStreaming, ByteByByteGivesTheSameCommands) {
    const std::vector<BYTE> stream = AllRowsStream();
    CCommandParser parser;
    std::vector<Command> commands;
    auto sink = [&](Command&& c) { commands.push_back(std::move(c)); };
    // Puts a feed boundary after every byte at once, so the parser has to carry its state over
    // many calls within a single command.
    for (const BYTE b : stream)
        parser.Feed(std::span(&b, 1), sink);
    parser.Flush(sink);
    EXPECT_EQ(Summary(commands), Summary(Parse(stream)));
}

TEST(CommandParserStreaming, ArbitraryBytesInRandomChunksAreAccountedForExactly) {
    // The fixed seed gives the same bytes and chunk sizes on every run, so a failure can be
    // repeated.
    std::mt19937 random(12345);
    std::vector<BYTE> stream(200000);
    for (BYTE& b : stream)
        b = static_cast<BYTE>(random());
    CCommandParser parser;
    std::vector<BYTE> rebuilt;
    std::size_t counted = 0;
    // Checks two things per command: the lengths must add up to the stream, and the stored bytes
    // joined in order must restore it. The second holds only while no command exceeds the storage
    // limit. Describe runs as well, with its result dropped, to show that it copes with arbitrary
    // parameters.
    auto sink = [&](Command&& c) {
        counted += c.length;
        rebuilt.insert(rebuilt.end(), c.bytes.begin(), c.bytes.end());
        (void)Describe(c).dump();
    };
    for (std::size_t at = 0; at < stream.size();) {
        // A chunk may be empty, as random() % 700 can be 0; the loop then feeds nothing and draws
        // again. The last chunk is cut to what is left.
        const std::size_t n = std::min<std::size_t>(random() % 700, stream.size() - at);
        parser.Feed(std::span(stream).subspan(at, n), sink);
        at += n;
    }
    parser.Flush(sink);
    EXPECT_EQ(counted, stream.size());
    EXPECT_EQ(rebuilt, stream);
}

// A command in hex and the exact JSON text expected for it. Texts are compared, so the order of
// the fields counts too.
struct DescribeRow {
    const char* bytes;
    const char* json;
};

TEST(CommandParserLog, CommandsReadAsJsonObjects) {
    // Hex 19 is 25 bytes per row, reported as 25 * 8 = 200 dots, and hex 64 is 100 rows. The dots
    // themselves stay out of the JSON.
    std::vector<BYTE> band = Hex("1B 58 34 19 64");
    band.resize(band.size() + 25 * 100, 0xFF);
    const auto bandJson = Describe(Parse(band).at(0)).dump();
    EXPECT_EQ(bandJson,
              R"({"cmd":"raster","mode":52,"bytes_per_row":25,"width":200,"height":100})");

    // Kick times are sent in steps of 2 ms: hex 32 is 50 and reads as 100 ms, FF as 510 ms. The
    // pin byte may be 00 or the digit 30, both meaning pin 2. Two-byte numbers come low byte
    // first, so 68 01 is hex 168, or 360.
    const DescribeRow rows[] = {
        {"1B 70 00 32 32", R"({"cmd":"drawer-kick","pin":2,"on_ms":100,"off_ms":100})"},
        {"1B 70 01 FF 00", R"({"cmd":"drawer-kick","pin":5,"on_ms":510,"off_ms":0})"},
        {"1B 70 30 01 02", R"({"cmd":"drawer-kick","pin":2,"on_ms":2,"off_ms":4})"},
        {"1B 76", R"({"cmd":"status-request"})"},
        {"1B 74 10", R"({"cmd":"select-code-table","n":16})"},
        {"48 65 6C 6C 6F", R"({"cmd":"text","text":"Hello"})"},
        {"63 61 66 E9", R"({"cmd":"text","text":"café"})"},
        {"00 07", R"({"cmd":"data","hex":"00 07"})"},
        {"1B 01", R"({"cmd":"unknown","hex":"1B 01"})"},
        {"1D 57 68 01", R"({"cmd":"set-print-width","width":360})"},
        {"1D 4C 20 01", R"({"cmd":"left-margin","margin":288})"},
        {"1B 57 00 00 00 00 80 01 00 03", R"({"cmd":"page-area","x":0,"y":0,"dx":384,"dy":768})"},
        {"1B 4F 0A 00 14 00", R"({"cmd":"page-position","h":10,"v":20})"},
        {"1D 6B 41 03 31 32 33", R"({"cmd":"barcode","symbology":65,"data":"123"})"},
        {"1D 6B 04 41 42 00", R"({"cmd":"barcode","symbology":4,"data":"AB"})"},
        {"1D 31 06 04 31 32 00", R"({"cmd":"databar","type":6,"s":4,"data":"12"})"},
        {"1B 5A 00 4D 05 02 00 68 69", R"({"cmd":"2d-symbol","p1":0,"p2":77,"p3":5,"data":"hi"})"},
        {"1D 76 30 00 01 00 02 00 AA BB", R"({"cmd":"raster-image","mode":0,"bytes_per_row":1,)"
                                          R"("width":8,"height":2})"},
        {"1D 56 01", R"({"cmd":"cut","m":1,"partial":true})"},
        {"1D 56 41 05", R"({"cmd":"cut","m":65,"partial":false,"feed":5})"},
        {"1B 4D 43", R"({"cmd":"msr-read-mode","n":67})"},
    };
    for (const DescribeRow& row : rows) {
        const std::vector<Command> commands = Parse(Hex(row.bytes));
        ASSERT_EQ(commands.size(), 1u) << row.bytes;
        EXPECT_EQ(Describe(commands[0]).dump(), row.json) << row.bytes;
    }
}

}  // namespace
}  // namespace qlpos::sim
