// PrintBitmap, SetBitmap, SetLogo and PrintMemoryBitmap on a fake printer: every result in
// the order the calls check them, the bytes submitted, and the slots and files they leave.
#include <gtest/gtest.h>

#include <functional>

#include "platform/opos/opos.h"
#include "service/printer/graphics/bitmap_calls.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/translate/character_scale.h"
#include "tests/service/printer/graphics/graphics_test_support.h"
#include "tests/service/printer/translate/translate_test_support.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

// A claimed, enabled receipt printer, 576 dots wide with 30 dots line spacing, in dots, with
// its slot files in a folder of its own; what it submits is recorded.
class CFakeBitmapPrinter : public IBitmapCallContext {
  public:
    // The slots work in the given folder, so a test can look at the files there. Several printers
    // may be built on one folder, as the order tests do.
    explicit CFakeBitmapPrinter(const std::filesystem::path& folder) : images(folder) {}

    bool IsClaimed() override { return claimed; }
    bool IsDeviceEnabled() override { return enabled; }
    bool HasReceiptStation() override { return true; }
    BYTE Rotation() override { return rotation; }
    BitmapSettings GetBitmapSettings() override { return {576, 30}; }
    // A factor other than 1 shows in the bytes whether a value went through this conversion:
    // position 8 comes out as 16 dots, 10 00.
    LONG PositionToDots(LONG units) override { return units * 2; }  // half-dot units
    LONG CharacterSet() override { return 1252; }
    LONG BinaryConversion() override { return binaryConversion; }
    // These capabilities let the logo test use the double-wide sequence ESC|2C and the stored
    // bitmap sequence ESC|3B.
    EscapeSettings GetEscapeSettings() override {
        EscapeSettings settings;
        settings.caps = ESCAPE_CAP_REC_DWIDE | ESCAPE_CAP_REC_BITMAP;
        return settings;
    }
    IEmbeddedBarcodeBuilder* EmbeddedBarcodeBuilder() override { return barcode; }
    // Hands out the member itself, so what a call stores can be read from images afterwards.
    CStoredImages& ImageSlots() override { return images; }
    // Copies the bytes, as the pointer is only the caller's buffer. The output is recorded before
    // the result is returned, so a submission that reports a failure is counted too.
    BitmapResult SubmitBitmapOutput(const BYTE* data, DWORD count) override {
        submitted.emplace_back(data, data + count);
        return submitResult;
    }

    bool claimed = true;
    bool enabled = true;
    BYTE rotation = 0;
    LONG binaryConversion = OPOS_BC_NONE;
    // Success unless a test sets it; the timeout case uses it to show that the engine's result is
    // passed on to the caller.
    BitmapResult submitResult;
    // Not owned. While it is null there is no barcode builder; a test that sets it must keep the
    // builder alive as long as calls are made.
    IEmbeddedBarcodeBuilder* barcode = nullptr;
    CStoredImages images;
    std::vector<Bytes> submitted;
};

// 10 x 2, the left half black.
const Picture kSmall{"#####.....", "#####....."};
// Its command block, left-aligned.
constexpr const char* kSmallBlock = "1B 58 34 02 02 F8 00 F8 00";

class BitmapCalls : public ::testing::Test {
  protected:
    // The BMP and the PNG hold the same picture, so both must give the same command block. The GIF
    // has an accepted extension but no image inside, which separates the check of the name from
    // the check of the content.
    void SetUp() override {
        WriteBytes(File("small.bmp"), BuildBmp({kSmall}, BmpLayout::Indexed1));
        WriteBytes(File("small.png"), PngOf(kSmall));
        WriteBytes(File("text.gif"), Bytes{'t', 'e', 'x', 't', '.', '.', '.', '.'});
    }
    WString Name(const char* name) const { return Utf8ToWide(File(name).string()); }
    std::filesystem::path File(const char* name) const { return folder.Path() / name; }
    static Bytes PngOf(const Picture& picture) {
        Bytes png;
        EXPECT_EQ(ImageOf(picture).Save(png, ImageFileType::Png), S_OK);
        return png;
    }
    // Looks only at the latest submission, and gives an empty string when there is none. An
    // earlier output with the same bytes can therefore stand in for one that was not sent, unless
    // the test clears submitted or checks the count.
    std::string Sent() const {
        return printer.submitted.empty() ? "" : HexOf(printer.submitted.back());
    }

