// The shell's script language, line by line: each command form with its arguments, the
// integer and string syntax with every escape, comments, and the lines it refuses.
#include <gtest/gtest.h>

#include <climits>

#include "tools/qlpos-shell/script.h"

namespace {

using namespace qlpos::shell;
using opos::DeviceClass;

// One script line and the command it must parse to, compared as a whole, so a wrong alias, name or
// argument type fails the row.
struct GoodLine {
    std::string line;
    Command expected;
};

// Besides the forms themselves, the rows fix what is matched loosely and what is kept: cashdrawer
// finds its device class in lower case, while the method name releasedevice is handed on as
// written. A carriage return or spaces at the end of a line are ignored, so scripts with Windows
// line ends parse too.
TEST(ScriptParser, ParsesEachCommandForm) {
    // Hexadecimal numbers may use all 32 bits, so 0xFFFFFFFF becomes -1, while -0x80000000 is just
    // INT_MIN. A # starts a comment only outside quotes. Strings become UTF-16: the raw bytes C3
    // A9 turn into U+00E9, and the pair D83D DE00 stays two units. With the \x00 after it that
    // string has three units, so the expected value is built with an explicit length; without one
    // it would end at the null.
    const std::vector<GoodLine> cases = {
        {"", EmptyCommand{}},
        {" \t ", EmptyCommand{}},
        {"# a comment", EmptyCommand{}},
        {"open p POSPrinter QL-80", OpenCommand{"p", DeviceClass::POSPrinter, u"QL-80"}},
        {"open drawer-1 cashdrawer \"QL Std #1\"",
         OpenCommand{"drawer-1", DeviceClass::CashDrawer, u"QL Std #1"}},
        {"open m MSR QL-80_MSR # the reader", OpenCommand{"m", DeviceClass::MSR, u"QL-80_MSR"}},
        {"close p", CloseCommand{"p"}},
        {"wait 250", WaitCommand{250}},
        {"wait 0x10", WaitCommand{16}},
        {"p ClaimDevice 1000", CallCommand{"p", "ClaimDevice", {1000}}},
        {"p ReleaseDevice\r", CallCommand{"p", "ReleaseDevice", {}}},
        {"p releasedevice   ", CallCommand{"p", "releasedevice", {}}},
        {"p PrintNormal 2 \"Hi\\n\"", CallCommand{"p", "PrintNormal", {2, u"Hi\n"}}},
        {"p DirectIO -5 0x1F \"\"", CallCommand{"p", "DirectIO", {-5, 31, u""}}},
        {"p X 0xFFFFFFFF -2147483648 2147483647 -0x80000000 0",
         CallCommand{"p", "X", {-1, INT_MIN, INT_MAX, INT_MIN, 0}}},
        {"p X \"a#b\" # not part of the string", CallCommand{"p", "X", {u"a#b"}}},
        {"p X \"\\e|cA\\x41\\u20AC\\t\\r\\\\\\\"\"",
         CallCommand{"p", "X", {u"\x1b|cAA\u20AC\t\r\\\""}}},
        {"p X \"\xC3\xA9\xE2\x82\xAC\"", CallCommand{"p", "X", {u"\u00E9\u20AC"}}},
        {"p X \"\\uD83D\\uDE00\\x00\"",
         CallCommand{"p", "X", {std::u16string(u"\U0001F600\0", 3)}}},
        {"p get RecLineChars", GetCommand{"p", "RecLineChars"}},
        {"p set DeviceEnabled 1", SetCommand{"p", "DeviceEnabled", 1}},
        {"p set CharacterSetList \"437\"", SetCommand{"p", "CharacterSetList", u"437"}},
        {"p on-error retry", OnErrorCommand{"p", OPOS_ER_RETRY}},
        {"p on-error clear", OnErrorCommand{"p", OPOS_ER_CLEAR}},
        {"p on-error continue-input", OnErrorCommand{"p", OPOS_ER_CONTINUEINPUT}},
        {"p on-error default", OnErrorCommand{"p", std::nullopt}},
    };
    for (const GoodLine& c : cases) {
        // Fresh for each row, so a result left by an earlier line cannot make this one pass.
        Command command;
        std::string error;
        // EXPECT and not ASSERT, so one bad row does not hide the results of those after it.
        EXPECT_TRUE(ParseLine(c.line, &command, &error)) << c.line << ": " << error;
        EXPECT_EQ(command, c.expected) << c.line;
    }
}

// The second string is only a fragment of the message, so the wording around it can change, but
// each refusal must still give its own reason and not just fail.
TEST(ScriptParser, RefusesMalformedLinesWithAReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"open p POSPrinter", "open takes"},
        {"open p POSPrinter a b", "open takes"},
        {"open p Scanner x", "unknown device class"},
        {"open \"p\" POSPrinter x", "alias"},
        {"open wait POSPrinter x", "bad device alias"},
        {"open 9p POSPrinter x", "bad device alias"},
        {"close", "close takes"},
        {"close p q", "close takes"},
        {"wait", "wait takes"},
        {"wait -1", "wait takes"},
        {"wait soon", "wait takes"},
        {"p", "must follow"},
        {"\"p\" ClaimDevice 1", "alias"},
        {"p \"ClaimDevice\"", "bad method name"},
        {"p ClaimDevice abc", "bad argument abc"},
        {"p ClaimDevice 12x", "bad argument 12x"},
        {"p ClaimDevice 0x", "bad argument 0x"},
        {"p ClaimDevice -", "bad argument -"},
        {"p ClaimDevice 2147483648", "out of range"},
        {"p ClaimDevice -2147483649", "out of range"},
        {"p ClaimDevice 0x100000000", "out of range"},
        {"p ClaimDevice -0x80000001", "out of range"},
        {"p ClaimDevice 99999999999999999999999", "out of range"},
        {"p X \"abc", "unterminated string"},
        {"p X \"abc\\", "unterminated string"},
        {"p X \"a\\q\"", "unknown escape \\q"},
        {"p X \"\\x4\"", "\\x needs"},
        {"p X \"\\xG0\"", "\\x needs"},
        {"p X \"\\u12G4\"", "\\u needs"},
        {"p X \"\\u12\"", "\\u needs"},
        {"p X \"a\"b", "missing space"},
        {"p X a\"b\"", "missing space"},
        {"p get", "get takes"},
        {"p get A B", "get takes"},
        {"p get \"State\"", "bad property name"},
        {"p set DeviceEnabled", "set takes"},
        {"p set DeviceEnabled yes", "bad argument yes"},
        {"p on-error", "on-error takes"},
        {"p on-error maybe", "on-error takes"},
    };
    for (const auto& [line, reason] : cases) {
        Command command;
        std::string error;
        EXPECT_FALSE(ParseLine(line, &command, &error)) << line;
        // Shows the message that came back, which tells a line refused for the wrong reason from
        // one that was accepted and left no message.
        EXPECT_NE(error.find(reason), std::string::npos) << line << " gave: " << error;
    }
}

}  // namespace
