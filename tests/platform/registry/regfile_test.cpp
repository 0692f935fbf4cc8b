// The .reg format: the text export writes, round trips through an empty store, the encodings
// import reads, deletions, and malformed files that name their line and change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/regfile.h"
#include "platform/registry/regfile_parse.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/helpers.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// Checks writer, exporter, parser and importer against exact text and exact bytes. The plain TEST
// cases call the formatting and parsing functions directly, while the RegFile cases each get their
// own temporary store, fill it with WriteValue, and go through Export and Import. Round trips take
// text out of one store, declare a second TempRegistry and import into that, so the export has to
// come before the second store is declared. Failed imports are judged by exporting the whole
// machine root before and after and comparing the two texts.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// A failed export is recorded but does not stop the calling test, which goes on with whatever text
// holds. Tests that expect a refusal therefore call RegExportText themselves.
std::string Export(HKEY root, LPCWSTR subKey) {
    std::string text;
    EXPECT_EQ(RegExportText(root, subKey, &text), ERROR_SUCCESS);
    return text;
}

// Returns the result code without checking it, so the same helper serves imports that must succeed
// and imports that must fail. Leave error out where the line and message do not matter.
LONG Import(const std::string& text, RegImportError* error = nullptr) {
    return RegImportText(text, error);
}

// Takes ints because a braced list of BYTE would need a cast for values that are not constants.
// Each one keeps its low eight bits only, so stay within 0 to 255.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> bytes;
    for (const int value : values)
        bytes.push_back(static_cast<BYTE>(value));
    return bytes;
}

// --- writing values --------------------------------------------------------------------------

