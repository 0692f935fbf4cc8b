// Bitmaps and logos through the control object on the virtual printer: each image format
// printed byte-exact, the refusals with their codes, stored bitmaps recalled by ESC|#B also
// after the printer was closed and opened again, logos by ESC|tL and ESC|bL, and images handed
// over in memory; a printer's refusal reported with its reason, and files that are damaged or
// no files at all refused with nothing sent and nothing stored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/service/printer/endtoend/endtoend_fixture.h"
#include "tests/service/printer/graphics/graphics_test_support.h"
#include "tests/support/damaged_images.h"

namespace qlpos::test {
namespace {

// 10 x 2, the left half black, and its raster.
const Picture kSmall{"#####.....", "#####....."};
// After 1B 58 34 come the width in bytes, the number of rows, and the rows. Ten dots need two
// bytes, and five black dots from the left are 11111000 00000000, so each row is F8 00.
constexpr const char* kSmallRaster = "1B 58 34 02 02 F8 00 F8 00";

// What a bitmap call transmits: its bytes (no reset) and the status request.
std::string BitmapSent(const std::string& hex) {
    return hex + " " + kStatusRequestHex;
}

class BitmapEndToEnd : public EndToEnd {
  protected:
    // The image is written before the printer opens. The current directory is already the
    // temporary folder by then, because the members are constructed before SetUp runs.
    void SetUp() override {
        EndToEnd::SetUp();
        WriteBytes(m_folder.Path() / "small.bmp", BuildBmp({kSmall}, BmpLayout::Rle8));
        OpenRecording("[POSPRINTER]\nCapRecBitmap=1\n");
    }
    std::u16string Path(const std::string& name) const {
        return Utf8ToWide((m_folder.Path() / name).string());
    }
    // Closes the control object and opens it again on the same virtual printer, so whatever a test
    // still finds afterwards was kept outside the open session.
    void Reopen() {
        m_printer.Close();
        ASSERT_EQ(m_printer.Open(u"QLP-TEST"), OPOS_SUCCESS);
        ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
        m_printer.DeviceEnabled(true);
        // Enabling sends the line spacing, and the simulator's count runs on across opens: 1 after
        // SetUp, 2 after the first Reopen, 3 after the second. Waiting for it before Mark keeps
        // those bytes out of the next comparison. A test that sets the spacing itself before
        // Reopen would let this wait end too early.
        ASSERT_TRUE(m_sim.WaitForCommands("set-line-spacing", ++m_enables, 10s));
        Mark();
    }

    // The printer's stored image files: the state folder of the test's TempStateHome.
    std::filesystem::path ImageFolder() const { return m_registry.StateHome().ImageFolder(); }

