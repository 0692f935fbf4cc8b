// The profile functions on INI files: what reads find (names in any case, blanks, quotes,
// comments, defaults for what is missing, cut values, the number at the start of a value)
// and what writes leave behind (new file, section and key; the rest of the file unchanged;
// deletions).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/profile/profile.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// These tests run the profile functions on real INI files in a temporary folder. The fixture
// writes this model text before each test, and its two read helpers ask twice, once by file name
// and once through CProfileText over the file's bytes, so that both ways must agree. Tests that
// need other content overwrite m_path first. The test of a missing file points m_file elsewhere,
// which turns the second reading off. Where content is compared after a write, it is the whole
// file byte for byte, so line ends and untouched lines count too.
constexpr char kModelFile[] =
    "; a model file\r\n"
    "[COMMON]\r\n"
    "DeviceName = QLP-T10 \r\n"
    "DeviceDescription=\"  quoted, blanks kept  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "Inline=abc ; not a comment\r\n"
    "Unicode=Ärger\r\n"
    "[ PosPrinter ]\r\n"
    "RecLineChars=48\r\n"
    "RecLineChars=32\r\n"
    "Signed=-5\r\n"
    "Plus=+7\r\n"
    "Trailing=300 dots\r\n"
    "Hex=0x10\r\n"
    "Text=abc\r\n"
    "Wrap=4294967297\r\n"
    "[common]\r\n"
    "DeviceName=second section never read\r\n";

class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the test body reads it.
        std::ofstream(m_path, std::ios::binary) << kModelFile;
        m_file = Utf8ToWide(m_path.string());
    }

    // Size counts the terminator as well, so at most size - 1 characters of a value come back.
    WString ReadString(const char16_t* section, const char16_t* key,
                       const char16_t* fallback = u"<default>", DWORD size = 512) {
        // The buffer is filled with '#', so a zero at buffer[count] must have been written by the
        // call and cannot be left over.
        std::u16string buffer(size + 1, u'#');
        const DWORD count =
            GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, m_file.c_str());
        EXPECT_EQ(buffer[count], u'\0');
        WString value = buffer.substr(0, count);
        // The same content from memory reads the same, once the file exists.
        if (std::filesystem::exists(m_path) && Utf8ToWide(m_path.string()) == m_file) {
            std::u16string text(size + 1, u'#');
            const DWORD textCount =
                CProfileText(Content()).GetString(section, key, fallback, text.data(), size);
            // One character past the count is compared, which checks the terminator together with
            // the text.
            EXPECT_EQ(text.substr(0, textCount + 1), value + u'\0');
        }
        return value;
    }

    // The result is unsigned, so a negative number comes back wrapped: -5 reads as 4294967291.
    UINT ReadInt(const char16_t* section, const char16_t* key, INT fallback) {
        const UINT value = GetPrivateProfileIntW(section, key, fallback, m_file.c_str());
        if (std::filesystem::exists(m_path) && Utf8ToWide(m_path.string()) == m_file) {
            EXPECT_EQ(CProfileText(Content()).GetInt(section, key, fallback), value);
        }
        return value;
    }

    // The file is read again on each call, so the result shows what the last write left.
    std::string Content() const { return ReadFileBytes(m_path); }

    TempDir m_dir;
    // Its initializer uses m_dir, which therefore has to be declared before it.
    std::filesystem::path m_path = m_dir.Path() / "model.ini";
    WString m_file;
};

struct StringCase {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
};