TEST(RegFormatValue, ChoosesTheFormRegeditUses) {
    // "ab" with its terminator is three UTF-16 units, six bytes. Dropping the last byte leaves 61
    // 00 62 00 00, which ends in half a unit and cannot be written as quoted text.
    auto oddText = Utf16Bytes(u"ab");
    oddText.pop_back();
    struct Case {
        // Printed when a row fails, since the rows share most of their names and types.
        const char* what;
        const WCHAR* name;
        DWORD type;
        std::vector<BYTE> data;
        const char* expected;
    };
    // REG_SZ is written in quotes only if nothing would be lost: whole units, exactly one
    // terminator and that at the end, paired surrogates, no line break. Otherwise its raw bytes
    // follow as hex(1). A dword needs exactly four bytes, so 42 gives dword:0000002a but three
    // bytes give hex(4). Plain hex: is kept for REG_BINARY, and other types put their number in
    // hex in the brackets, so REG_QWORD, 11, becomes hex(b). Strings with a NUL inside are built
    // with an explicit length, as a bare literal would end at the NUL.
    const Case cases[] = {
        {"text", u"v", REG_SZ, Utf16Bytes(u"abc"), R"("v"="abc")"},
        {"default value", u"", REG_SZ, Utf16Bytes(u"x"), R"(@="x")"},
        {"escapes", u"a\"b\\c", REG_SZ, Utf16Bytes(u"C:\\\"q\""), R"("a\"b\\c"="C:\\\"q\"")"},
        {"non-ASCII", u"Größe", REG_SZ, Utf16Bytes(u"Ärger €"), "\"Größe\"=\"Ärger €\""},
        {"tab stays text", u"v", REG_SZ, Utf16Bytes(u"a\tb"), "\"v\"=\"a\tb\""},
        {"odd byte count", u"v", REG_SZ, oddText, "\"v\"=hex(1):61,00,62,00,00"},
        {"no terminator", u"v", REG_SZ, Utf16Bytes(u"a", false), "\"v\"=hex(1):61,00"},
        {"embedded NUL", u"v", REG_SZ, Utf16Bytes(WString(u"a\0b", 3)),
         "\"v\"=hex(1):61,00,00,00,62,00,00,00"},
        {"two terminators", u"v", REG_SZ, Utf16Bytes(WString(u"a\0", 2)),
         "\"v\"=hex(1):61,00,00,00,00,00"},
        {"unpaired surrogate", u"v", REG_SZ, Utf16Bytes(WString(1, u'\xD800')),
         "\"v\"=hex(1):00,d8,00,00"},
        {"line break", u"v", REG_SZ, Utf16Bytes(u"a\nb"), "\"v\"=hex(1):61,00,0a,00,62,00,00,00"},
        {"empty text", u"v", REG_SZ, {}, "\"v\"=hex(1):"},
        {"dword", u"v", REG_DWORD, DwordBytes(42), "\"v\"=dword:0000002a"},
        {"dword high", u"v", REG_DWORD, DwordBytes(0xFFFFFFFF), "\"v\"=dword:ffffffff"},
        {"short dword", u"v", REG_DWORD, Bytes({1, 2, 3}), "\"v\"=hex(4):01,02,03"},
        {"binary", u"v", REG_BINARY, Bytes({0xDE, 0xAD}), "\"v\"=hex:de,ad"},
        {"empty binary", u"v", REG_BINARY, {}, "\"v\"=hex:"},
        {"expand", u"v", REG_EXPAND_SZ, Utf16Bytes(u"%A%"), "\"v\"=hex(2):25,00,41,00,25,00,00,00"},
        {"qword", u"v", REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0}),
         "\"v\"=hex(b):01,00,00,00,00,00,00,00"},
        {"none", u"v", REG_NONE, Bytes({7}), "\"v\"=hex(0):07"},
        {"large type", u"v", 0x12345678, Bytes({7}), "\"v\"=hex(12345678):07"},
    };
    for (const Case& c : cases) {
        std::string text;
        // A refusal ends the test here, because text would have nothing useful to compare. A wrong
        // text below only marks its row, and the remaining rows still run.
        ASSERT_TRUE(RegFormatValue(c.name, c.type, c.data.data(), c.data.size(), &text)) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST(RegFormatValue, WrapsLongHexLikeRegedit) {
    // One repeated byte makes counting easy: "ab" occurs in neither the name Blob nor the hex:
    // prefix, so each hit in the output is one data byte.
    const std::vector<BYTE> data(100, 0xAB);
    std::string text;
    ASSERT_TRUE(RegFormatValue(u"Blob", REG_BINARY, data.data(), data.size(), &text));
    // The 14 characters are six for the quoted name, one for the equals sign, four for hex: and
    // three for the first byte with its comma. The list starts on the name's own line.
    EXPECT_EQ(text.substr(0, 14), "\"Blob\"=hex:ab,");
    size_t lines = 0, bytes = 0;
    // Walks the text line by line. The last line has no line break, so end becomes text.size() and
    // the step of two beyond it ends the loop.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // The line was cut before its CR LF, so the limit of 80 counts the comma and backslash of
        // a continued line but not the line break.
        EXPECT_LE(line.size(), 80u) << line;
        if (end != text.size()) {
            EXPECT_EQ(line.substr(line.size() - 2), ",\\") << "a continued line ends in ,\\";
        }
        if (lines > 0) {
            EXPECT_EQ(line.substr(0, 2), "  ") << "continuations are indented";
        }
        // Steps by two so that the search resumes after the pair just counted. Summed over the
        // lines this must reach 100, which shows that no byte is dropped, doubled or split at a
        // wrap.
        for (size_t at = line.find("ab"); at != std::string::npos; at = line.find("ab", at + 2))
            ++bytes;
        ++lines;
        start = end + 2;
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(bytes, data.size());
}

// Data with a line break can fall back to hex(1), as the table above shows, but a name has no such
// second form. The formatter returns false for CR as well as LF, even though the data itself is
// fine.
TEST(RegFormatValue, RefusesNamesWithLineBreaks) {
    std::string text;
    const BYTE data[4] = {};
    EXPECT_FALSE(RegFormatValue(u"a\nb", REG_DWORD, data, 4, &text));
    EXPECT_FALSE(RegFormatValue(u"a\rb", REG_DWORD, data, 4, &text));
}

// --- export -------------------------------------------------------------------------------------

class RegFile : public ::testing::Test {
  protected:
    // Googletest builds a new fixture object for each test, so this member gives every RegFile
    // test its own store, alive until the test ends.
    TempRegistry m_registry;
};

// The values are written out of order on purpose of the comparison: the expected text has the
// default value first, then names sorted, so Odd precedes Port. A key's values come before its
// subkeys, and a blank line closes each key. The path is asked for in lower case, yet the key
// lines carry the spelling used when the keys were created.
TEST_F(RegFile, ExportWritesRegeditText) {
    const LPCWSTR printer = u"SOFTWARE\\Test\\Printer";
    auto odd = Utf16Bytes(u"ab");
    odd.pop_back();
    WriteValue(HKEY_LOCAL_MACHINE, printer, u"", REG_SZ, Utf16Bytes(u"QLPOSPrinter.ServiceObject"));
    WriteValue(HKEY_LOCAL_MACHINE, printer, u"Port", REG_SZ, Utf16Bytes(u"COM1"));
    WriteValue(HKEY_LOCAL_MACHINE, printer, u"Timeout", REG_DWORD, DwordBytes(42));
    WriteValue(HKEY_LOCAL_MACHINE, printer, u"Odd", REG_SZ, odd);
    WriteValue(HKEY_LOCAL_MACHINE, printer, u"Say \"hi\" in C:\\", REG_SZ,
               Utf16Bytes(u"a \"b\" \\c"));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\Printer\\Sub", u"Bin", REG_BINARY,
               Bytes({1, 2}));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\Printer\\Sub\\Empty", u"x", REG_BINARY, {});

    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, u"software\\test\\printer"),
              std::string(kHeader) +
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Printer]\r\n"
                  "@=\"QLPOSPrinter.ServiceObject\"\r\n"
                  "\"Odd\"=hex(1):61,00,62,00,00\r\n"
                  "\"Port\"=\"COM1\"\r\n"
                  "\"Say \\\"hi\\\" in C:\\\\\"=\"a \\\"b\\\" \\\\c\"\r\n"
                  "\"Timeout\"=dword:0000002a\r\n"
                  "\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Printer\\Sub]\r\n"
                  "\"Bin\"=hex:01,02\r\n"
                  "\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Printer\\Sub\\Empty]\r\n"
                  "\"x\"=hex:\r\n"
                  "\r\n");
}