    // Must stay declared before printer: members are initialized in this order, and the printer's
    // initializer reads the folder's path. Destruction runs in reverse, so the printer goes first.
    TempDir folder;
    CFakeBitmapPrinter printer{folder.Path()};
};

struct OrderCase {
    const char* name;
    // May be empty, for a printer left as it is. Calling an empty std::function throws, so the
    // loops test it first.
    std::function<void(CFakeBitmapPrinter&)> setup;
    LONG station;
    const char* file;
    LONG width;
    LONG alignment;
    BitmapResult result;
};

const BitmapResult kIllegal{OPOS_E_ILLEGAL};
const BitmapResult kBadFormat = BitmapResult::Extended(OPOS_EPTR_BADFORMAT);

// Sideways without ROTATION_BITMAPS, the state in which bitmaps are refused. Added to a case whose
// result differs, it shows that an earlier check answered.
void Sideways(CFakeBitmapPrinter& p) {
    p.rotation = ROTATION_SIDEWAYS;
}

TEST_F(BitmapCalls, PrintBitmapChecksInItsOrder) {
    // Most cases carry further faults that later checks would report, so the result tells which
    // check came first. "extension jpeg" also names the journal station and width 0, yet reports
    // the bad format; "missing file" has width 0 as well, yet reports OPOS_E_NOEXIST. When adding
    // a case, give it the faults of the checks that follow.
    const OrderCase cases[] = {
        {"not claimed",
         [](auto& p) { p.claimed = false; },
         1,
         "x.jpeg",
         0,
         -9,
         {OPOS_E_NOTCLAIMED}},
        {"disabled", [](auto& p) { p.enabled = false; }, 1, "x.jpeg", 0, -9, {OPOS_E_DISABLED}},
        {"extension jpeg", {}, 1, "picture.jpeg", 0, -9, kBadFormat},
        {"journal", Sideways, PTR_S_JOURNAL, "missing.bmp", 0, -9, kIllegal},
        {"slip", Sideways, PTR_S_SLIP, "missing.bmp", 0, -9, kIllegal},
        {"sideways without bitmaps", Sideways, 2, "missing.bmp", 0, -9, kIllegal},
        {"missing file", {}, 2, "missing.bmp", 0, -9, {OPOS_E_NOEXIST}},
        {"not an image", {}, 2, "text.gif", 0, -9, {OPOS_E_NOEXIST}},
        {"width 0", {}, 2, "small.bmp", 0, -9, kIllegal},
        {"alignment -4", {}, 2, "small.bmp", PTR_BM_ASIS, -4, kIllegal},
        {"engine result",
         [](auto& p) { p.submitResult = {OPOS_E_TIMEOUT}; },
         2,
         "small.bmp",
         PTR_BM_ASIS,
         PTR_BM_LEFT,
         {OPOS_E_TIMEOUT}},
        {"sideways with bitmaps",
         [](auto& p) { p.rotation = ROTATION_SIDEWAYS | ROTATION_BITMAPS; },
         3,
         "small.bmp",
         PTR_BM_ASIS,
         PTR_BM_LEFT,
         {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new printer for each case, so that neither the setup nor the recorded output of one
        // case reaches the next.
        CFakeBitmapPrinter p(folder.Path());
        if (c.setup)
            c.setup(p);
        EXPECT_EQ(RunPrintBitmap(p, c.station, Name(c.file), c.width, c.alignment), c.result);
        // The timeout comes from the submission itself, so that case has handed over its output
        // although the call fails.
        const bool printed = c.result.Ok() || c.result.code == OPOS_E_TIMEOUT;
        EXPECT_EQ(p.submitted.size(), printed ? 1u : 0u);
    }
}

TEST_F(BitmapCalls, PrintBitmapSendsTheBlockALineFeedAndTheAlignmentReset) {
    struct Case {
        LONG alignment;
        const char* sent;
    };
    // The picture is 10 dots wide, so a row takes 2 bytes: five black dots give 11111000, F8, then
    // 00. Both counts in the block are therefore 02. Centre and right change the printer's
    // alignment and need 1B 61 00 after the line feed; left and a position send no reset.
    for (const Case& c : {Case{PTR_BM_LEFT, "1B 58 34 02 02 F8 00 F8 00 0A"},
                          Case{PTR_BM_CENTER, "1B 61 31 1B 58 34 02 02 F8 00 F8 00 0A 1B 61 00"},
                          Case{PTR_BM_RIGHT, "1B 61 32 1B 58 34 02 02 F8 00 F8 00 0A 1B 61 00"},
                          Case{8, "1B 24 10 00 1B 58 34 02 02 F8 00 F8 00 0A"}}) {
        SCOPED_TRACE(c.alignment);
        EXPECT_EQ(
            RunPrintBitmap(printer, PTR_S_RECEIPT, Name("small.bmp"), PTR_BM_ASIS, c.alignment),
            BitmapResult{});
        EXPECT_EQ(Sent(), c.sent);
    }
    // The name admits the file; the content decides how it is read.
    std::filesystem::copy_file(File("small.png"), File("really.bmp"));
    // The file is a PNG under a .bmp name. Alignment 0 also shows that a position of 0 sends no 1B
    // 24 command.
    EXPECT_TRUE(RunPrintBitmap(printer, PTR_S_RECEIPT, Name("really.bmp"), PTR_BM_ASIS, 0).Ok());
    EXPECT_EQ(Sent(), std::string(kSmallBlock) + " 0A");
}

TEST_F(BitmapCalls, SetBitmapChecksInItsOrder) {
    printer.images.SetBitmap(4, Hex("AA"));  // occupied, without a file
    // The occupied slot is reported before the extension, but only for the receipt station: the
    // slip case names the same slot 4 and is illegal. Number 21 with a bad extension reports the
    // format, so the extension is checked before the range of the number.
    const struct {
        const char* name;
        LONG number;
        LONG station;
        const char* file;
        LONG width;
        BitmapResult result;
    } cases[] = {
        {"occupied slot before the extension", 4, 2, "x.jpeg", 0, {OPOS_E_EXISTS}},
        {"a number outside 1 to 20 holds nothing", 21, 2, "x.jpeg", 0, kBadFormat},
        {"extension", 5, 2, "x.tif", 0, kBadFormat},
        {"number 0", 0, 2, "missing.bmp", 0, kIllegal},
        {"number 21", 21, 2, "missing.bmp", 0, kIllegal},
        {"journal", 5, 1, "missing.bmp", 0, kIllegal},
        {"slip with the slot occupied", 4, 4, "missing.bmp", 0, kIllegal},
        {"missing file", 5, 2, "missing.bmp", 0, {OPOS_E_NOEXIST}},
        {"width", 5, 2, "small.bmp", -1, kIllegal},
        {"another station is no file", 4, 3, "small.bmp", PTR_BM_ASIS, {OPOS_E_FAILURE}},
    };
    // The cases share one printer, which works because each of them must fail without changing a
    // slot; the loop after this one checks that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunSetBitmap(printer, c.number, c.station, Name(c.file), c.width, PTR_BM_LEFT),
                  c.result);
    }
    for (LONG n = 1; n <= 20; ++n)
        EXPECT_EQ(printer.images.HasBitmap(n), n == 4) << n;
    // Slot 4 was filled in memory only, so a rec4.bin could come only from one of the refused
    // calls.
    EXPECT_FALSE(std::filesystem::exists(File("rec4.bin")));
    EXPECT_FALSE(std::filesystem::exists(File("rec5.bin")));
    EXPECT_TRUE(printer.submitted.empty());
}