TEST_F(Profile, ReadsStringsByWindowsRules) {
    // The model repeats a section and a key to show that the first one wins: RecLineChars is 48,
    // not 32. Quotes go only as a matching pair, so Mismatched keeps both of its marks. A line
    // without an equals sign is a key with an empty value, not a missing one, and a null section
    // or key gives the fallback.
    const StringCase cases[] = {
        {u"COMMON", u"DeviceName", u"QLP-T10"},
        {u"common", u"DEVICENAME", u"QLP-T10"},
        {u"COMMON", u"DeviceDescription", u"  quoted, blanks kept  "},
        {u"COMMON", u"Single", u"x"},
        {u"COMMON", u"Mismatched", u"\"x'"},
        {u"COMMON", u"Empty", u""},
        {u"COMMON", u"NoEquals", u""},
        {u"COMMON", u";Commented", u"<default>"},
        {u"COMMON", u"Commented", u"<default>"},
        {u"COMMON", u"Inline", u"abc ; not a comment"},
        {u"COMMON", u"Unicode", u"Ärger"},
        {u"COMMON", u"unicode", u"Ärger"},
        {u"POSPRINTER", u"RecLineChars", u"48"},
        {u"COMMON", u"RecLineChars", u"<default>"},
        {u"CUSTOM", u"Resolution", u"<default>"},
        {u"COMMON", nullptr, u"<default>"},
        {nullptr, u"DeviceName", u"<default>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadString(c.section, c.key), c.expected)
            << WideToUtf8(c.section ? c.section : u"(null)") << "/"
            << WideToUtf8(c.key ? c.key : u"(null)");
    }
}

TEST_F(Profile, DefaultsForAMissingFileWithTrailingBlanksRemoved) {
    // With m_file no longer naming m_path, ReadString skips its comparison with the content in
    // memory.
    m_file = Utf8ToWide((m_dir.Path() / "absent.ini").string());
    // Cleared first, so the error checked below cannot be one left by an earlier call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(ReadString(u"COMMON", u"DeviceName", u"QLP Printer  "), u"QLP Printer");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A null fallback counts as an empty string.
    EXPECT_EQ(ReadString(u"COMMON", u"DeviceName", nullptr), u"");
    EXPECT_EQ(GetPrivateProfileIntW(u"CUSTOM", u"Resolution", 203, m_file.c_str()), 203u);
}

TEST_F(Profile, CutsValuesToTheBufferLessOne) {
    const std::string longValue(600, 'x');
    std::ofstream(m_path, std::ios::binary) << "[S]\nLong=" << longValue << "\n";
    EXPECT_EQ(ReadString(u"S", u"Long").size(), 511u);
    // A buffer of 4 holds three characters and the terminator; the next line shows that a fallback
    // is cut in the same way.
    EXPECT_EQ(ReadString(u"S", u"Long", u"", 4), u"xxx");
    EXPECT_EQ(ReadString(u"S", u"Missing", u"abcdef", 4), u"abc");
    // With size 0 not even a terminator may be written, so this character has to survive the call.
    char16_t untouched = u'#';
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"Long", u"", &untouched, 0, m_file.c_str()), 0u);
    EXPECT_EQ(untouched, u'#');
}

struct IntCase {
    const char16_t* key;
    UINT expected;
};

TEST_F(Profile, ReadsTheDecimalNumberAtTheStartOfTheValue) {
    // Reading stops at the first character that is not a digit: "300 dots" gives 300 and "0x10"
    // gives 0. Wrap is 2^32 + 1 and keeps its low 32 bits, which are 1. Text without a number
    // gives 0, while a missing key gives the fallback 77.
    const IntCase cases[] = {
        {u"RecLineChars", 48}, {u"Signed", static_cast<UINT>(-5)},
        {u"Plus", 7},          {u"Trailing", 300},
        {u"Hex", 0},           {u"Text", 0},
        {u"Wrap", 1},          {u"Missing", 77},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadInt(u"POSPRINTER", c.key, 77), c.expected) << WideToUtf8(c.key);
    }
    // A key that is there with nothing in it reads as the default.
    EXPECT_EQ(ReadInt(u"COMMON", u"Empty", 9), 9u);
}

TEST_F(Profile, BackslashSeparatesFolders) {
    const WString windowsStyle = Utf8ToWide(m_dir.Path().string()) + u"\\model.ini";
    std::u16string buffer(64, u'\0');
    GetPrivateProfileStringW(u"COMMON", u"DeviceName", u"", buffer.data(), 64,
                             windowsStyle.c_str());
    // Going through c_str() drops the zeros that fill the rest of the 64 characters; the whole
    // buffer would never equal the name.
    EXPECT_EQ(std::u16string(buffer.c_str()), u"QLP-T10");
}

TEST_F(Profile, WritingAnExistingKeyChangesOnlyItsLine) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"posprinter", u"reclinechars", u"42", m_file.c_str()));
    std::string expected = kModelFile;
    // The line takes the caller's spelling of the key. The 15 characters replaced are
    // "RecLineChars=48" without the line end, and the second RecLineChars line stays as it was.
    expected.replace(expected.find("RecLineChars=48"), 15, "reclinechars=42");
    EXPECT_EQ(Content(), expected);
    EXPECT_EQ(GetPrivateProfileIntW(u"POSPRINTER", u"RecLineChars", 0, m_file.c_str()), 42u);
}

TEST_F(Profile, WritingANewKeyAppendsItToItsSection) {
    std::ofstream(m_path, std::ios::binary) << "[A]\nOne=1\n\n[B]\nTwo=2\n";
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"Three", u"3", m_file.c_str()));
    // The new key goes after the section's last entry and before the blank line that separates it
    // from [B].
    EXPECT_EQ(Content(), "[A]\nOne=1\nThree=3\n\n[B]\nTwo=2\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"C", u"Four", u"4", m_file.c_str()));
    EXPECT_EQ(Content(), "[A]\nOne=1\nThree=3\n\n[B]\nTwo=2\n\n[C]\nFour=4\n");
}

