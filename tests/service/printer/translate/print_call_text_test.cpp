// Print calls on wide text, as the service object makes them: the conversion to the printer's
// code page (and the binary conversion) comes between the station check and the escape
// sequences, and data that converts to nothing is refused like empty data.
#include <gtest/gtest.h>

#include "translate_test_support.h"

namespace qlpos::test {
namespace {

// ASCII text as wide text, '^' standing for ESC.
WString Wide(std::string_view text) {
    WString wide;
    for (char c : text)
        wide.push_back(c == '^' ? u'\x1b' : static_cast<char16_t>(c));
    return wide;
}

class PrintCallTextTest : public TranslateTest {
  protected:
    FakePrintContext context;
};

TEST_F(PrintCallTextTest, PrintNormalConvertsTranslatesAndResets) {
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, u"caf\u00e9 \x1b|bCTOTAL\r\n", false),
              OPOS_SUCCESS);
    ASSERT_EQ(context.submitted.size(), 1u);
    EXPECT_EQ(context.submitted[0],
              Hex("63 61 66 E9 20 1B 45 31") + Data("TOTAL\n") + ResetBytes());
    EXPECT_EQ(context.immediateFlags, std::vector<bool>{false});
}

TEST_F(PrintCallTextTest, PrintImmediateAsksForImmediateSending) {
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, Wide("now\n"), true), OPOS_SUCCESS);
    EXPECT_EQ(context.immediateFlags, std::vector<bool>{true});
}

TEST_F(PrintCallTextTest, EmptyDataIsIllegalAfterTheAccessCheck) {
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, u"", false), OPOS_E_ILLEGAL);
    EXPECT_EQ(RunValidateData(context, PTR_S_RECEIPT, u""), OPOS_E_ILLEGAL);
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, WString(1, u'\0') + u"x\n", false),
              OPOS_E_ILLEGAL);  // the text ends at its first NUL
    context.enabled = false;
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, u"", false), OPOS_E_DISABLED);
    EXPECT_TRUE(context.submitted.empty());
}

TEST_F(PrintCallTextTest, BinaryConvertedDataCarriesEscapeSequences) {
    context.binaryConversion = OPOS_BC_NIBBLE;
    // 1B 7C 62 43 0A: ESC|bC and a line feed.
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, u"1;7<62430:", false), OPOS_SUCCESS);
    ASSERT_EQ(context.submitted.size(), 1u);
    EXPECT_EQ(context.submitted[0], Hex("1B 45 31 0A") + ResetBytes());
    // An odd count converts to nothing.
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, u"1;7", false), OPOS_E_ILLEGAL);
    EXPECT_EQ(RunValidateData(context, PTR_S_RECEIPT, u"1;7"), OPOS_E_ILLEGAL);
}

TEST_F(PrintCallTextTest, ValidateDataJudgesTheConvertedSequences) {
    EXPECT_EQ(RunValidateData(context, PTR_S_RECEIPT, Wide("^|9hC^|bC")), OPOS_E_ILLEGAL);
    EXPECT_EQ(RunValidateData(context, PTR_S_RECEIPT, Wide("^|rvC")), OPOS_E_FAILURE);
    EXPECT_EQ(RunValidateData(context, PTR_S_RECEIPT, Wide("abc")), OPOS_SUCCESS);
    EXPECT_EQ(RunValidateData(context, PTR_S_JOURNAL, Wide("abc")), OPOS_E_ILLEGAL);
    EXPECT_TRUE(context.submitted.empty());
}

TEST_F(PrintCallTextTest, ACodePageTheSystemLacksGivesNoBytesToPrint) {
    context.characterSet = 50;
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, Wide("abc\n"), false), OPOS_E_FAILURE);
    EXPECT_TRUE(context.submitted.empty());
    context.asyncMode = true;
    EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, Wide("abc\n"), false), OPOS_SUCCESS);
    ASSERT_EQ(context.submitted.size(), 1u);
    EXPECT_EQ(context.submitted[0], ResetBytes());
}

// The calls of one thread share the buffers their bytes are built in: each call sends its own
// text and nothing left from an earlier, longer one, whatever became of that one.
TEST_F(PrintCallTextTest, EachCallOnAThreadSendsOnlyItsOwnText) {
    struct Call {
        WString data;
        LONG characterSet;
        LONG binaryConversion;
        LONG result;
        std::vector<BYTE> sent;  // before the reset bytes; empty when nothing is sent
    };
    const WString longLine = u"caf\u00e9 " + WString(301, u'x') + u"\n";
    const std::vector<Call> calls = {
        {longLine, 1252, OPOS_BC_NONE, OPOS_SUCCESS,
         Hex("63 61 66 E9 20") + Data(std::string(301, 'x') + "\n")},
        {Wide("ok\n"), 1252, OPOS_BC_NONE, OPOS_SUCCESS, Data("ok\n")},
        // An odd count of characters for the nibble conversion: refused.
        {longLine, 1252, OPOS_BC_NIBBLE, OPOS_E_ILLEGAL, {}},
        {Wide("a\n"), 437, OPOS_BC_NONE, OPOS_SUCCESS, Data("a\n")},
        {Wide("610:"), 1252, OPOS_BC_NIBBLE, OPOS_SUCCESS, Data("a\n")},
        {u"\u00e9\n", 850, OPOS_BC_NONE, OPOS_SUCCESS, Hex("82 0A")},
        // A code page the system lacks converts to no bytes, which break the line-end rule.
        {Wide("abc\n"), 50, OPOS_BC_NONE, OPOS_E_FAILURE, {}},
    };
    std::size_t sent = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE(WideToUtf8(call.data.substr(0, 8)) + " in " +
                     std::to_string(call.characterSet));
        context.characterSet = call.characterSet;
        context.binaryConversion = call.binaryConversion;
        EXPECT_EQ(RunPrintCall(context, PTR_S_RECEIPT, call.data, false), call.result);
        if (call.sent.empty()) {
            EXPECT_EQ(context.submitted.size(), sent);
            continue;
        }
        ASSERT_EQ(context.submitted.size(), ++sent);
        EXPECT_EQ(context.submitted.back(), call.sent + ResetBytes());
    }
}

}  // namespace
}  // namespace qlpos::test