TEST_F(BitmapCalls, SetBitmapStoresOnceUntilClearedAndNeverOverwritesAFile) {
    ASSERT_EQ(RunSetBitmap(printer, 1, 2, Name("small.bmp"), PTR_BM_ASIS, PTR_BM_CENTER),
              BitmapResult{});
    // The alignment command is stored in front of the block, while the line feed and the alignment
    // reset that PrintBitmap sends are not part of the slot.
    const std::string block = std::string("1B 61 31 ") + kSmallBlock;
    EXPECT_EQ(HexOf(Bytes(printer.images.Bitmap(1).begin(), printer.images.Bitmap(1).end())),
              block);
    EXPECT_EQ(HexOf(ReadBytes(File("rec1.bin"))), block);

    // The slot stays occupied even for a different file; it has to be cleared before it can take a
    // new bitmap.
    EXPECT_EQ(RunSetBitmap(printer, 1, 2, Name("small.png"), PTR_BM_ASIS, 0).code, OPOS_E_EXISTS);
    // An empty name clears the slot and its file. Width 0, illegal with a file name, does not
    // matter here.
    EXPECT_EQ(RunSetBitmap(printer, 1, 2, u"", 0, 0), BitmapResult{});
    EXPECT_FALSE(printer.images.HasBitmap(1));
    EXPECT_FALSE(std::filesystem::exists(File("rec1.bin")));
    // Width 5 is taken as dots: through PositionToDots it would be 10, and a row would need 2
    // bytes. The height shrinks along with it, from 2 rows to 1. Source columns 1 and 3 are black,
    // which gives 11000 and, filled up to a byte, C0.
    EXPECT_EQ(RunSetBitmap(printer, 1, 2, Name("small.png"), 5, 0), BitmapResult{});
    // Halved: the pixel under each dot's centre, columns 1, 3, 5, 7, 9 of row 1.
    EXPECT_EQ(HexOf(ReadBytes(File("rec1.bin"))), "1B 58 34 01 01 C0");

    // A file another process wrote since the slots were loaded: refused, left alone.
    WriteBytes(File("rec7.bin"), Hex("01 02"));
    EXPECT_EQ(RunSetBitmap(printer, 7, 2, Name("small.bmp"), PTR_BM_ASIS, 0).code, OPOS_E_EXISTS);
    EXPECT_EQ(HexOf(ReadBytes(File("rec7.bin"))), "01 02");
    // The slot in memory has to stay empty when its file cannot be written, or memory and disk
    // would disagree.
    EXPECT_FALSE(printer.images.HasBitmap(7));
}