TEST_F(Profile, WritingCreatesTheFile) {
    const auto path = m_dir.Path() / "new.ini";
    const WString file = Utf8ToWide(path.string());
    ASSERT_TRUE(WritePrivateProfileStringW(u"POSPRINTER", u"CharacterSet", u"1252", file.c_str()));
    EXPECT_EQ(ReadFileBytes(path), "[POSPRINTER]\nCharacterSet=1252\n");
    // The fallback differs from the written number, so a key that was not found could not pass.
    EXPECT_EQ(GetPrivateProfileIntW(u"POSPRINTER", u"CharacterSet", 437, file.c_str()), 1252u);
    // Nothing is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        ++files;
    // The two are the model file from SetUp and new.ini; a leftover working file would make a
    // third.
    EXPECT_EQ(files, 2u);
}

TEST_F(Profile, WritingKeepsTheFilesModeAndAFileWithoutFinalLineEnd) {
    std::ofstream(m_path, std::ios::binary) << "[A]\nOne=1";
    // The mode is set explicitly because the one given at creation depends on the process's umask.
    ASSERT_EQ(chmod(m_path.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"Two", u"2", m_file.c_str()));
    EXPECT_EQ(Content(), "[A]\nOne=1\nTwo=2\n");
    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(Profile, NullStringDeletesTheKeyAndNullKeyTheSection) {
    std::ofstream(m_path, std::ios::binary) << "[A]\nOne=1\nTwo=2\n[B]\nThree=3\n";
    ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"ONE", nullptr, m_file.c_str()));
    EXPECT_EQ(Content(), "[A]\nTwo=2\n[B]\nThree=3\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", nullptr, nullptr, m_file.c_str()));
    EXPECT_EQ(Content(), "[B]\nThree=3\n");
    // Deleting a key that is not there counts as success and changes nothing.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Absent", u"Key", nullptr, m_file.c_str()));
    EXPECT_EQ(Content(), "[B]\nThree=3\n");
}

TEST_F(Profile, WriteFailuresReportTheReason) {
    const WString inMissingFolder = Utf8ToWide((m_dir.Path() / "no" / "x.ini").string());
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"B", u"C", inMissingFolder.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"B", u"C", m_file.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Padding that makes a file of the model's content exactly size bytes long.
std::string ModelOfSize(size_t size) {
    std::string content = "[COMMON]\nDeviceName=big\n";
    // The 2 stands for the semicolon and the line end. The first two lines take 24 bytes, so 1 MiB
    // needs 1048550 letters. A size below 26 would wrap the unsigned subtraction. The name comes
    // ahead of the padding, so reading only the start of a file that is too big would still find
    // it.
    content += ";" + std::string(size - content.size() - 2, 'x') + "\n";
    return content;
}

// Something at the model file's path that is no model file is read as no file at all, never
// waited on, and left as it is by a write.
TEST_F(Profile, OnlyARegularFileOfProfileSizeIsRead) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } kNotAProfile[] = {
        // Opening a FIFO for reading waits for a writer that never comes.
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
        // A device that never ends.
        {"a device", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"a file over 1 MiB",
         [](const fs::path& path) {
             std::ofstream(path, std::ios::binary) << ModelOfSize((1u << 20) + 1);
         }},
    };
    // Straight from the file: the fixture's ReadString would also read the content itself.
    const auto readName = [&] {
        WCHAR buffer[64];
        const DWORD count = GetPrivateProfileStringW(u"COMMON", u"DeviceName", u"<default>", buffer,
                                                     64, m_file.c_str());
        return WString(buffer, count);
    };
    for (const auto& thing : kNotAProfile) {
        // This clears the path for the next case; for the device it removes the link, not its
        // target.
        fs::remove(m_path);
        thing.make(m_path);
        // The status follows links, so the device case would show a change if a regular file took
        // the link's place.
        const auto typeBefore = fs::status(m_path).type();
        SetLastError(0);
        EXPECT_EQ(readName(), u"<default>") << thing.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << thing.name;
        // Had the value "big" been read, the answer would be 0; 7 shows that the file was not
        // used.
        EXPECT_EQ(GetPrivateProfileIntW(u"COMMON", u"DeviceName", 7, m_file.c_str()), 7u)
            << thing.name;
        EXPECT_FALSE(WritePrivateProfileStringW(u"COMMON", u"DeviceName", u"x", m_file.c_str()))
            << thing.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << thing.name;
        EXPECT_EQ(fs::status(m_path).type(), typeBefore) << thing.name << " was replaced";
    }
    fs::remove(m_path);
    // The limit is inclusive: 1048576 bytes are accepted, and the case with one byte more was
    // refused above.
    std::ofstream(m_path, std::ios::binary) << ModelOfSize(1u << 20);
    EXPECT_EQ(readName(), u"big") << "exactly 1 MiB is read";
    EXPECT_TRUE(WritePrivateProfileStringW(u"COMMON", u"DeviceName", u"x", m_file.c_str()));
}

}  // namespace
}  // namespace qlpos::test