// Only the CLSID key is written, so Prog.Id exists merely as its parent and still gets a key line
// with no values under it.
TEST_F(RegFile, ExportNamesClassesKeysAfterTheRootAsked) {
    WriteValue(HKEY_CLASSES_ROOT, u"Prog.Id\\CLSID", u"", REG_SZ, Utf16Bytes(u"{x}"));
    EXPECT_EQ(Export(HKEY_CLASSES_ROOT, u"prog.id"),
              std::string(kHeader) +
                  "[HKEY_CLASSES_ROOT\\Prog.Id]\r\n\r\n"
                  "[HKEY_CLASSES_ROOT\\Prog.Id\\CLSID]\r\n@=\"{x}\"\r\n\r\n");
    // The same key reached through the machine root. The key line follows the root passed in, so
    // one stored key has two valid spellings in exported text.
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Prog.Id\\CLSID"),
              std::string(kHeader) +
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Prog.Id\\CLSID]\r\n@=\"{x}\"\r\n\r\n");
}

// The text starts out non-empty and is compared once at the end, so the check covers all three
// refusals: the output string is written on success only.
TEST_F(RegFile, ExportRefusals) {
    std::string text = "unchanged";
    EXPECT_EQ(RegExportText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", &text), ERROR_FILE_NOT_FOUND);
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Odd"), ERROR_SUCCESS);
    // An open key is refused even though it exists, because a key line has to begin with the name
    // of a root.
    EXPECT_EQ(RegExportText(key.Get(), u"", &text), ERROR_INVALID_PARAMETER) << "roots only";
    CRegKey broken;
    // The store accepts a key name with a line break, but a key line cannot hold one. Exporting
    // the parent then fails as a whole instead of leaving that subkey out.
    ASSERT_EQ(broken.Create(key.Get(), u"line\nbreak"), ERROR_SUCCESS);
    EXPECT_EQ(RegExportText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Odd", &text), ERROR_INVALID_DATA);
    EXPECT_EQ(text, "unchanged");
}

// --- round trips ------------------------------------------------------------------------------

struct StoredValue {
    // Path below HKEY_LOCAL_MACHINE. Both pointers refer to string literals, so copies of a
    // StoredValue stay valid for as long as the program runs.
    const WCHAR* key;
    // An empty name means the key's default value, which the file writes as a bare @.
    const WCHAR* name;
    DWORD type;
    std::vector<BYTE> data;
};

// Builds a new list on each call, so the values written and the values compared later come from
// the same source without sharing any state.
std::vector<StoredValue> Samples() {
    auto odd = Utf16Bytes(u"COM1");
    odd.pop_back();
    // Each row strains one part of the syntax. A value really named @ must come back apart from
    // the default value, which it does because it is written in quotes. The key Bracket] gives a
    // line ending in two brackets, so only the last may close it, and the dash of -dash must not
    // read as a deletion, since it does not directly follow the opening bracket. Explicit lengths
    // keep embedded NULs: Multi holds a, NUL, b, NUL and then the terminator, ten bytes.
    return {
        {u"SOFTWARE\\Trip", u"", REG_SZ, Utf16Bytes(u"QLPOSPrinter.ServiceObject")},
        {u"SOFTWARE\\Trip", u"Quote\"And\\Backslash", REG_SZ, Utf16Bytes(u"\"C:\\Q\\\"")},
        {u"SOFTWARE\\Trip", u"@", REG_SZ, Utf16Bytes(u"not the default")},
        {u"SOFTWARE\\Trip", u"  spaced  ", REG_SZ, Utf16Bytes(u"  text  ")},
        {u"SOFTWARE\\Trip", u"Größe", REG_SZ, Utf16Bytes(u"Ärger 😀")},
        {u"SOFTWARE\\Trip", u"Odd", REG_SZ, odd},
        {u"SOFTWARE\\Trip", u"NoTerminator", REG_SZ, Utf16Bytes(u"abc", false)},
        {u"SOFTWARE\\Trip", u"Embedded", REG_SZ, Utf16Bytes(WString(u"a\0b", 3))},
        {u"SOFTWARE\\Trip", u"Surrogate", REG_SZ, Utf16Bytes(WString(u"x\xDC00", 2))},
        {u"SOFTWARE\\Trip", u"Lines", REG_SZ, Utf16Bytes(u"one\r\ntwo")},
        {u"SOFTWARE\\Trip", u"Empty", REG_SZ, {}},
        {u"SOFTWARE\\Trip", u"Dword", REG_DWORD, DwordBytes(0x8000002A)},
        {u"SOFTWARE\\Trip", u"ShortDword", REG_DWORD, Bytes({9})},
        {u"SOFTWARE\\Trip", u"Long", REG_BINARY, std::vector<BYTE>(300, 0x7F)},
        {u"SOFTWARE\\Trip", u"Multi", REG_MULTI_SZ, Utf16Bytes(WString(u"a\0b\0", 4))},
        {u"SOFTWARE\\Trip", u"Qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {u"SOFTWARE\\Trip", u"Strange", 0xFFFFFFFF, Bytes({0})},
        {u"SOFTWARE\\Trip\\Sub [1]", u"v", REG_DWORD, DwordBytes(1)},
        {u"SOFTWARE\\Trip\\Sub [1]\\-dash\\Ünïcödé", u"", REG_SZ, Utf16Bytes(u"deep")},
        {u"SOFTWARE\\Trip\\Bracket]", u"v", REG_DWORD, DwordBytes(2)},
    };
}

TEST_F(RegFile, RoundTripsThroughAnEmptyStore) {
    for (const StoredValue& v : Samples())
        WriteValue(HKEY_LOCAL_MACHINE, v.key, v.name, v.type, v.data);
    // A key without values is carried by its key line alone, so it would vanish if export skipped
    // empty keys or import created keys only on their first value.
    CRegKey emptyKey;
    ASSERT_EQ(emptyKey.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Trip\\No Values"), ERROR_SUCCESS);
    const std::string first = Export(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Trip");

    // Declared after the export above, so that the import below starts from a store without the
    // samples. Moving it up would make the export read the empty store.
    TempRegistry fresh;
    RegImportError error;
    ASSERT_EQ(Import(first, &error), ERROR_SUCCESS) << error.line << ": " << error.message;
    // Equal text is not enough alone: a detail lost by export would be missing from both texts.
    // The loop below therefore compares type and raw bytes with the samples themselves.
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Trip"), first);
    for (const StoredValue& v : Samples()) {
        const RawValue read = ReadValue(HKEY_LOCAL_MACHINE, v.key, v.name);
        EXPECT_EQ(read.rc, ERROR_SUCCESS) << WideToUtf8(v.name);
        EXPECT_EQ(read.type, v.type) << WideToUtf8(v.name);
        EXPECT_EQ(read.data, v.data) << WideToUtf8(v.name);
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Trip\\No Values"));
}

// The classes root lies inside the machine root, under SOFTWARE\Classes, so Prog.Id appears in
// both exports. Importing one after the other writes it twice, and the second import must leave
// the result unchanged.
TEST_F(RegFile, WholeMachineRoundTripsIncludingClasses) {
    for (const StoredValue& v : Samples())
        WriteValue(HKEY_LOCAL_MACHINE, v.key, v.name, v.type, v.data);
    WriteValue(HKEY_CLASSES_ROOT, u"Prog.Id", u"", REG_SZ, Utf16Bytes(u"Prog.Id"));
    // A null subkey exports the whole root.
    const std::string machine = Export(HKEY_LOCAL_MACHINE, nullptr);
    const std::string classes = Export(HKEY_CLASSES_ROOT, nullptr);

    TempRegistry fresh;
    ASSERT_EQ(Import(classes), ERROR_SUCCESS);
    ASSERT_EQ(Import(machine), ERROR_SUCCESS);
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, nullptr), machine);
    EXPECT_EQ(Export(HKEY_CLASSES_ROOT, nullptr), classes);
}

// --- import -----------------------------------------------------------------------------------

std::string Utf16LeWithBom(const std::string& utf8) {
    // The byte order mark FF FE, then each unit low byte first. A character outside the basic
    // plane, such as the emoji in the import test, is two units and so becomes four bytes.
    std::string bytes = "\xFF\xFE";
    for (const WCHAR c : Utf8ToWide(utf8)) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Every file spells the same two values, so one pair of checks serves them all. The number is
// written as 2a in some and 0000002A in the last, both 42, which shows that leading zeros and
// letter case do not matter.
TEST_F(RegFile, ImportReadsEveryEncoding) {
    const std::string body =
        "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Enc]\r\n\"Name\"=\"Ärger 😀\"\r\n\"N\"=dword:2a\r\n";
    const std::string v5 = std::string("Windows Registry Editor Version 5.00\r\n") + body;
    std::string unixLines = v5;
    // Removes one CR per pass until none is left, which turns each CR LF into a bare LF.
    for (size_t at; (at = unixLines.find('\r')) != std::string::npos;)
        unixLines.erase(at, 1);
    const std::pair<const char*, std::string> files[] = {
        {"UTF-8", v5},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + v5},
        {"UTF-8 with LF line ends", unixLines},
        {"UTF-16LE with BOM", Utf16LeWithBom(v5)},
        {"REGEDIT4", "REGEDIT4\r\n" + body},
        {"indented and spaced",
         "Windows Registry Editor Version 5.00  \n  [HKLM\\SOFTWARE\\Enc]\n"
         "\t\"Name\" = \"Ärger 😀\"  \n \"N\"= DWORD:0000002A\n"},
    };
    for (const auto& [what, file] : files) {
        // Clears what the previous file imported, so a file that sets nothing cannot pass on old
        // values. On the first pass there is no such key, and the result is ignored.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Enc");
        RegImportError error;
        ASSERT_EQ(Import(file, &error), ERROR_SUCCESS) << what << ": " << error.message;
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Enc", u"Name").data,
                  Utf16Bytes(u"Ärger 😀"))
            << what;
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Enc", u"N").data, DwordBytes(42))
            << what;
    }
}

// Under the REGEDIT4 header the bytes of a string type are text of one byte per character and get
// widened: the seven bytes of hex(2) are stored as fourteen. Plain hex: is binary and keeps its
// two bytes as they are.
TEST_F(RegFile, Regedit4StringTypesInHexAreEightBitText) {
    ASSERT_EQ(Import("REGEDIT4\r\n\r\n[HKLM\\SOFTWARE\\Old]\r\n"
                     "\"Path\"=hex(2):25,50,41,54,48,25,00\r\n\"Raw\"=hex:25,00\r\n"),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old", u"Path").data, Utf16Bytes(u"%PATH%"));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old", u"Raw").data, Bytes({0x25, 0}));
}

TEST_F(RegFile, ImportJoinsContinuedHexLines) {
    // The second continued line ends in a backslash, so the list still expects bytes when the
    // blank line arrives. The whole file is refused, not just this value.
    ASSERT_EQ(Import(std::string(kHeader) + "[HKLM\\SOFTWARE\\Hex]\r\n"
                                            "\"Bin\"=hex:01,02,\\\r\n"
                                            "  03,04,\\\r\n"
                                            "\r\n"
                                            "\"Spaced\"=hex(7): 61 ,00, 0 ,00\r\n"),
              ERROR_BAD_FORMAT)
        << "a blank line cannot continue a list";
    // The same list with its last byte in place: three lines join into five bytes. The Spaced
    // value shows that blanks around a byte and a single digit are accepted, so " 0 " reads as 00.
    ASSERT_EQ(Import(std::string(kHeader) + "[HKLM\\SOFTWARE\\Hex]\r\n"
                                            "\"Bin\"=hex:01,02,\\\r\n"
                                            "  03,04,\\\r\n"
                                            "  05\r\n"
                                            "\"Spaced\"=hex(7): 61 ,00, 0 ,00\r\n"),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Hex", u"Bin").data, Bytes({1, 2, 3, 4, 5}));
    const RawValue spaced = ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Hex", u"Spaced");
    EXPECT_EQ(spaced.type, REG_MULTI_SZ);
    EXPECT_EQ(spaced.data, Bytes({0x61, 0, 0, 0}));
}

// Deleting matches names without regard to case, so TREE removes Tree together with Deep below it.
// Deleting a key or value that does not exist counts as success, which lets the same file be
// imported again.
TEST_F(RegFile, ImportDeletesKeysAndValues) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del\\Tree\\Deep", u"v", REG_DWORD, DwordBytes(1));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del", u"Gone", REG_DWORD, DwordBytes(1));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del", u"", REG_SZ, Utf16Bytes(u"default"));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del", u"Kept", REG_DWORD, DwordBytes(1));
    RegImportError error;
    ASSERT_EQ(Import(std::string(kHeader) + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\del\\TREE]\r\n"
                                            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Never\\Was]\r\n"
                                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Del]\r\n"
                                            "\"gone\"=-\r\n"
                                            "\"Missing\"=-\r\n"
                                            "@=-\r\n",
                     &error),
              ERROR_SUCCESS)
        << error.message;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del\\Tree"));
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del"), ERROR_SUCCESS);
    // Comparing the full list of names shows at once that gone and the default value went and that
    // Kept stayed.
    EXPECT_EQ(key.ValueNames(), std::vector<WString>{u"Kept"});
}

