// The model file: defaults for every key, values derived from other keys, the 8-bit mark-feed
// distances, the values a printer object takes from it, and the model files the package
// ships (one per model of the model table, each consistent in itself).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/profile/profile.h"
#include "service/printer/line_format.h"
#include "service/printer/model_file.h"
#include "service/printer/service_object.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// Checks how a printer model is built from its INI text, from single keys up to the files in the
// models folder. Most fixture tests pass content to Read, which writes it to a temporary file,
// reads it back and expects ReadModelText to give an equal model from the same content, so the two
// ways of reading cannot drift apart. One test loads such a file into a ServiceObject and compares
// the reported properties. The last test works without the fixture: it reads each shipped file and
// checks its values against each other.
class ModelFile : public ::testing::Test {
  protected:
    // The model from the file, which the same content read from memory must give too.
    PrinterModel Read(const std::string& content) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read. A named stream would still be open then. Binary mode keeps the
        // line ends as written.
        std::ofstream(m_path, std::ios::binary) << content;
        PrinterModel model = ReadModelFile(Utf8ToWide(m_path.string()).c_str());
        EXPECT_TRUE(ReadModelText(content) == model) << content;
        return model;
    }

    TempDir m_dir;
    // Must stay declared after m_dir: members are initialised in order of declaration, and this
    // path is built from the folder.
    std::filesystem::path m_path = m_dir.Path() / "QLP-TEST.ini";
};

// One row of the defaults table. The accessor returns LONG, so fields of different types can share
// one table and one comparison.
struct NumberCase {
    const char* name;
    std::function<LONG(const PrinterModel&)> field;
    LONG expected;
};