TEST_F(BitmapCalls, AnEmptyFileNameClearsOnlyTheReceiptsSlot) {
    ASSERT_TRUE(RunSetBitmap(printer, 2, 2, Name("small.bmp"), PTR_BM_ASIS, 0).Ok());
    EXPECT_EQ(RunSetBitmap(printer, 21, 2, u"", 0, 0), kIllegal);
    // The number is checked before the station: journal with a valid number succeeds and does
    // nothing, but with number 0 it is illegal.
    EXPECT_EQ(RunSetBitmap(printer, 0, 1, u"", 0, 0), kIllegal);
    // For these stations clearing reports success yet leaves the receipt's slot and file in place.
    for (const LONG station : {PTR_S_JOURNAL, PTR_S_SLIP, 3})
        EXPECT_EQ(RunSetBitmap(printer, 2, station, u"", 0, 0), BitmapResult{});
    EXPECT_TRUE(printer.images.HasBitmap(2));
    EXPECT_TRUE(std::filesystem::exists(File("rec2.bin")));
    EXPECT_EQ(RunSetBitmap(printer, 2, 2, u"", 0, 0), BitmapResult{});
    EXPECT_FALSE(printer.images.HasBitmap(2));
    EXPECT_FALSE(std::filesystem::exists(File("rec2.bin")));
    EXPECT_EQ(RunSetBitmap(printer, 2, 2, u"", 0, 0), BitmapResult{});  // nothing left to clear
}