// Lookup ignores case, and a key or value that already exists keeps its stored spelling: MERGE
// finds Merge, and VALUE sets Value to 2 instead of adding a second one. A new key takes the
// spelling in the file.
TEST_F(RegFile, ImportIntoExistingKeysKeepsTheirNames) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Merge", u"Value", REG_DWORD, DwordBytes(1));
    ASSERT_EQ(Import(std::string(kHeader) + "[hklm\\software\\MERGE\\New]\r\n"
                                            "[HKCR\\.qlp]\r\n@=\"x\"\r\n"
                                            "[hklm\\software\\MERGE]\r\n\"VALUE\"=dword:2\r\n"),
              ERROR_SUCCESS);
    CRegKey software;
    ASSERT_EQ(software.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE"), ERROR_SUCCESS);
    // Classes is here because the .qlp key imported under HKEY_CLASSES_ROOT is stored below
    // SOFTWARE\Classes. A second entry spelled MERGE would make this fail.
    EXPECT_EQ(software.SubKeyNames(), (std::vector<WString>{u"Classes", u"Merge"}));
    CRegKey merge;
    ASSERT_EQ(merge.Open(software.Get(), u"Merge"), ERROR_SUCCESS);
    EXPECT_EQ(merge.ValueNames(), std::vector<WString>{u"Value"});
    EXPECT_EQ(merge.SubKeyNames(), std::vector<WString>{u"New"});
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Merge", u"value").data, DwordBytes(2));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.QLP"));
}