TEST_F(ModelFile, WithoutAFileEveryValueIsItsDefault) {
    const PrinterModel m = ReadModelFile(u"no-such-folder/no-such-model.ini");
    // Some defaults follow from others: 32 characters of 12 dots give the width 384, twice as many
    // characters give the sideways width 768, and 384 / 30 gives 12 sideways lines.
    const NumberCase numbers[] = {
        {"CapPowerReporting", [](auto& m) { return m.capPowerReporting; }, 0},
        {"CapCharacterSet", [](auto& m) { return m.capCharacterSet; }, 998},
        {"CapCoverSensor", [](auto& m) { return m.capCoverSensor; }, 1},
        {"CapMapCharacterSet", [](auto& m) { return m.capMapCharacterSet; }, 0},
        {"CapRec2Color", [](auto& m) { return m.capRec2Color; }, 0},
        {"CapRecBarCode", [](auto& m) { return m.capRecBarCode; }, 1},
        {"CapRecBitmap", [](auto& m) { return m.capRecBitmap; }, 1},
        {"CapRecBold", [](auto& m) { return m.capRecBold; }, 1},
        {"CapRecDhigh", [](auto& m) { return m.capRecDhigh; }, 1},
        {"CapRecDwide", [](auto& m) { return m.capRecDwide; }, 1},
        {"CapRecDwideDhigh", [](auto& m) { return m.capRecDwideDhigh; }, 1},
        {"CapRecEmptySensor", [](auto& m) { return m.capRecEmptySensor; }, 1},
        {"CapRecItalic", [](auto& m) { return m.capRecItalic; }, 0},
        {"CapRecLeft90", [](auto& m) { return m.capRecLeft90; }, 1},
        {"CapRecMarkFeed", [](auto& m) { return m.capRecMarkFeed; }, 0},
        {"CapRecNearEndSensor", [](auto& m) { return m.capRecNearEndSensor; }, 0},
        {"CapRecPageMode", [](auto& m) { return m.capRecPageMode; }, 1},
        {"CapRecPapercut", [](auto& m) { return m.capRecPapercut; }, 0},
        {"CapRecRight90", [](auto& m) { return m.capRecRight90; }, 1},
        {"CapRecRotate180", [](auto& m) { return m.capRecRotate180; }, 1},
        {"CapRecRuledLine", [](auto& m) { return m.capRecRuledLine; }, 0},
        {"CapRecUnderline", [](auto& m) { return m.capRecUnderline; }, 1},
        {"CapTransaction", [](auto& m) { return m.capTransaction; }, 1},
        {"CharacterSet", [](auto& m) { return m.characterSet; }, 437},
        {"PageModeArea width", [](auto& m) { return m.pageModeAreaWidth; }, 384},
        {"PageModeArea height", [](auto& m) { return m.pageModeAreaHeight; }, 2400},
        {"RecLineChars", [](auto& m) { return m.recLineChars; }, 32},
        {"RecLineHeight", [](auto& m) { return m.recLineHeight; }, 24},
        {"RecLineSpacing", [](auto& m) { return m.recLineSpacing; }, 30},
        {"RecLinesToPaperCut", [](auto& m) { return m.recLinesToPaperCut; }, 0},
        {"RecLineWidth", [](auto& m) { return m.recLineWidth; }, 384},
        {"sideways width", [](auto& m) { return m.sidewaysWidth; }, 768},
        {"RecSidewaysMaxLines", [](auto& m) { return m.recSidewaysMaxLines; }, 12},
        {"Mark2CurrentTOFFeed", [](auto& m) { return m.markFeedToCurrentTof; }, 0},
        {"Mark2CutterFeed", [](auto& m) { return m.markFeedToCutter; }, 0},
        {"Mark2NextTOFFeed", [](auto& m) { return m.markFeedToNextTof; }, 0},
        {"Mark2TakeupFeed", [](auto& m) { return m.markFeedToTakeup; }, 0},
        {"Resolution", [](auto& m) { return m.resolution; }, 203},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(c.field(m), c.expected) << c.name;
    EXPECT_EQ(m.deviceName, u"QLP Printer");
    EXPECT_EQ(m.deviceDescription, u"Quorel Systems Printer");
    EXPECT_EQ(m.characterSetList, u"437");
    EXPECT_EQ(m.recLineCharsList, u"32,42,48");
    EXPECT_EQ(m.recBarCodeRotationList, u"0,R90,L90,180");
    EXPECT_EQ(m.recBitmapRotationList, u"0,R90,L90,180");
}

// INI content with the three values that are derived when their own keys are absent.
struct DerivedCase {
    const char* content;
    LONG recLineWidth;
    LONG sidewaysWidth;
    LONG recSidewaysMaxLines;
};

// A model file grown past any real one's size (1 MiB) is not read: the printer opens with
// the defaults, as without a file, instead of parsing it key by key.
TEST_F(ModelFile, AnOversizedFileReadsAsNoFile) {
    std::string content = "[POSPRINTER]\nRecLineChars=48\n";
    // Pads with empty lines to one byte over 1 MiB. The text stays valid and its key comes first,
    // so a reader that merely stopped at the limit would still find 48 and fail the test.
    content.resize((1u << 20) + 1, '\n');
    std::ofstream(m_path, std::ios::binary) << content;
    const PrinterModel m = ReadModelFile(Utf8ToWide(m_path.string()).c_str());
    EXPECT_EQ(m.recLineChars, 32);
    EXPECT_EQ(m.deviceName, u"QLP Printer");
    // The same key in a small file is read, which shows that the size alone made the difference
    // above.
    EXPECT_EQ(Read("[POSPRINTER]\nRecLineChars=48\n").recLineChars, 48);
}

TEST_F(ModelFile, DefaultsThatDependOnOtherKeysUseTheValuesRead) {
    // 48 characters give 48 * 12 = 576 dots and 576 / 30 = 19 lines. In the second case the given
    // width 560 sets the lines, 560 / 40 = 14, but the sideways width still comes from the
    // characters, 96 * 12. A value given in the file wins over the derived one: 7 lines stay 7,
    // although 384 / 1 would be far more.
    const DerivedCase cases[] = {
        {"[POSPRINTER]\nRecLineChars=48\n", 576, 96 * 12, 19},
        {"[POSPRINTER]\nRecLineChars=48\nRecLineWidth=560\nRecLineSpacing=40\n", 560, 96 * 12, 14},
        {"[POSPRINTER]\nRecSidewaysMaxChars=100\n", 384, 1200, 12},
        {"[POSPRINTER]\nRecSidewaysMaxLines=7\nRecLineSpacing=1\n", 384, 768, 7},
        // No line spacing: no sideways lines rather than a division by zero.
        {"[POSPRINTER]\nRecLineSpacing=0\n", 384, 768, 0},
    };
    for (const auto& c : cases) {
        const PrinterModel m = Read(c.content);
        EXPECT_EQ(m.recLineWidth, c.recLineWidth) << c.content;
        EXPECT_EQ(m.sidewaysWidth, c.sidewaysWidth) << c.content;
        EXPECT_EQ(m.recSidewaysMaxLines, c.recSidewaysMaxLines) << c.content;
    }
}

TEST_F(ModelFile, MarkFeedDistancesKeepTheirLowEightBits) {
    // 300 is 0x12C and keeps 0x2C = 44; -1 has all bits set and becomes 255; 255 and 40 fit and
    // stay as they are.
    const PrinterModel m = Read(
        "[CUSTOM]\nMark2CutterFeed=300\nMark2CurrentTOFFeed=255\nMark2NextTOFFeed=-1\n"
        "Mark2TakeupFeed=40\n");
    EXPECT_EQ(m.markFeedToCutter, 44);
    EXPECT_EQ(m.markFeedToCurrentTof, 255);
    EXPECT_EQ(m.markFeedToNextTof, 255);
    EXPECT_EQ(m.markFeedToTakeup, 40);
}

TEST_F(ModelFile, PageModeAreaIsWidthCommaHeight) {
    // Spaces around the numbers are accepted, and a part that is absent or not a number becomes 0.
    // An empty value also gives 0 by 0, not the default 384 by 2400, because the key itself is
    // present.
    const std::pair<const char*, std::pair<LONG, LONG>> cases[] = {
        {"576,1662", {576, 1662}},
        {" 832 , 3000", {832, 3000}},
        {"640", {640, 0}},
        {"wide,tall", {0, 0}},
        {"", {0, 0}},
    };
    for (const auto& [text, area] : cases) {
        const PrinterModel m = Read(std::string("[POSPRINTER]\nPageModeArea=") + text + "\n");
        EXPECT_EQ(m.pageModeAreaWidth, area.first) << text;
        EXPECT_EQ(m.pageModeAreaHeight, area.second) << text;
    }
}

TEST_F(ModelFile, AResolutionThatIsNotPositiveGivesTheDefault) {
    // 180 shows that a positive value is taken from the file; zero and negative ones fall back to
    // 203.
    EXPECT_EQ(Read("[CUSTOM]\nResolution=180\n").resolution, 180);
    EXPECT_EQ(Read("[CUSTOM]\nResolution=0\n").resolution, 203);
    EXPECT_EQ(Read("[CUSTOM]\nResolution=-300\n").resolution, 203);
}

TEST_F(ModelFile, StringsAreCutTo511Characters) {
    // The cut shortens the value instead of rejecting it, so the default name does not come back.
    const PrinterModel m = Read("[COMMON]\nDeviceName=" + std::string(700, 'N') + "\n");
    EXPECT_EQ(m.deviceName, WString(511, u'N'));
}

// A model file's values as the printer object reports them after LoadModelFile.
TEST_F(ModelFile, ThePrinterReportsTheModelsValues) {
    std::ofstream(m_path, std::ios::binary)
        << "[COMMON]\nDeviceName=QLP-TEST\nDeviceDescription=Test printer\nCapPowerReporting=1\n"
           "[POSPRINTER]\nRecLineChars=48\nCharacterSet=1252\nCharacterSetList=437,1252\n"
           "CapRecPapercut=1\nRecLinesToPaperCut=5\n";
    // Given up with Release at the end of the test, not with delete. The checks in between are
    // EXPECT and not ASSERT, so a failed one does not leave the test before Release.
    auto* printer = new ServiceObject;
    printer->LoadModelFile(Utf8ToWide(m_path.string()).c_str());
    // The file sets only some of these. Width 576, 96 sideways characters and 19 sideways lines
    // are derived from RecLineChars=48, and the rows from CapRecPresent on are values the object
    // reports without any key in this file.
    const std::pair<LONG, LONG> numbers[] = {
        {PIDX_CapPowerReporting, 1},
        {PIDXPtr_RecLineChars, 48},
        {PIDXPtr_RecLineWidth, 576},
        {PIDXPtr_RecSidewaysMaxChars, 96},
        {PIDXPtr_RecSidewaysMaxLines, 19},
        {PIDXPtr_CharacterSet, 1252},
        {PIDXPtr_CapRecPapercut, 1},
        {PIDXPtr_RecLinesToPaperCut, 5},
        {PIDXPtr_CapRecPresent, 1},
        {PIDXPtr_CapRecColor, PTR_COLOR_PRIMARY},
        {PIDXPtr_RecCartridgeState, PTR_CART_OK},
        {PIDXPtr_MapMode, PTR_MM_DOTS},
        {PIDXPtr_ErrorLevel, PTR_EL_NONE},
        {PIDXPtr_ErrorStation, PTR_S_RECEIPT},
        {PIDXPtr_RotateSpecial, PTR_RP_NORMAL},
        {PIDXPtr_PageModeStation, 0},
        {PIDX_PowerState, OPOS_PS_UNKNOWN},
        {PIDX_ServiceObjectVersion, 1013011},
    };
    for (const auto& [index, value] : numbers)
        EXPECT_EQ(printer->GetPropertyNumber(index), value) << index;
    EXPECT_EQ(printer->GetPropertyString(PIDX_DeviceName), u"QLP-TEST");
    EXPECT_EQ(printer->GetPropertyString(PIDX_DeviceDescription), u"Test printer");
    EXPECT_EQ(printer->GetPropertyString(PIDXPtr_CharacterSetList), u"437,1252");
    EXPECT_EQ(printer->GetPropertyString(PIDXPtr_PageModePrintArea), u"");
    EXPECT_EQ(printer->PaperWidth(), 576);
    // Twice the 48 characters of a line at 12 dots each: 96 * 12.
    EXPECT_EQ(printer->SidewaysWidth(), 1152);
    EXPECT_EQ(printer->SidewaysCharWidth(), 0);
    printer->Release();
}

// The models of the model table, each with its file.
const char* const kModels[] = {
    "QLP-T10",  "QLP-T10e", "QLP-T11",  "QLP-T21",        "QLP-T30", "QLP-K51",
    "QLP-K51n", "QLP-K53",  "QLP-K53n", "QLP-K53n_2inch", "QLP-D70", "QLP-D71",
    "QLP-D73",  "QLP-M25",  "QLP-M35",  "QLP-M45",        "QLM-V9",
};

// Reads a comma-separated list of numbers; duplicates merge in the set. At the last item find
// returns npos, which min turns into the text's length, so start ends up one past it and the loop
// stops: "437,1252" is cut at 3 and 8, then start is 9. An empty item, and so an empty list or a
// trailing comma, makes std::stol throw and the test fail.
std::set<LONG> Items(const WString& list) {
    std::set<LONG> items;
    std::string text = WideToUtf8(list);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        items.insert(std::stol(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return items;
}

TEST(ShippedModelFiles, OneConsistentFilePerModel) {
    const auto folder = SourceDir() / "models";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.path().extension() == ".ini";
    // The equal count, together with the check below that each model's file exists, rules out a
    // file without a model. A new model needs both its file and its entry in kModels.
    EXPECT_EQ(files, std::size(kModels));

    // A code page that a model file offers has to be listed here too, or the check of its
    // character sets fails.
    const std::set<LONG> knownCodePages = {
        437, 720, 737, 775, 850,  852,  855,  857,  858,  860,  862,  863,  865,  866,   874,
        932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 28605, 54936};
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const auto path = folder / (std::string(model) + ".ini");
        ASSERT_TRUE(std::filesystem::exists(path));
        const PrinterModel m = ReadModelFile(Utf8ToWide(path.string()).c_str());
        EXPECT_EQ(WideToUtf8(m.deviceName), model);
        // The narrow models are recognised by name: the "_2inch" suffix, the prefix that covers
        // T10, T10e and T11, and three single names. Those are wrapped in std::string because
        // comparing two char pointers would compare addresses. A new narrow model must match one
        // of these, or it is expected to have at least 576 dots.
        const bool twoInch = std::string(model).find("_2inch") != std::string::npos ||
                             std::string(model).starts_with("QLP-T1") ||
                             model == std::string("QLP-T21") || model == std::string("QLP-M25") ||
                             model == std::string("QLM-V9");
        if (twoInch)
            EXPECT_EQ(m.recLineWidth, 384);
        else
            EXPECT_GE(m.recLineWidth, 576);
        EXPECT_EQ(m.resolution, 203);
        EXPECT_EQ(m.pageModeAreaWidth, m.recLineWidth);
        // The same 12 dots a character as in the derived defaults, so a file that states both
        // values must keep them in step: 384 goes with 32, 576 with 48.
        EXPECT_EQ(m.recLineChars, m.recLineWidth / 12);
        EXPECT_EQ(m.recSidewaysMaxLines, m.recLineWidth / m.recLineSpacing);
        // A model with mark feed needs a distance to the cutter. As only eight bits are kept, 256
        // in the file would read as 0 and fail here.
        EXPECT_TRUE(m.capRecMarkFeed == 0 || m.markFeedToCutter != 0);

        const std::set<LONG> sets = Items(m.characterSetList);
        EXPECT_TRUE(sets.contains(m.characterSet));
        for (LONG set : sets)
            EXPECT_TRUE(knownCodePages.contains(set)) << set;
        // Every line length offered is one the RecLineChars setter chooses for some set.
        const std::set<LONG> lineChars = Items(m.recLineCharsList);
        EXPECT_TRUE(lineChars.contains(m.recLineChars));
        for (LONG chars : lineChars) {
            bool chosen = false;
            for (LONG set : sets) {
                LineFormat format{};
                // Success is not enough: the format chosen must have exactly the requested length,
                // not another one. One character set that gives it will do, and after the first
                // match the remaining sets are not tried.
                chosen = chosen || (ChooseLineFormat(set, m.recLineWidth, chars, &format) &&
                                    format.recLineChars == chars);
            }
            EXPECT_TRUE(chosen) << chars;
        }
    }
}

}  // namespace
}  // namespace qlpos::test