TEST_F(BitmapCalls, SetLogoStoresTheTranslationAndKeepsTheOldLogoOnFailure) {
    EXPECT_EQ(RunSetLogo(printer, 0, u"x").code, OPOS_E_ILLEGAL);
    EXPECT_EQ(RunSetLogo(printer, 3, u"x").code, OPOS_E_ILLEGAL);

    // The scale is set outside the printer object and outlives the call. A value other than the
    // default makes a change by the logo translation visible; 0x32 is this pair with the 3 in the
    // high half.
    SetCharacterScale(2, 3);
    ASSERT_EQ(RunSetLogo(printer, PTR_L_TOP, u"\x1b|2CShop\r\n\x1b|cA"), BitmapResult{});
    EXPECT_EQ(CharacterSizeByte(), 0x32);  // the logo left the scale as it found it
    // Back to the default, so that the scale does not carry over into what runs later.
    SetCharacterScale(0, 0);
    // 1D 21 01 is the double width, 53 68 6F 70 is "Shop", the CR LF pair becomes a single 0A, and
    // 1B 61 31 centres.
    const std::string top = "1D 21 01 53 68 6F 70 0A 1B 61 31";
    EXPECT_EQ(HexOf(ReadBytes(File("logotop.bin"))), top);
    EXPECT_EQ(HexOf(Bytes(printer.images.Logo(LogoLocation::Top).begin(),
                          printer.images.Logo(LogoLocation::Top).end())),
              top);

    // Empty data and a translation past the translation buffer leave it.
    EXPECT_EQ(RunSetLogo(printer, PTR_L_TOP, u"").code, OPOS_E_ILLEGAL);
    EXPECT_EQ(RunSetLogo(printer, PTR_L_TOP, WString(kMaxLogoSize + 1, u'x')).code, OPOS_E_FAILURE);
    EXPECT_EQ(HexOf(ReadBytes(File("logotop.bin"))), top);
    // Exactly at the limit: each plain x translates to one byte, so the logo fills kMaxLogoSize
    // and one more character fails.
    ASSERT_EQ(RunSetLogo(printer, PTR_L_BOTTOM, WString(kMaxLogoSize, u'x')), BitmapResult{});
    EXPECT_EQ(printer.images.Logo(LogoLocation::Bottom).size(), kMaxLogoSize);

    // A barcode the builder refuses refuses the logo, as it refuses a print call, and keeps
    // the old logo; one it accepts is stored as its commands.
    RecordingBarcodeBuilder builder;
    printer.barcode = &builder;
    // The 3 in ESC|3R is the length of the description, here "bad". "Shop" comes before the
    // refused barcode, so this also shows that a partly translated logo is not stored.
    EXPECT_EQ(RunSetLogo(printer, PTR_L_TOP, u"Shop\x1b|3Rbad\n").code, OPOS_E_ILLEGAL);
    EXPECT_EQ(HexOf(ReadBytes(File("logotop.bin"))), top);
    ASSERT_EQ(RunSetLogo(printer, PTR_L_TOP, u"\x1b|3Rgud"), BitmapResult{});
    EXPECT_EQ(HexOf(ReadBytes(File("logotop.bin"))), HexOf(Data("BC[gud]\n")));
    ASSERT_EQ(RunSetLogo(printer, PTR_L_TOP, u"\x1b|2CShop\r\n\x1b|cA"), BitmapResult{});
    printer.barcode = nullptr;

    // A logo that cannot be written keeps the old one, in its slot and on disk.
    CFakeBitmapPrinter elsewhere(folder.Path() / "no such folder");
    elsewhere.images.SetLogo(LogoLocation::Top, Hex("01"));
    // The folder does not exist, so writing the file fails; the slot must still hold 01 and not
    // the new text.
    EXPECT_EQ(RunSetLogo(elsewhere, PTR_L_TOP, u"new").code, OPOS_E_FAILURE);
    EXPECT_EQ(HexOf(Bytes(elsewhere.images.Logo(LogoLocation::Top).begin(),
                          elsewhere.images.Logo(LogoLocation::Top).end())),
              "01");

    // A stored bitmap inside a logo is the logo's from then on.
    ASSERT_TRUE(RunSetBitmap(printer, 3, 2, Name("small.bmp"), PTR_BM_ASIS, 0).Ok());
    ASSERT_TRUE(RunSetLogo(printer, PTR_L_BOTTOM, u"\x1b|3B").Ok());
    // The logo holds the bitmap's own bytes and a line feed, not a reference to slot 3.
    EXPECT_EQ(HexOf(ReadBytes(File("logobtm.bin"))), std::string(kSmallBlock) + " 0A");
    EXPECT_TRUE(printer.submitted.empty());
}

// Text whose characters are the bytes, one each.
WString CharactersOf(const Bytes& bytes) {
    // Built from a range, so the length comes from the data and a 00h does not end the text. BYTE
    // is unsigned, so 80h to FFh become the characters U+0080 to U+00FF.
    return WString(bytes.begin(), bytes.end());
}