TEST_F(RegFile, MalformedFilesNameTheLineAndChangeNothing) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Existing", u"v", REG_DWORD, DwordBytes(1));
    const std::string before = Export(HKEY_LOCAL_MACHINE, nullptr);
    // Six good lines that would change the store, then the fault on line 7.
    const std::string good = std::string(kHeader) +
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"
                             "\"Set\"=\"yes\"\r\n"
                             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Existing]\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New2]\r\n";
    struct Case {
        std::string file;
        int line;
    };
    // Continued lists report the line holding the bad byte, not the one where the value starts,
    // hence 8 and 9. Blank and comment lines count too: with a key on 7, a value on 8, a blank on
    // 9 and a comment on 10, the fault is on 11. A value after a deleted key is refused, since
    // that line opens no key to write to.
    const Case cases[] = {
        {good + "\"v\"=\"unterminated\r\n", 7},
        {good + "\"v\"=\"bad \\n escape\"\r\n", 7},
        {good + "\"v\"=\"x\" trailing\r\n", 7},
        {good + "\"v\"=dword:123456789\r\n", 7},
        {good + "\"v\"=dword:\r\n", 7},
        {good + "\"v\"=dword:xyz\r\n", 7},
        {good + "\"v\"=hex:01,zz\r\n", 7},
        {good + "\"v\"=hex:01,,02\r\n", 7},
        {good + "\"v\"=hex:01,\r\n", 7},
        {good + "\"v\"=hex:100\r\n", 7},
        {good + "\"v\"=hex(zz):01\r\n", 7},
        {good + "\"v\"=hex(1)01\r\n", 7},
        {good + "\"v\"=hex(1:01\r\n", 7},
        {good + "\"v\"=qword:1\r\n", 7},
        {good + "\"v\"=\r\n", 7},
        {good + "\"v\"\r\n", 7},
        {good + "\"unterminated=1\r\n", 7},
        {good + "\"a\\b\"=dword:1\r\n", 7},
        {good + "junk\r\n", 7},
        {good + "[HKEY_CURRENT_USER\\X]\r\n", 7},
        {good + "[HKEY_LOCAL_MACHINE\\a\\\\b]\r\n", 7},
        {good + "[HKEY_LOCAL_MACHINE\\a\\]\r\n", 7},
        {good + "[HKEY_LOCAL_MACHINE\\x\r\n", 7},
        {good + "[HKEY_LOCAL_MACHINE\\x] ; comment\r\n", 7},
        {good + "[-HKEY_LOCAL_MACHINE]\r\n", 7},
        {good + "[HKLM\\" + std::string(256, 'k') + "]\r\n", 7},
        // A lone CR inside a name: a store holding it could never be exported again.
        {good + "[HKEY_LOCAL_MACHINE\\SOF\rTWARE]\r\n", 7},
        {good + "\"a\rb\"=dword:1\r\n", 7},
        {good + "\"v\"=\"\xC3\x28\"\r\n", 7},
        {good + std::string("\"v\"=\"a\0b\"\r\n", 11), 7},
        {good + "\"v\"=hex:01,02,\\\r\n  03,zz\r\n", 8},
        {good + "\"v\"=hex:01,02,\\\r\n  03,\\\r\n  zz\r\n", 9},
        {good + "\"v\"=hex:01,\\", 7},
        {good + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n\"v\"=dword:1\r\n", 8},
        {good + "[HKLM\\SOFTWARE\\X]\r\n\"ok\"=dword:1\r\n\r\n; fine\r\n\"v\"=dword:\r\n", 11},
        {"REGEDIT5\r\n\r\n[HKLM\\SOFTWARE\\New]\r\n", 1},
        {"", 1},
        {std::string(kHeader) + "\"v\"=dword:1\r\n", 3},
        {"\xFE\xFF", 1},
        {Utf16LeWithBom(good + "\"v\"=dword:x\r\n"), 7},
        {Utf16LeWithBom(good) + "x", 0},
        {"REGEDIT4\r\n[HKLM\\SOFTWARE\\New]\r\n\"v\"=hex(1):c3,28\r\n", 3},
    };
    for (const Case& c : cases) {
        RegImportError error;
        EXPECT_EQ(Import(c.file, &error), ERROR_BAD_FORMAT) << c.file;
        EXPECT_EQ(error.line, c.line) << c.file;
        EXPECT_FALSE(error.message.empty()) << c.file;
        // Compared after each file, not once at the end, so that a change is blamed on the file
        // that made it.
        EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, nullptr), before) << c.file;
    }
}

