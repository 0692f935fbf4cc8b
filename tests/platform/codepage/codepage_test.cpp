/*
 * Checks the conversions between UTF-16 and the code pages in both directions: the bytes
 * themselves, replacement characters, sizes, error codes and the choice of default pages. Most
 * content checks go through ToBytes and ToWide, which ask for the size and then convert, while
 * tests of failures and exact counts call the API directly. One table of expected text and bytes
 * serves both the page-by-page test and the threaded one. The tests of the default pages write
 * registry values and must refresh the settings after each write, before they convert.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/fixtures.h"

namespace {

// Calls the API twice, first without a buffer to learn the size, then with one of exactly that
// size. usedDefault goes only to the second call, so it keeps the caller's value when the first
// returns 0. Empty text and a failed call both give an empty string.
std::string ToBytes(UINT codePage, WStringView text, BOOL* usedDefault = nullptr) {
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) {
        const int written =
            WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                bytes.data(), size, nullptr, usedDefault);
        EXPECT_EQ(written, size);
    }
    return bytes;
}

// The counterpart of ToBytes. The same flags go to both calls, so that counting and converting
// treat undefined bytes alike; otherwise the sizes could differ.
WString ToWide(UINT codePage, std::string_view bytes, DWORD flags = 0) {
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    WString text(static_cast<std::size_t>(size), u'\0');
    if (size > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                      text.data(), size),
                  size);
    }
    return text;
}

// One text and its encoding in one page. Both end at the first NUL, so a case cannot contain that
// character. Lengths may differ: the 932 case has five characters but eight bytes, two for each of
// the three kanji and one for each of the two half-width katakana.
struct CodePageCase {
    UINT codePage;
    const char16_t* text;
    const char* bytes;
};

// Produced with Debian's Python 3 codecs (cpNNN, gbk for 936, iso8859_15 for 28605, gb18030
// for 54936), an implementation independent of ICU: bytes from across each single-byte table
// decoded to their characters, and a few words of each double-byte table encoded.
const CodePageCase kCodePageCases[] = {
    {437, u"\u00C7\u00A2\u2561\u255F\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {720, u"\u0624\u2561\u255F\u0637\u25A0", "\x9B\xB5\xC7\xE1\xFE"},
    {737, u"\u0391\u03B4\u2561\u255F\u03AC", "\x80\x9B\xB5\xC7\xE1"},
    {775, u"\u0106\u00F8\u0104\u016A\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {850, u"\u00C7\u00F8\u00C1\u00C3\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {852, u"\u00C7\u0164\u00C1\u0103\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {855, u"\u0452\u040F\u0445\u041A\u0440", "\x80\x9B\xB5\xC7\xE1"},
    {857, u"\u00C7\u00F8\u00C1\u00C3\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {858, u"\u00C7\u00F8\u00C1\u00C3\u00DF\u20AC", "\x80\x9B\xB5\xC7\xE1\xD5"},
    {860, u"\u00C7\u00A2\u2561\u255F\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {862, u"\u05D0\u00A2\u2561\u255F\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {863, u"\u00C7\u00A2\u2561\u255F\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {865, u"\u00C7\u00F8\u2561\u255F\u00DF", "\x80\x9B\xB5\xC7\xE1"},
    {866, u"\u0410\u042B\u2561\u255F\u0441", "\x80\x9B\xB5\xC7\xE1"},
    {874, u"\u20AC\u0E15\u0E27\u0E41\u2026", "\x80\xB5\xC7\xE1\x85"},
    {1250, u"\u20AC\u203A\u00B5\u00C7\u00E1", "\x80\x9B\xB5\xC7\xE1"},
    {1251, u"\u0402\u203A\u00B5\u0417\u0431", "\x80\x9B\xB5\xC7\xE1"},
    {1252, u"\u20AC\u203A\u00B5\u00C7\u00E1", "\x80\x9B\xB5\xC7\xE1"},
    {1253, u"\u20AC\u203A\u00B5\u0397\u03B1", "\x80\x9B\xB5\xC7\xE1"},
    {1254, u"\u20AC\u203A\u00B5\u00C7\u00E1", "\x80\x9B\xB5\xC7\xE1"},
    {1255, u"\u20AC\u203A\u00B5\u05B7\u05D1", "\x80\x9B\xB5\xC7\xE1"},
    {1256, u"\u20AC\u203A\u00B5\u0627\u0644", "\x80\x9B\xB5\xC7\xE1"},
    {1257, u"\u20AC\u203A\u00B5\u0112\u012F", "\x80\x9B\xB5\xC7\xE1"},
    {1258, u"\u20AC\u203A\u00B5\u00C7\u00E1", "\x80\x9B\xB5\xC7\xE1"},
    {932, u"\u65E5\u672C\u8A9E\uFF71\uFF9D", "\x93\xFA\x96\x7B\x8C\xEA\xB1\xDD"},
    {936, u"\u4E2D\u6587\u7B80\u4F53", "\xD6\xD0\xCE\xC4\xBC\xF2\xCC\xE5"},
    {949, u"\uD55C\uAD6D\uC5B4\uB620", "\xC7\xD1\xB1\xB9\xBE\xEE\x8C\x63"},
    {950, u"\u4E2D\u6587\u20AC", "\xA4\xA4\xA4\xE5\xA3\xE1"},
    {28605, u"\u20AC\u0160\u0161\u017D\u017E\u0152\u0153\u0178",
     "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE"},
    {54936, u"\u4E2D\u6587\u20AC\U00020000\u0080",
     "\xD6\xD0\xCE\xC4\xA2\xE3\x95\x32\x82\x36\x81\x30\x81\x30"},
};

// Control characters that printer commands use, including the three that the IBM tables
// rotate (1A, 1C, 7F), and text on both sides of the page's own characters.
constexpr char16_t kAsciiFrame[] = u"A\x1B\x1A\x1C\x7F|";
// The same six values as single bytes, so every page tested must pass them through unchanged.
constexpr char kAsciiFrameBytes[] = "A\x1B\x1A\x1C\x7F|";

TEST(CodePage, EveryCodePageMatchesAnIndependentTable) {
    for (const CodePageCase& c : kCodePageCases) {
        SCOPED_TRACE(c.codePage);
        // The frame after the page's own characters also shows that a multi-byte page returns to
        // single bytes once its last character is complete.
        const WString text = WString(kAsciiFrame) + c.text + kAsciiFrame;
        const std::string bytes = std::string(kAsciiFrameBytes) + c.bytes + kAsciiFrameBytes;
        EXPECT_TRUE(IsValidCodePage(c.codePage));
        // Starts as TRUE, so the check below passes only if the conversion itself cleared it.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(ToBytes(c.codePage, text, &usedDefault), bytes);
        EXPECT_FALSE(usedDefault);
        EXPECT_EQ(ToWide(c.codePage, bytes), text);
    }
}

TEST(CodePage, MissingCharactersBecomeTheDefaultCharacter) {
    // CJK in a single-byte page, Thai in a double-byte one, a lone surrogate anywhere.
    const struct {
        UINT codePage;
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {437, u"a\u4E00b", "a?b"},
        {1252, u"\u0E01\u20AC", "?\x80"},
        {932, u"\u0E01\u65E5", "?\x93\xFA"},
        {1252, u"x\xD800y", "x?y"},
        {1252, u"x\xDC00", "x?"},
        {1252, u"\xD800", "?"},
        {950, u"\xD83D\xDE00!", "?!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Starts as FALSE, the reverse of the test above, so the conversion has to set it.
        BOOL usedDefault = FALSE;
        // In the 950 case the two surrogates form one valid character that the page lacks, so they
        // give one '?' and not two. The unpaired ones in the 1252 cases give one each.
        EXPECT_EQ(ToBytes(c.codePage, c.text, &usedDefault), c.bytes);
        EXPECT_TRUE(usedDefault);
    }
    char out[8] = {};
    // A default character passed by the caller takes the place of '?'. The null last argument
    // shows that the report of its use is optional.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a\u4E00", 2, out, sizeof out, "*", nullptr), 2);
    EXPECT_EQ(std::string(out, 2), "a*");
}

TEST(CodePage, UnknownCodePagesFailWithInvalidParameter) {
    char bytes[8];
    WCHAR wide[8];
    for (UINT codePage : {2u, 42u, 43u, 50u, 1200u, 20127u, 65001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(codePage);
        EXPECT_FALSE(IsValidCodePage(codePage));
        // Cleared before each conversion, so that an error code left by an earlier call cannot
        // satisfy the check.
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, u"abc", 3, bytes, 8, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", 3, wide, 8), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        CPINFO info;
        EXPECT_FALSE(GetCPInfo(codePage, &info));
    }
}

TEST(CodePage, CountsSizesAndTerminators) {
    // -1: up to and including the NUL, which is converted and counted.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u65E5", -1, nullptr, 0, nullptr, nullptr), 4);
    char bytes[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u65E5", -1, bytes, 4, nullptr, nullptr), 4);
    // The length is given because a string built from the literal alone would stop before the NUL.
    EXPECT_EQ(std::string(bytes, 4), std::string("a\x93\xFA\0", 4));
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a\x93\xFA", -1, nullptr, 0), 3);

    // A buffer one short of the need.
    SetLastError(0);
    // The text needs 1 + 2 = 3 bytes and the buffer holds 2. The call must fail and not return the
    // part that fits. The 1252 call below repeats this for a single-byte page.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u65E5", 2, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", 3, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    WCHAR wide[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Lengths and buffers Windows refuses.
    for (int length : {0, -2}) {
        // A length of 0 is an error, not an empty conversion, and -1 is the only negative length
        // with a meaning.
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", length, bytes, 4, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(WideCharToMultiByte(1252, 0, nullptr, 3, bytes, 4, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", 3, nullptr, 4, nullptr, nullptr), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, -1), 0);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(1252, WC_COMPOSITECHECK, u"abc", 3, bytes, 4, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // Unlike the flag above, this one is accepted, and plain letters convert as usual.
    EXPECT_EQ(
        WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, u"abc", 3, bytes, 4, nullptr, nullptr), 3);
}

TEST(CodePage, UndefinedByteSequences) {
    // A lead byte with nothing after it, and a lead byte before a byte that cannot follow it.
    EXPECT_EQ(ToWide(932, "a\x93"), u"a?");
    // Only the last character is compared: the z must survive the bad pair, while what the pair
    // itself turns into is left open.
    EXPECT_EQ(ToWide(932, "\x81\x20z").back(), u'z');
    WCHAR wide[8];
    SetLastError(0);
    // The same bytes as in the first check, but with this flag the whole call fails, though the a
    // before the lone lead byte is valid.
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x93", 2, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS | MB_PRECOMPOSED, "a\x93\xFA", 3, wide, 8),
        2);
}

TEST(CodePage, CodePageInformation) {
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(932, &info));
    EXPECT_EQ(info.MaxCharSize, 2u);
    EXPECT_EQ(info.DefaultChar[0], '?');
    // Pairs of first and last lead byte, ended by two zeros: 81 to 9F and E0 to FC. So 93 starts a
    // two-byte character, while B1 stands alone as a half-width katakana.
    const BYTE leadBytes932[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(info.LeadByte, info.LeadByte + 6),
              std::vector<BYTE>(std::begin(leadBytes932), std::end(leadBytes932)));
    ASSERT_TRUE(GetCPInfo(1252, &info));
    EXPECT_EQ(info.MaxCharSize, 1u);
    EXPECT_EQ(info.LeadByte[0], 0);
    ASSERT_TRUE(GetCPInfo(54936, &info));
    // Four bytes is the length of U+0080 in this page, as its case in the table shows.
    EXPECT_EQ(info.MaxCharSize, 4u);
}

// Fixture for tests that depend on the configured default pages. gtest builds a new object for
// each test, so each one gets its own m_registry.
class AnsiCodePage : public ::testing::Test {
  protected:
    // m_registry is a member and so is constructed before SetUp runs, which puts this refresh
    // after it.
    void SetUp() override { RefreshCodePageSettings(); }
    void TearDown() override { RefreshCodePageSettings(); }

    // Writes one value and refreshes the settings, so that a test can check the effect straight
    // away. A failed ASSERT_EQ leaves only this helper; the test that called it goes on.
    void SetNlsValue(LPCWSTR name, WStringView text) {
        CRegKey key;
        ASSERT_EQ(
            key.Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"),
            ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(name, text), ERROR_SUCCESS);
        RefreshCodePageSettings();
    }

    qlpos::test::TempRegistry m_registry;
};

TEST_F(AnsiCodePage, IsWindowsWesternWithoutAStoreValue) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    // Both checks expect the byte 80 but from different characters, the euro sign in 1252 and C
    // with cedilla in 437, so mixing up the two pages would show.
    EXPECT_EQ(ToBytes(CP_ACP, u"\u20AC"), "\x80");
    EXPECT_EQ(ToBytes(CP_OEMCP, u"\u00C7"), "\x80");
}

TEST_F(AnsiCodePage, FollowsTheStoreValue) {
    SetNlsValue(u"ACP", u"1251");
    SetNlsValue(u"OEMCP", u"866");
    EXPECT_EQ(GetACP(), 1251u);
    EXPECT_EQ(ToBytes(CP_ACP, u"\u0417"), "\xC7");
    // The thread's page follows the same ACP value. Under the default 1252, byte C7 would be a C
    // with cedilla and not this Cyrillic letter.
    EXPECT_EQ(ToBytes(CP_THREAD_ACP, u"\u0417"), "\xC7");
    EXPECT_EQ(ToWide(CP_ACP, "\xC7"), u"\u0417");
    EXPECT_EQ(ToBytes(CP_OEMCP, u"\u0410"), "\x80");
}

TEST_F(AnsiCodePage, IgnoresAValueThatNamesNoCodePage) {
    // The values fail in different ways: 50 is a number but no known page, 12x has a letter after
    // its digits, and 99999999999 does not fit in 32 bits. Each must leave 1252 in force.
    for (WStringView value : {u"50", u"", u"12x", u"99999999999"}) {
        SetNlsValue(u"ACP", value);
        EXPECT_EQ(GetACP(), 1252u);
    }
}

TEST(CodePage, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    // One counter per thread. Each thread writes only its own element and the vector never grows,
    // so no lock is needed.
    std::vector<int> failures(4, 0);
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 200; ++round) {
                // Threads 0 and 2 take the even entries, 1 and 3 the odd ones. From the third
                // entry on, each page is therefore used by two threads, which can meet in the same
                // converter.
                for (std::size_t i = t; i < std::size(kCodePageCases); i += 2) {
                    const CodePageCase& c = kCodePageCases[i];
                    if (ToBytes(c.codePage, c.text) != c.bytes ||
                        ToWide(c.codePage, c.bytes) != c.text)
                        ++failures[t];
                }
            }
        });
    }
    // The counters may be read only after every thread has been joined, since the threads write to
    // them through a reference.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : failures)
        EXPECT_EQ(count, 0);
}

}  // namespace