    int m_enables = 1;  // the printer has been enabled this often
    TempDir m_folder;   // the current directory, with the images; no slot file goes here
    // Has to stay below m_folder: its initialiser reads that path, and as members are destroyed in
    // reverse order it goes before the folder does.
    CurrentDirectory m_inFolder{m_folder.Path()};
};

TEST_F(BitmapEndToEnd, EveryFormatPrintsByteExact) {
    struct Case {
        std::string file;
        LONG alignment;
        std::string sent;
    };
    std::filesystem::copy_file(GraphicsData("grey.jpg"), m_folder.Path() / "grey.jpg");
    std::filesystem::copy_file(GraphicsData("alpha.png"), m_folder.Path() / "alpha.png");
    std::filesystem::copy_file(GraphicsData("animated.gif"), m_folder.Path() / "animated.gif");
    // Two bytes by 10h, that is 16, rows, each with its left eight dots black.
    std::string grey = "1B 58 34 02 10";
    for (int y = 0; y < 16; ++y)
        grey += " FF 00";
    // Left sends no alignment at all. Centre and right are undone by 1B 61 00 after the line feed,
    // and the plain number 16 is a position in dots, sent as 1B 24 10 00 with nothing to undo.
    const Case cases[] = {
        {"small.bmp", PTR_BM_CENTER, std::string("1B 61 31 ") + kSmallRaster + " 0A 1B 61 00"},
        {"grey.jpg", PTR_BM_LEFT, grey + " 0A"},
        {"alpha.png", PTR_BM_RIGHT, "1B 61 32 1B 58 34 01 02 AA 5D 0A 1B 61 00"},
        {"animated.gif", 16, "1B 24 10 00 1B 58 34 01 04 F0 F0 F0 F0 0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path(c.file), PTR_BM_ASIS, c.alignment),
                  OPOS_SUCCESS);
        ExpectSent(BitmapSent(c.sent));
    }
}

TEST_F(BitmapEndToEnd, ATallImageGoesInBandsAndRestoresTheLineSpacing) {
    // 300 rows are more than the one-byte row count can express, so the image cannot go out as a
    // single raster. The diagonal dot makes neighbouring rows differ, so a lost or repeated row at
    // the join would show.
    Picture tall(300, "........");
    for (std::size_t y = 0; y < tall.size(); ++y)
        tall[y][y % 8] = '#';
    WriteBytes(m_folder.Path() / "tall.bmp", BuildBmp({tall}, BmpLayout::Indexed1));
    ASSERT_EQ(Set(PIDXPtr_RecLineSpacing, 40), OPOS_SUCCESS);
    // Setting the property transmits 1B 33 28 at once, 40 being 28h. Mark comes after its arrival
    // so that only the bitmap's own bytes are compared.
    ASSERT_TRUE(m_sim.WaitForBytes(Hex("1B 33 28"), 10s));
    Mark();
    ASSERT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path("tall.bmp"), PTR_BM_ASIS, PTR_BM_LEFT),
              OPOS_SUCCESS);
    std::string rows;
    for (std::size_t y = 0; y < tall.size(); ++y) {
        static const char* kHex[] = {"80", "40", "20", "10", "08", "04", "02", "01"};
        // The first band holds rows 0 to 254. Before row 255 come a line feed and a new header for
        // the remaining 45 rows, 2Dh.
        rows += std::string(y == 255 ? " 0A 1B 58 34 01 2D" : "") + " " + kHex[y % 8];
    }
    // Line spacing 0 lets the bands join without a gap. The 40 set above returns before the last
    // line feed, which therefore advances by the normal amount.
    ExpectSent(BitmapSent("1B 33 00 1B 58 34 01 FF" + rows + " 1B 33 28 0A"));
}

TEST_F(BitmapEndToEnd, RefusalsCarryTheirCodesAndSendNothing) {
    // No picture.jpeg exists in the folder either, yet the answer is a bad format and not
    // OPOS_E_NOEXIST: the format is judged before the file is looked for.
    EXPECT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path("picture.jpeg"), PTR_BM_ASIS, 0),
              OPOS_E_EXTENDED);
    EXPECT_EQ(m_printer.ResultCodeExtended(), OPOS_EPTR_BADFORMAT);
    EXPECT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path("missing.bmp"), PTR_BM_ASIS, 0),
              OPOS_E_NOEXIST);
    EXPECT_EQ(m_printer.ResultCode(), OPOS_E_NOEXIST);
    EXPECT_EQ(m_printer.PrintBitmap(PTR_S_JOURNAL, Path("small.bmp"), PTR_BM_ASIS, 0),
              OPOS_E_ILLEGAL);
    EXPECT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path("small.bmp"), 100000, 0), OPOS_E_ILLEGAL);
    EXPECT_EQ(m_printer.PrintMemoryBitmap(PTR_S_RECEIPT, u"GIF89a", 5, PTR_BM_ASIS, 0),
              OPOS_E_EXTENDED);
    EXPECT_EQ(m_printer.SetLogo(PTR_L_TOP, u""), OPOS_E_ILLEGAL);
    // One marker serves all the refusals above, since bytes from any of them would come before 7A
    // 0A.
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("7A 0A"));
}

TEST_F(BitmapEndToEnd, StoredBitmapsPrintThroughEscBAndOutliveTheOpen) {
    ASSERT_EQ(m_printer.SetBitmap(1, PTR_S_RECEIPT, Path("small.bmp"), PTR_BM_ASIS, PTR_BM_CENTER),
              OPOS_SUCCESS);
    EXPECT_EQ(m_printer.SetBitmap(1, PTR_S_RECEIPT, Path("small.bmp"), PTR_BM_ASIS, 0),
              OPOS_E_EXISTS);
    // Slot 1 and its line feed, empty slot 2's line feed, the data's own.
    const std::string recalled = std::string("41 1B 61 31 ") + kSmallRaster + " 0A 0A 0A";
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"A\x1b|1B\x1b|2B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission(recalled));

    Reopen();
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"A\x1b|1B\x1b|2B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission(recalled));
    EXPECT_TRUE(std::filesystem::exists(ImageFolder() / "rec1.bin"));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "rec1.bin"));

    ASSERT_EQ(m_printer.SetBitmap(1, PTR_S_RECEIPT, u"", 0, 0), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"A\x1b|1B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("41 0A 0A"));
    Reopen();
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"A\x1b|1B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("41 0A 0A"));
}