// "[ROOT\\first\\k\\k...]": a key line levels names below root.
std::string DeepKeyLine(const std::string& root, const std::string& first, size_t levels) {
    // The first name is already level 1, so the loop starts at 1 and adds levels - 1 more. With
    // levels 3 the line is [ROOT\first\k\k].
    std::string line = "[" + root + "\\" + first;
    for (size_t i = 1; i < levels; ++i)
        line += "\\k";
    return line + "]\r\n";
}

// The depth is counted from the machine root, whichever root the file names. Keys under the
// classes root start two levels down, so 511 levels there make 513 and are refused, while 510 make
// exactly 512 and pass.
TEST_F(RegFile, ImportTakesKeysDownTo512LevelsAndRefusesDeeperOnesNamingTheLine) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Existing", u"v", REG_DWORD, DwordBytes(1));
    const std::string before = Export(HKEY_LOCAL_MACHINE, nullptr);
    // Two lines that would change the store, then the deep key on line 5.
    const std::string good = std::string(kHeader) +
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"
                             "\"Set\"=\"yes\"\r\n";
    const std::string refused[] = {
        DeepKeyLine("HKEY_LOCAL_MACHINE", "at513", 513),
        DeepKeyLine("HKCR", "at513", 511),  // the classes root lies two levels down
        DeepKeyLine("HKLM", "far", 20000),
    };
    for (const std::string& line : refused) {
        // Cut to 40 characters because the deepest line runs to about 40,000.
        SCOPED_TRACE(line.substr(0, 40));
        RegImportError error;
        EXPECT_EQ(Import(good + line + "\"v\"=dword:1\r\n", &error), ERROR_BAD_FORMAT);
        EXPECT_EQ(error.line, 5);
        // Bad files share one error code, so the message is what proves that the depth was the
        // reason and not some other fault in the line.
        EXPECT_NE(error.message.find("deeper than 512 levels"), std::string::npos) << error.message;
        EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, nullptr), before);
    }
    RegImportError error;
    ASSERT_EQ(Import(good + DeepKeyLine("HKLM", "at512", 512) +
                         DeepKeyLine("HKEY_CLASSES_ROOT", "at512", 510) + "\"v\"=dword:1\r\n",
                     &error),
              ERROR_SUCCESS)
        << error.message;
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", u"Set").data, Utf16Bytes(u"yes"));
    // Rebuilds the 510-level path that DeepKeyLine wrote. The value v follows that key line in the
    // file, so it belongs to this key and not to the 512-level one before it.
    WString classes = u"at512";
    for (int i = 1; i < 510; ++i)
        classes += u"\\k";
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, classes.c_str(), u"v").data, DwordBytes(1));
}