TEST_F(BitmapCalls, PrintMemoryBitmapTakesEveryByteOfTheDataAndDecodesItByContent) {
    const Bytes bmp = ReadBytes(File("small.bmp"));
    // Makes sure the data can prove the point: without a zero byte inside, a call that stopped at
    // the first NUL would pass as well.
    ASSERT_NE(std::find(bmp.begin(), bmp.end(), 0), bmp.end());  // NULs inside
    const std::string sent = std::string(kSmallBlock) + " 0A";
    // The data is a BMP each time, so the type has to be a known one but does not choose the
    // decoder.
    for (const LONG type : {PTR_BMT_BMP, PTR_BMT_JPEG, PTR_BMT_GIF}) {
        EXPECT_TRUE(RunPrintMemoryBitmap(printer, 2, CharactersOf(bmp), type, PTR_BM_ASIS, 0).Ok());
        EXPECT_EQ(Sent(), sent);
    }
    EXPECT_TRUE(RunPrintMemoryBitmap(printer, 2, CharactersOf(ReadBytes(File("small.png"))),
                                     PTR_BMT_BMP, PTR_BM_ASIS, 0)
                    .Ok());
    EXPECT_EQ(Sent(), sent);

    // The binary conversions decode the data first.
    WString nibbles;
    WString decimal;
    for (const BYTE b : bmp) {
        // A nibble is sent as '0' plus its value, high half first, so values above 9 run past the
        // digits: F8h becomes "?8".
        nibbles += static_cast<WCHAR>(u'0' + (b >> 4));
        nibbles += static_cast<WCHAR>(u'0' + (b & 15));
        // Adding 1000 and dropping the first digit pads to three digits: 42 gives 1042 and then
        // "042".
        const std::string digits = std::to_string(1000 + b).substr(1);
        decimal += Utf8ToWide(digits);
    }
    // Earlier outputs have the same bytes; left in place, they would satisfy the next comparison
    // even if nothing were sent.
    printer.submitted.clear();
    printer.binaryConversion = OPOS_BC_NIBBLE;
    EXPECT_TRUE(RunPrintMemoryBitmap(printer, 2, nibbles, PTR_BMT_BMP, PTR_BM_ASIS, 0).Ok());
    EXPECT_EQ(Sent(), sent);
    // Without its first character the text has an odd length, so the nibbles no longer pair up
    // into bytes.
    EXPECT_EQ(RunPrintMemoryBitmap(printer, 2, nibbles.substr(1), 1, PTR_BM_ASIS, 0), kIllegal);
    printer.binaryConversion = OPOS_BC_DECIMAL;
    EXPECT_TRUE(RunPrintMemoryBitmap(printer, 2, decimal, PTR_BMT_BMP, PTR_BM_ASIS, 0).Ok());
    // One output each for the nibble and the decimal text; the refused call in between added none.
    EXPECT_EQ(printer.submitted.size(), 2u);
}

TEST_F(BitmapCalls, PrintMemoryBitmapChecksInItsOrder) {
    const WString bmp = CharactersOf(ReadBytes(File("small.bmp")));
    WString wide = bmp;
    // The euro sign is above FFh and fits no byte. The rest of the data is a valid BMP, so only
    // this character can spoil it.
    wide[40] = u'\u20ac';
    const struct {
        const char* name;
        std::function<void(CFakeBitmapPrinter&)> setup;
        LONG station;
        WString data;
        LONG type;
        LONG width;
        BitmapResult result;
    } cases[] = {
        {"not claimed", [](auto& p) { p.claimed = false; }, 1, u"", 0, 0, {OPOS_E_NOTCLAIMED}},
        {"disabled", [](auto& p) { p.enabled = false; }, 1, u"", 0, 0, {OPOS_E_DISABLED}},
        {"type 0", Sideways, 1, u"", 0, 0, kBadFormat},
        {"type 4 (PNG has none)", Sideways, 1, u"", 4, 0, kBadFormat},
        {"journal", Sideways, 1, u"", 1, 0, kIllegal},
        {"no data", Sideways, 2, u"", 1, 0, kIllegal},
        {"a character that is no byte", Sideways, 2, wide, 1, 0, kIllegal},
        {"sideways without bitmaps", Sideways, 2, bmp, 1, 0, kIllegal},
        {"not an image", {}, 2, u"GIF89a..", 3, 0, {OPOS_E_NOEXIST}},
        {"width", {}, 2, bmp, 1, 0, kIllegal},
        {"printed", {}, 2, bmp, 1, 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeBitmapPrinter p(folder.Path());
        if (c.setup)
            c.setup(p);
        // Alignment is 0, a valid position, so it cannot be the cause of a refusal.
        EXPECT_EQ(RunPrintMemoryBitmap(p, c.station, c.data, c.type, c.width, 0), c.result);
        EXPECT_EQ(p.submitted.size(), c.result.Ok() ? 1u : 0u);
    }
}

TEST(BitmapExtensions, TheLastThreeCharactersDecideInAnyCase) {
    // No dot is needed: "bmp" alone and "xpng" pass because only the ending counts.
    for (const WString name : {u"a.bmp", u"A.BMP", u"x.Jpg", u"x.gif", u"x.pNg", u"bmp", u"xpng"})
        EXPECT_TRUE(HasImageExtension(name)) << WideToUtf8(name);
    // "x.jpeg" fails as it ends in "peg", "x.png " because the space is one of the last three
    // characters, and "mp" because it is too short.
    for (const WString name : {u"", u"mp", u"x.jpeg", u"x.tiff", u"x.bm", u"x.png ", u"x.b\u00e9p"})
        EXPECT_FALSE(HasImageExtension(name)) << WideToUtf8(name);
}

}  // namespace
}  // namespace qlpos::test