TEST_F(BitmapEndToEnd, LogosPrintThroughEscTLAndEscBL) {
    ASSERT_EQ(m_printer.SetLogo(PTR_L_TOP, u"\x1b|cA\x1b|2CQUOREL\n"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.SetBitmap(2, PTR_S_RECEIPT, Path("small.bmp"), PTR_BM_ASIS, 0),
              OPOS_SUCCESS);
    // The logo holds only a reference to slot 2, so printing it expands twice: ESC|bL to ESC|2B,
    // and that to the raster.
    ASSERT_EQ(m_printer.SetLogo(PTR_L_BOTTOM, u"\x1b|2B"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"\x1b|tLx\n\x1b|bL"), OPOS_SUCCESS);
    // A logo adds a line feed of its own. The top one ends with that of its text and then its own,
    // and the bottom one with that of the bitmap and then its own.
    ExpectSent(Transmission("1B 61 31 1D 21 01 51 55 4F 52 45 4C 0A 0A 78 0A " +
                            std::string(kSmallRaster) + " 0A 0A"));
    Reopen();
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"\x1b|bL"), OPOS_SUCCESS);
    ExpectSent(Transmission(std::string(kSmallRaster) + " 0A 0A"));
}

TEST_F(BitmapEndToEnd, MemoryBitmapsPrintEveryByteOfTheirData) {
    const Bytes bmp = ReadBytes(m_folder.Path() / "small.bmp");
    // Each file byte becomes one character, zero bytes included, because the string is built from
    // a range and not from a terminated text.
    const std::u16string data(bmp.begin(), bmp.end());
    ASSERT_EQ(m_printer.PrintMemoryBitmap(PTR_S_RECEIPT, data, PTR_BMT_BMP, 20, PTR_BM_LEFT),
              OPOS_SUCCESS);
    // Width 20 doubles the 10 x 2 image to 20 x 4: three bytes a row, with ten black dots as FF C0
    // 00.
    ExpectSent(BitmapSent("1B 58 34 03 04 FF C0 00 FF C0 00 FF C0 00 FF C0 00 0A"));

    ASSERT_EQ(Set(PIDX_BinaryConversion, OPOS_BC_NIBBLE), OPOS_SUCCESS);
    std::u16string nibbles;
    // Nibble conversion takes two characters a byte, each 30h plus four bits. These are not hex
    // digits above 9: 3Bh becomes "3;" and not "3B".
    for (const BYTE b : ReadBytes(GraphicsData("animated.gif"))) {
        nibbles += static_cast<char16_t>(u'0' + (b >> 4));
        nibbles += static_cast<char16_t>(u'0' + (b & 15));
    }
    ASSERT_EQ(m_printer.PrintMemoryBitmap(PTR_S_RECEIPT, nibbles, PTR_BMT_GIF, PTR_BM_ASIS, 0),
              OPOS_SUCCESS);
    ExpectSent(BitmapSent("1B 58 34 01 04 F0 F0 F0 F0 0A"));
}

TEST_F(BitmapEndToEnd, AsynchronousBitmapsCompleteWithTheirOutputId) {
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path("small.bmp"), PTR_BM_ASIS, 0),
              OPOS_SUCCESS);
    const LONG id = Get(PIDX_OutputID);
    ASSERT_TRUE(PumpUntilEvent("complete " + std::to_string(id)));
    // Alignment 0 sends no positioning command, so the raster comes first, and the asynchronous
    // job carries the same bytes as a direct call.
    ExpectSent(BitmapSent(std::string(kSmallRaster) + " 0A"));
}

