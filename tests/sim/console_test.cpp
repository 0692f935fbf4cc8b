// The program's command language: every command, the string escapes, and refused lines.
#include "sim/console.h"

#include <gtest/gtest.h>

namespace qlpos::sim {
namespace {

// Passes single lines to ParseConsoleLine, which returns a command or, for a line it refuses,
// nothing and a reason in the error string. A command carries its kind and the fields that kind
// uses: sensors, a number, bytes or tracks. The tests are mostly tables with one line per row, and
// they assert that there is a command before they look into it.
TEST(ConsoleLine, StatusWordsSetTheirSensorsAndNoWordsMeanAllFine) {
    struct Row {
        const char* line;
        // In the order cover open, paper empty, near end. The words may come in any order and with
        // extra spaces.
        SensorState sensors;
    };
    const Row rows[] = {
        {"status", {}},
        {"status cover-open", {true, false, false}},
        {"status paper-empty", {false, true, false}},
        {"status near-end", {false, false, true}},
        {"  status near-end   cover-open paper-empty ", {true, true, true}},
    };
    for (const Row& row : rows) {
        std::string error;
        const auto command = ParseConsoleLine(row.line, &error);
        ASSERT_TRUE(command) << row.line << ": " << error;
        EXPECT_EQ(command->kind, ConsoleCommand::Status);
        EXPECT_EQ(command->sensors, row.sensors) << row.line;
    }
}

TEST(ConsoleLine, SimpleCommandsAndNumbers) {
    struct Row {
        const char* line;
        ConsoleCommand::Kind kind;
        // Stays 0 for commands that take no number.
        std::uint64_t number;
    };
    // An empty line and a comment are accepted as Empty and are not errors. The words garbage and
    // flood give the same kind and differ only in the number passed.
    const Row rows[] = {
        {"", ConsoleCommand::Empty, 0},
        {"# a comment", ConsoleCommand::Empty, 0},
        {"mute", ConsoleCommand::Mute, 0},
        {"unmute", ConsoleCommand::Unmute, 0},
        {"delay 250", ConsoleCommand::Delay, 250},
        {"ignore 3", ConsoleCommand::Ignore, 3},
        {"garbage 16", ConsoleCommand::Garbage, 16},
        {"flood 1000000", ConsoleCommand::Garbage, 1000000},
        {"drop", ConsoleCommand::Drop, 0},
        {"unplug", ConsoleCommand::Unplug, 0},
        {"plug", ConsoleCommand::Plug, 0},
        {"quit", ConsoleCommand::Quit, 0},
    };
    for (const Row& row : rows) {
        std::string error;
        const auto command = ParseConsoleLine(row.line, &error);
        ASSERT_TRUE(command) << row.line << ": " << error;
        EXPECT_EQ(command->kind, row.kind) << row.line;
        EXPECT_EQ(command->number, row.number) << row.line;
    }
}

TEST(ConsoleLine, SendDecodesEveryEscape) {
    std::string error;
    const auto command =
        ParseConsoleLine(R"(send "a\n\r\t\\\"\e\x4D1\x00\xff\u00e9\u20ac")", &error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->kind, ConsoleCommand::Send);
    EXPECT_EQ(command->bytes, std::string("a\n\r\t\\\"\x1B\x4D"
                                          "1\0\xFF\xC3\xA9\xE2\x82\xAC",
                                          16));
}

TEST(ConsoleLine, SwipeTakesUpToThreeTracksAndEmptyOrMissingMeansAbsent) {
    std::string error;
    auto command = ParseConsoleLine(R"(swipe "B4111^DOE/J^2512" "" "0123")", &error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->kind, ConsoleCommand::Swipe);
    EXPECT_EQ(command->tracks, (std::array<std::string, 3>{"B4111^DOE/J^2512", "", "0123"}));
    // Here the first track is empty and the third is not given; both end up as empty strings.
    command = ParseConsoleLine(R"(swipe "" "4111=2512")", &error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->tracks, (std::array<std::string, 3>{"", "4111=2512", ""}));
}

TEST(ConsoleLine, MalformedLinesAreRefusedWithAReason) {
    // Covers unknown words, missing, extra, negative and non-numeric arguments, text without
    // quotes or without its closing quote, escapes that are unknown or too short, and a fourth
    // track.
    const char* const lines[] = {
        "status upside-down",
        "delay",
        "delay x",
        "delay 5 6",
        "delay -5",
        "mute now",
        "send",
        "send abc",
        R"(send "abc)",
        R"(send "\q")",
        R"(send "\x4")",
        R"(send "\u12")",
        R"(swipe "1" "2" "3" "4")",
        "swipe bare",
        "print",
        R"("quoted")",
    };
    for (const char* line : lines) {
        // Fresh for each line, so a reason left by the line before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(ParseConsoleLine(line, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

}  // namespace
}  // namespace qlpos::sim
