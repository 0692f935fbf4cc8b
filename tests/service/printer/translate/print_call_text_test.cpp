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

}  // namespace
}  // namespace qlpos::test