// A printer that answers with its cover open or its paper out fails a bitmap call with that
// reason in ResultCodeExtended, as it fails PrintNormal.
TEST_F(BitmapEndToEnd, APrinterRefusalCarriesItsReason) {
    const Bytes bmp = ReadBytes(m_folder.Path() / "small.bmp");
    const std::u16string data(bmp.begin(), bmp.end());
    struct Call {
        const char* name;
        std::function<LONG()> call;
    };
    const Call calls[] = {
        {"PrintBitmap",
         [&] { return m_printer.PrintBitmap(PTR_S_RECEIPT, Path("small.bmp"), PTR_BM_ASIS, 0); }},
        {"PrintMemoryBitmap",
         [&] {
             return m_printer.PrintMemoryBitmap(PTR_S_RECEIPT, data, PTR_BMT_BMP, PTR_BM_ASIS, 0);
         }},
    };
    struct Reason {
        const char* name;
        sim::SensorState sensors;
        LONG extended;
    };
    const Reason reasons[] = {
        {"cover open", {.coverOpen = true}, OPOS_EPTR_COVER_OPEN},
        {"paper empty", {.paperEmpty = true}, OPOS_EPTR_REC_EMPTY},
    };
    for (const Call& c : calls) {
        for (const Reason& r : reasons) {
            SCOPED_TRACE(std::string(c.name) + ", " + r.name);
            m_sim.SetSensors(r.sensors);
            EXPECT_EQ(c.call(), OPOS_E_EXTENDED);
            EXPECT_EQ(m_printer.ResultCode(), OPOS_E_EXTENDED);
            EXPECT_EQ(m_printer.ResultCodeExtended(), r.extended);
        }
    }
}

// A file cut short (or a bitmap of headers only) is a file that cannot be decoded: each call
// refuses it with OPOS_E_NOEXIST, nothing reaches the printer and no slot file is written. The
// same images whole print and store.
TEST_F(BitmapEndToEnd, ADamagedImageIsRefusedWithNothingSentOrStored) {
    const auto memoryType = [](const std::string& extension) {
        // The content decides the format; the type only admits the data (PNG has none).
        return extension == "jpg" ? PTR_BMT_JPEG : extension == "gif" ? PTR_BMT_GIF : PTR_BMT_BMP;
    };
    for (const ImageCase& c : DamagedImages()) {
        SCOPED_TRACE(c.name);
        const std::string name = "cut." + c.extension;
        WriteBytes(m_folder.Path() / name, c.bytes);
        const std::u16string data(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path(name), PTR_BM_ASIS, 0), OPOS_E_NOEXIST);
        EXPECT_EQ(m_printer.SetBitmap(1, PTR_S_RECEIPT, Path(name), PTR_BM_ASIS, 0),
                  OPOS_E_NOEXIST);
        EXPECT_EQ(m_printer.PrintMemoryBitmap(PTR_S_RECEIPT, data, memoryType(c.extension),
                                              PTR_BM_ASIS, 0),
                  OPOS_E_NOEXIST);
        EXPECT_EQ(m_printer.ResultCode(), OPOS_E_NOEXIST);
    }
    // Only this print reached the printer, and slot 1 recalls nothing, also from its file
    // after a new open.
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\x1b|1B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("7A 0A 0A"));
    Reopen();
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\x1b|1B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("7A 0A 0A"));

    for (const ImageCase& c : WholeImages()) {
        SCOPED_TRACE(c.name);
        const std::string name = "whole." + c.extension;
        WriteBytes(m_folder.Path() / name, c.bytes);
        const std::u16string data(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path(name), PTR_BM_ASIS, 0), OPOS_SUCCESS);
        EXPECT_EQ(m_printer.PrintMemoryBitmap(PTR_S_RECEIPT, data, memoryType(c.extension),
                                              PTR_BM_ASIS, 0),
                  OPOS_SUCCESS);
        EXPECT_EQ(m_printer.SetBitmap(2, PTR_S_RECEIPT, Path(name), PTR_BM_ASIS, 0), OPOS_SUCCESS);
        EXPECT_EQ(m_printer.SetBitmap(2, PTR_S_RECEIPT, u"", 0, 0), OPOS_SUCCESS);
    }
}

// Opens a FIFO's writing end should the call under watch not have returned within the
// patience: a call blocked opening the FIFO then goes on (and reads its end at once), so
// that a test of old code fails instead of hanging.
class CFifoWatchdog {
  public:
    static constexpr auto kPatience = std::chrono::seconds(5);