TEST(RegParseFile, ListsTheChangesInFileOrder) {
    std::vector<RegFileEntry> entries;
    RegImportError error;
    ASSERT_TRUE(RegParseFile(std::string(kHeader) + "; comment\r\n"
                                                    "[-HKCR\\Old]\r\n"
                                                    "[HKEY_CLASSES_ROOT\\New\\Key]\r\n"
                                                    "@=\"p\"\r\n"
                                                    "\"gone\"=-\r\n",
                             &entries, &error));
    // Must be an ASSERT: the checks below index up to entries[3] and would read past the end of a
    // shorter list.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].action, RegFileAction::DeleteKey);
    EXPECT_EQ(entries[0].root, HKEY_CLASSES_ROOT);
    EXPECT_EQ(entries[0].subKey, u"Old");
    EXPECT_EQ(entries[0].line, 4);
    EXPECT_EQ(entries[1].action, RegFileAction::CreateKey);
    EXPECT_EQ(entries[1].subKey, u"New\\Key");
    EXPECT_EQ(entries[2].action, RegFileAction::SetValue);
    EXPECT_EQ(entries[2].valueName, u"");
    EXPECT_EQ(entries[2].type, REG_SZ);
    EXPECT_EQ(entries[2].data, Utf16Bytes(u"p"));
    EXPECT_EQ(entries[2].line, 6);
    EXPECT_EQ(entries[3].action, RegFileAction::DeleteValue);
    EXPECT_EQ(entries[3].valueName, u"gone");
    // A value entry repeats the path of the key line above it, so it can be applied without
    // looking back at earlier entries.
    EXPECT_EQ(entries[3].subKey, u"New\\Key");
}

