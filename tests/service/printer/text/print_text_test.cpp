/*
 * Feeds ConvertPrintText rows of text, character set and binary conversion mode, and compares the
 * bytes, or the lack of a result, with what the row expects. The rows cover plain code pages,
 * nibble and decimal decoding, which happens before the code page is applied, and the Arabic path.
 * A separate test changes the ANSI code page in the registry and calls RefreshCodePageSettings
 * before it converts again.
 */
#include "service/printer/text/print_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/opos/opos.h"
#include "platform/registry/registry.h"
#include "tests/support/fixtures.h"

namespace {

// Keeps "no result" and "empty result" apart: nothing stays nothing, while an empty vector becomes
// an empty string, as the unknown code page rows expect.
std::optional<std::string> Convert(WStringView text, LONG characterSet, LONG binaryConversion) {
    const std::optional<std::vector<BYTE>> bytes =
        ConvertPrintText(text, characterSet, binaryConversion);
    if (!bytes)
        return std::nullopt;
    // Built from iterators, not from a C string, so that a NUL byte survives, as in the row where
    // nibbles "00" decode to one zero byte.
    return std::string(bytes->begin(), bytes->end());
}

struct ConvertCase {
    const char* name;
    // A view, so that rows with the sv suffix keep the characters behind an embedded NUL. A
    // literal without the suffix stops at its first NUL.
    WStringView text;
    LONG characterSet;
    LONG binaryConversion;
    std::optional<std::string> bytes;  // nothing: ConvertPrintText gives nothing
};

using namespace std::literals;

// Nibble rows join the low four bits of two characters: ";" is 3B, so "1;" gives 1B. Decimal rows
// take three digits and keep 8 bits: 999 is 3E7, so E7 remains. The result then passes through the
// character set: 233 is E9, "é", which is 82 in code page 437. The literal split after \0 keeps
// the 3 from joining the octal escape.
const ConvertCase kConvertCases[] = {
    {"empty text", u"", 1252, OPOS_BC_NONE, std::nullopt},
    {"text that starts with NUL", u"\0abc"sv, 1252, OPOS_BC_NONE, std::nullopt},
    {"text ends at NUL", u"ab\0cd"sv, 1252, OPOS_BC_NONE, "ab"},
    {"code page 1252", u"\x1B|1C\u20AC\u00E9", 1252, OPOS_BC_NONE, "\x1B|1C\x80\xE9"},
    {"missing character", u"\u20AC\u00E9", 437, OPOS_BC_NONE, "?\x82"},
    {"double-byte code page", u"a\u65E5\u672C", 932, OPOS_BC_NONE, "a\x93\xFA\x96\x7B"},
    {"unknown code page gives an empty block", u"abc", 50, OPOS_BC_NONE, ""},
    {"code page 42 is unknown too", u"abc", 42, OPOS_BC_NONE, ""},

    {"nibble", u"1;7<", 1252, OPOS_BC_NIBBLE, "\x1B\x7C"},
    {"nibble takes the low four bits", u"1B", 1252, OPOS_BC_NIBBLE, "\x12"},
    {"nibble of an odd count", u"123", 1252, OPOS_BC_NIBBLE, std::nullopt},
    {"nibble counts up to the NUL",
     u"12\0"
     u"3"sv,
     1252, OPOS_BC_NIBBLE, "\x12"},
    {"nibble of a non-ASCII character", u"\u20AC1", 1252, OPOS_BC_NIBBLE, "\x01"},
    {"nibble decodes to NUL", u"00", 1252, OPOS_BC_NIBBLE, "\0"s},
    {"decimal", u"027124", 1252, OPOS_BC_DECIMAL, "\x1B\x7C"},
    {"decimal wraps at 8 bits", u"256", 1252, OPOS_BC_DECIMAL, "\x00"s},
    {"decimal 999", u"999", 1252, OPOS_BC_DECIMAL, "\xE7"},
    {"decimal of a wrong count", u"12", 1252, OPOS_BC_DECIMAL, std::nullopt},
    {"decoded bytes are Latin-1 characters", u"233", 437, OPOS_BC_DECIMAL, "\x82"},
    {"decoded bytes on a double-byte page", u"233", 932, OPOS_BC_DECIMAL, "?"},

    {"Arabic by code page", u"\u0627\u0628\u0628\u0627", 1256, OPOS_BC_NONE, "\x8E\x92\x91\x8D"},
    {"Arabic by table number", u"\u0627\u0628\u0628\u0627", 43, OPOS_BC_NONE, "\x8E\x92\x91\x8D"},
    {"Arabic keeps the line feed last", u"\u0628\u064A\u062A\n", 1256, OPOS_BC_NONE,
     "\x96\xF4\x91\n"},
    {"Arabic keeps a Latin prefix first", u"Total \u0628\u064A\u062A", 43, OPOS_BC_NONE,
     "Total \x96\xF4\x91"},
    {"Arabic path after binary conversion", u"41>9", 1256, OPOS_BC_NIBBLE, "A?"},
};

TEST(ConvertPrintText, Cases) {
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(c.text, c.characterSet, c.binaryConversion), c.bytes);
    }
}

// Binary conversion reads each character through the ANSI code page: a Cyrillic letter is a
// byte with its own low bits in 1251 and the default character "?" (3F) in 1252.
TEST(ConvertPrintText, BinaryConversionUsesTheAnsiCodePage) {
    // Declared before the key, so it is destroyed after it.
    qlpos::test::TempRegistry registry;
    RefreshCodePageSettings();
    // "?" is 3F and supplies the F; the digit 1 supplies the low half.
    EXPECT_EQ(Convert(u"\u04171", 1252, OPOS_BC_NIBBLE), "\xF1");
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(u"ACP", u"1251"), ERROR_SUCCESS);
    // Called after ACP is written and before the next conversion, which is expected to use 1251.
    RefreshCodePageSettings();
    EXPECT_EQ(Convert(u"\u04171", 1252, OPOS_BC_NIBBLE), "\x71");  // 0417 is C7 in 1251
    key.Close();
    RefreshCodePageSettings();
}

}  // namespace