    explicit CFifoWatchdog(std::filesystem::path fifo)
        : m_fifo(std::move(fifo)), m_thread([this] { Watch(); }) {}
    ~CFifoWatchdog() {
        {
            CLock lock(m_lock);
            m_returned = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    CFifoWatchdog(const CFifoWatchdog&) = delete;
    CFifoWatchdog& operator=(const CFifoWatchdog&) = delete;
    bool Fired() {
        CLock lock(m_lock);
        return m_fired;
    }

  private:
    void Watch() {
        CLock lock(m_lock);
        if (m_changed.wait_for(lock.Std(), kPatience, [this] { return m_returned; }))
            return;
        m_fired = true;
        const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

    const std::filesystem::path m_fifo;
    CMutex m_lock;
    std::condition_variable m_changed;
    bool m_returned = false;
    bool m_fired = false;
    std::thread m_thread;
};

// A FIFO, a device that never ends or a folder at the file name is no image file: the call
// returns at once with OPOS_E_NOEXIST, without waiting for a writer or reading for ever.
TEST_F(BitmapEndToEnd, WhatIsNoFileIsRefusedAtOnce) {
    const std::filesystem::path fifo = m_folder.Path() / "pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", m_folder.Path() / "zero.bmp");
    std::filesystem::create_directory(m_folder.Path() / "folder.bmp");
    for (const char* name : {"pipe.bmp", "zero.bmp", "folder.bmp"}) {
        SCOPED_TRACE(name);
        {
            CFifoWatchdog watchdog(fifo);
            EXPECT_EQ(m_printer.PrintBitmap(PTR_S_RECEIPT, Path(name), PTR_BM_ASIS, 0),
                      OPOS_E_NOEXIST);
            EXPECT_FALSE(watchdog.Fired()) << "PrintBitmap waited at the name";
        }
        {
            CFifoWatchdog watchdog(fifo);
            EXPECT_EQ(m_printer.SetBitmap(1, PTR_S_RECEIPT, Path(name), PTR_BM_ASIS, 0),
                      OPOS_E_NOEXIST);
            EXPECT_FALSE(watchdog.Fired()) << "SetBitmap waited at the name";
        }
    }
    // Nothing was sent, and slot 1 stayed empty.
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\x1b|1B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("7A 0A 0A"));
}

// A printer whose entry names a folder (ImageFolder) keeps its stored images there instead.
TEST_F(BitmapEndToEnd, TheEntrysImageFolderHoldsTheStoredImages) {
    TempDir named;
    WriteBytes(named.Path() / "rec5.bin", Bytes{0x42, 0x35});
    CRegKey entry;
    ASSERT_EQ(entry.Create(HKEY_LOCAL_MACHINE,
                           u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QLP-TEST"),
              ERROR_SUCCESS);
    ASSERT_EQ(entry.SetStringValue(u"ImageFolder", Utf8ToWide(named.Path().string()).c_str()),
              ERROR_SUCCESS);
    Reopen();
    ASSERT_EQ(m_printer.SetBitmap(1, PTR_S_RECEIPT, Path("small.bmp"), PTR_BM_ASIS, 0),
              OPOS_SUCCESS);
    ASSERT_EQ(m_printer.SetLogo(PTR_L_TOP, u"T"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"\x1b|5B"), OPOS_SUCCESS);
    ExpectSent(Transmission("42 35 0A"));
    EXPECT_EQ(HexOf(ReadBytes(named.Path() / "rec1.bin")), kSmallRaster);
    EXPECT_EQ(HexOf(ReadBytes(named.Path() / "logotop.bin")), "54");
    EXPECT_FALSE(std::filesystem::exists(ImageFolder()));
}

// A program started in a folder it may not write (/ for a user; here a folder that is gone,
// which refuses root as well) still stores bitmaps and logos.
TEST_F(BitmapEndToEnd, StoringWorksWhereTheWorkingFolderCannotBeWritten) {
    TempDir gone;
    const CurrentDirectory inGone(gone.Path());
    std::filesystem::remove(gone.Path());
    ASSERT_EQ(m_printer.SetBitmap(3, PTR_S_RECEIPT, Path("small.bmp"), PTR_BM_ASIS, 0),
              OPOS_SUCCESS);
    ASSERT_EQ(m_printer.SetLogo(PTR_L_BOTTOM, u"\x1b|3B"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"\x1b|bL"), OPOS_SUCCESS);
    ExpectSent(Transmission(std::string(kSmallRaster) + " 0A 0A"));
    EXPECT_TRUE(std::filesystem::exists(ImageFolder() / "rec3.bin"));
}

}  // namespace
}  // namespace qlpos::test