// Root names match in any letter case, and both forms give the same root handle. A root on its own
// is valid and leaves the subkey empty.
TEST(RegParseKeyPath, KnowsBothRootsInLongAndShortForm) {
    struct Case {
        const WCHAR* path;
        HKEY root;
        const WCHAR* subKey;
    };
    const Case cases[] = {
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", HKEY_LOCAL_MACHINE, u"SOFTWARE\\X"},
        {u"hklm\\a", HKEY_LOCAL_MACHINE, u"a"},
        {u"HKLM", HKEY_LOCAL_MACHINE, u""},
        {u"HKEY_CLASSES_ROOT\\CLSID", HKEY_CLASSES_ROOT, u"CLSID"},
        {u"Hkcr\\.txt", HKEY_CLASSES_ROOT, u".txt"},
    };
    for (const Case& c : cases) {
        HKEY root = nullptr;
        WString subKey;
        ASSERT_TRUE(RegParseKeyPath(c.path, &root, &subKey)) << WideToUtf8(c.path);
        EXPECT_EQ(root, c.root);
        EXPECT_EQ(subKey, c.subKey);
    }
    HKEY root = nullptr;
    WString subKey;
    // The root name has to fill the whole first part of the path: HKLMX only begins with a known
    // name, and a leading backslash makes that first part empty.
    for (const WCHAR* bad : {u"HKEY_CURRENT_USER\\X", u"HKLMX\\a", u"", u"\\HKLM"})
        EXPECT_FALSE(RegParseKeyPath(bad, &root, &subKey)) << WideToUtf8(bad);
}

}  // namespace
}  // namespace qlpos::test
