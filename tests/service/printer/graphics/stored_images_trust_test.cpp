// Whatever lies among the stored image files goes to the printer, so only what this user (or
// root) alone may change is used: what is planted at a slot file or at a name a save uses, a
// folder others may write, and where the files live when the printer names no folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/image/image.h"
#include "service/printer/graphics/bitmap_calls.h"
#include "service/printer/graphics/raster.h"
#include "service/printer/graphics/stored_images.h"
#include "tests/service/printer/translate/translate_test_support.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

namespace fs = std::filesystem;

// Plants links, FIFOs, oversized files and files or folders with loose permissions where
// CStoredImages looks, and checks that loading, saving and deleting do not reach through them. A
// load must leave a doubtful slot empty yet still fill the good one beside it. A save goes by way
// of a new file under a temporary name, so one test takes over the naming through
// SetTemporaryNames. The last group changes the environment and the working folder, which belong
// to the whole process, to check which folder is chosen when none is named.
constexpr uid_t kNobody = 65534;

void PutText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string TextOf(const fs::path& path) {
    return ReadFileBytes(path);
}

Bytes SlotOf(std::span<const BYTE> slot) {
    return Bytes(slot.begin(), slot.end());
}

// lstat looks at the name itself, so a link is reported as a link and not as what it leads to. The
// result holds the type and the permission bits.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// The folder of the slot files, and a file elsewhere that nothing may write through to.
class StoredImagesTrust : public ::testing::Test {
  protected:
    void SetUp() override {
        PutText(m_victim, "victim");
        PutText(Slot("rec2.bin"), "B2");  // a good file beside each planted one still loads
    }
    fs::path Slot(const std::string& name) const { return m_folder.Path() / name; }

    // The order matters: m_victim takes its path from m_elsewhere, and m_images from m_folder,
    // while the fixture is being built.
    TempDir m_folder;
    TempDir m_elsewhere;
    const fs::path m_victim = m_elsewhere.Path() / "victim.bin";
    CStoredImages m_images{m_folder.Path()};
};

// Each case is planted at a bitmap's and a logo's file. A load that waited on the FIFO or read the
// device to its end would hang, so finishing is part of the check.
TEST_F(StoredImagesTrust, OnlyAPlainFileOfItsOwnFillsASlot) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& slot, const fs::path& victim)> plant;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a link to a file elsewhere",
         [](auto& slot, auto& victim) { fs::create_symlink(victim, slot); }},
        {"a link to an endless device",
         [](auto& slot, auto&) { fs::create_symlink("/dev/zero", slot); }},
        {"a FIFO (no writer ever comes)",
         [](auto& slot, auto&) { ASSERT_EQ(mkfifo(slot.c_str(), 0600), 0); }},
        {"a file above the bound",
         [](auto& slot, auto&) {
             // resize_file needs a file that exists, so an empty one is made first.
             PutText(slot, "");
             fs::resize_file(slot, CStoredImages::kMaxFileBytes + 1);  // sparse: cheap
         }},
        {"a file of 600 MB",
         [](auto& slot, auto&) {
             PutText(slot, "");
             fs::resize_file(slot, std::uintmax_t{600} << 20);
         }},
        {"a file anyone may write",
         [](auto& slot, auto&) {
             PutText(slot, "B1");
             // Set after creation, since the umask could strip the write bits from a new file. The
             // content is as plain as that of rec2.bin, so only the mode can be the reason for
             // refusal.
             ASSERT_EQ(chmod(slot.c_str(), 0666), 0);
         }},
        {"a file its group may write",
         [](auto& slot, auto&) {
             PutText(slot, "B1");
             ASSERT_EQ(chmod(slot.c_str(), 0620), 0);
         }},
        {"a folder", [](auto& slot, auto&) { fs::create_directory(slot); }},
        {"a file of another user",
         [](auto& slot, auto&) {
             PutText(slot, "B1");
             ASSERT_EQ(chown(slot.c_str(), kNobody, kNobody), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0)
            continue;  // giving a file to another user needs root
        for (const char* name : {"rec1.bin", "logotop.bin"}) {
            std::error_code ignored;
            // Clears what the case before left, which may be a folder. remove_all takes away a
            // link and not its target.
            fs::remove_all(Slot(name), ignored);
            // An ASSERT that fails inside a plant leaves only that lambda, and the loop goes on.
            c.plant(Slot(name), m_victim);
        }
        // Filled first, so that the check below shows a refused file emptying the slot.
        m_images.SetBitmap(1, Data("stale"));
        m_images.LoadAll();
        EXPECT_TRUE(m_images.Bitmap(1).empty());
        EXPECT_TRUE(m_images.Logo(LogoLocation::Top).empty());
        EXPECT_EQ(SlotOf(m_images.Bitmap(2)), Data("B2"));
        EXPECT_FALSE(m_images.LoadBitmapFile(1));
        EXPECT_EQ(TextOf(m_victim), "victim");
    }
}

TEST_F(StoredImagesTrust, ASaveReplacesWhatIsPlantedAndWritesThroughNothing) {
    struct Case {
        const char* what;
        const char* planted;  // the name planted in the folder
        bool link;            // a link to the victim there, else a FIFO
        bool logo;            // SetLogo's save, else SetBitmap's (bitmap 1)
    };
    const Case cases[] = {
        {"a link at the bitmap's file", "rec1.bin", true, false},
        {"a FIFO at the bitmap's file", "rec1.bin", false, false},
        {"a link at the logo's file", "logotop.bin", true, true},
        {"a link at the name the logo's new file once had", "logotop.bin.new", true, true},
        {"a link at the name of the new file", "planted", true, false},
        {"a link at the name of the logo's new file", "planted", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        CStoredImages images{folder.Path()};
        const fs::path planted = folder.Path() / c.planted;
        if (c.link)
            fs::create_symlink(m_victim, planted);
        else
            ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
        // The first name tried for the new file is the planted one; the next is free.
        int tried = 0;
        // Only the last two cases have something at "planted", so there the save must move on to a
        // second name such as ".logotop.bin.fresh". In the other four the first name is free.
        images.SetTemporaryNames([&tried](const std::string& file) {
            return ++tried == 1 ? std::string("planted") : "." + file + ".fresh";
        });

        const fs::path file = folder.Path() / (c.logo ? "logotop.bin" : "rec1.bin");
        if (c.logo) {
            EXPECT_EQ(images.SaveLogoFile(LogoLocation::Top, Data("new")), OPOS_SUCCESS);
            EXPECT_EQ(SlotOf(images.Logo(LogoLocation::Top)), Data("new"));
        } else {
            // A plain file here would be refused with OPOS_E_EXISTS, but a link or a FIFO gives
            // way to the new file.
            EXPECT_EQ(images.SaveBitmapFile(1, Data("new")), OPOS_SUCCESS);
            EXPECT_EQ(SlotOf(images.Bitmap(1)), Data("new"));
        }
        EXPECT_EQ(TextOf(m_victim), "victim");
        // ModeOf does not follow links, so a link left in place stops here too, before TextOf
        // could read the victim through it.
        if (!S_ISREG(ModeOf(file))) {
            ADD_FAILURE() << "not replaced by a file (and reading it could wait for ever)";
            continue;
        }
        EXPECT_EQ(TextOf(file), "new");
        EXPECT_EQ(ModeOf(file) & 0777, 0600u);
        // True for the three cases that plant beside the final name, all of them links.
        if (planted != file) {
            EXPECT_TRUE(fs::is_symlink(planted)) << "a taken name is left alone";
        }
    }
}

TEST_F(StoredImagesTrust, ClearingABitmapRemovesALinkNotWhatItLeadsTo) {
    fs::create_symlink(m_victim, Slot("rec1.bin"));
    EXPECT_TRUE(m_images.DeleteBitmapFile(1));
    // symlink_status asks about the link itself; plain exists follows it and would miss a link
    // whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Slot("rec1.bin"))));
    EXPECT_EQ(TextOf(m_victim), "victim");
}

TEST_F(StoredImagesTrust, AFolderOthersMayChangeIsNotUsed) {
    struct Case {
        const char* what;
        // Makes the folder (or the way to it) under root and returns the folder to use.
        std::function<fs::path(const fs::path& root)> arrange;
    };
    // The umask cuts the mode of a new folder, so chmod sets the exact bits afterwards. The check
    // is an EXPECT because ASSERT cannot be used in a function that returns a value.
    const auto makeFolder = [](const fs::path& path, mode_t mode) {
        fs::create_directory(path);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    // The sticky bit stops users from removing one another's files but not from adding new ones,
    // so 01777 is refused like 0777.
    const Case cases[] = {
        {"a folder anyone may write", [&](auto& root) { return makeFolder(root / "f", 0777); }},
        {"a folder its group may write", [&](auto& root) { return makeFolder(root / "f", 0770); }},
        {"a sticky folder anyone may write",
         [&](auto& root) { return makeFolder(root / "f", 01777); }},
        {"a private folder inside one anyone may write",
         [&](auto& root) {
             // Whoever may write the parent can move the private folder away and put another in
             // its place, so the way there counts too.
             makeFolder(root / "open", 0777);
             return makeFolder(root / "open" / "f", 0700);
         }},
        {"a link to a private folder, in a folder anyone may write",
         [&](auto& root) {
             makeFolder(root / "f", 0700);
             makeFolder(root / "open", 0777);
             // The target is private, but the link lies in an open folder and could be swapped for
             // one that leads elsewhere.
             fs::create_symlink(root / "f", root / "open" / "link");
             return root / "open" / "link";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const fs::path folder = c.arrange(root.Path());
        PutText(folder / "rec1.bin", "B1");
        // The file itself meets the rules, so an empty slot after loading can only be due to the
        // folder.
        ASSERT_EQ(chmod((folder / "rec1.bin").c_str(), 0600), 0);
        CStoredImages images{folder};
        images.LoadAll();
        EXPECT_TRUE(images.Bitmap(1).empty());
        // Number 2 has no file yet, so this refusal cannot be the one an existing bitmap gets.
        EXPECT_EQ(images.SaveBitmapFile(2, Data("B2")), OPOS_E_FAILURE);
        EXPECT_EQ(images.SaveLogoFile(LogoLocation::Top, Data("T")), OPOS_E_FAILURE);
        EXPECT_FALSE(images.DeleteBitmapFile(1));
        EXPECT_FALSE(fs::exists(folder / "rec2.bin"));
        EXPECT_FALSE(fs::exists(folder / "logotop.bin"));
        EXPECT_TRUE(fs::exists(folder / "rec1.bin"));
        EXPECT_TRUE(images.Bitmap(2).empty());
    }
}

TEST(StoredImagesFolder, IsTheUsersStateFolderByTheXdgRules) {
    // Copied into a string at once, because getpwuid returns storage that a later call may
    // overwrite.
    const std::string passwdHome = getpwuid(geteuid())->pw_dir;
    struct Case {
        const char* what;
        const char* state;  // XDG_STATE_HOME, nullptr: unset
        const char* home;   // HOME, nullptr: unset
        std::string folder;
    };
    // A usable XDG_STATE_HOME comes first, then HOME, then the home in the password database. An
    // empty value counts as unset.
    const Case cases[] = {
        {"XDG_STATE_HOME set", "/x/state", "/h", "/x/state/qlpos"},
        {"XDG_STATE_HOME unset", nullptr, "/h", "/h/.local/state/qlpos"},
        {"XDG_STATE_HOME empty", "", "/h", "/h/.local/state/qlpos"},
        {"XDG_STATE_HOME relative, so invalid", "state", "/h", "/h/.local/state/qlpos"},
        {"HOME unset too", nullptr, nullptr, passwdHome + "/.local/state/qlpos"},
        {"HOME empty", nullptr, "", passwdHome + "/.local/state/qlpos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv state("XDG_STATE_HOME", c.state);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(CStoredImages::StateFolder(), fs::path(c.folder));
        EXPECT_EQ(CStoredImages().Folder(), fs::path(c.folder));
        EXPECT_EQ(CStoredImages("/named").Folder(), fs::path("/named"));
    }
}

// Makes folder the process's current directory for its lifetime.
class WorkingFolder {
  public:
    explicit WorkingFolder(const fs::path& folder) : m_before(fs::current_path()) {
        fs::current_path(folder);
    }
    // Make this object after the TempDir it enters: locals are destroyed in reverse, so the
    // process has left the folder before that is removed.
    ~WorkingFolder() { fs::current_path(m_before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    fs::path m_before;
};

TEST(StoredImagesFolder, FilesGoToThePrivateStateFolderAndNotTheWorkingFolder) {
    TempDir state;
    TempDir working;
    // A file saved by a bare name would land here, and the folder is expected to stay empty.
    const WorkingFolder inWorking(working.Path());
    // Neither the state folder nor its parents exist yet.
    const ScopedEnv xdg("XDG_STATE_HOME", (state.Path() / "a" / "b").c_str());
    CStoredImages images;
    images.LoadAll();
    EXPECT_FALSE(fs::exists(state.Path() / "a")) << "loading creates nothing";

    ASSERT_EQ(images.SaveBitmapFile(1, Data("B1")), OPOS_SUCCESS);
    ASSERT_EQ(images.SaveLogoFile(LogoLocation::Bottom, Data("BTM")), OPOS_SUCCESS);
    const fs::path folder = state.Path() / "a" / "b" / "qlpos";
    EXPECT_EQ(TextOf(folder / "rec1.bin"), "B1");
    EXPECT_EQ(TextOf(folder / "logobtm.bin"), "BTM");
    // Each level the save had to make is checked, and the mask 07777 makes set-id and sticky bits
    // count too.
    for (const fs::path& made : {state.Path() / "a", state.Path() / "a" / "b", folder})
        EXPECT_EQ(ModeOf(made) & 07777, 0700u) << made;
    EXPECT_TRUE(fs::is_empty(working.Path()));

    // A new object under the same environment must find the same folder and accept the files the
    // first one wrote.
    CStoredImages again;
    again.LoadAll();
    EXPECT_EQ(SlotOf(again.Bitmap(1)), Data("B1"));
    EXPECT_EQ(SlotOf(again.Logo(LogoLocation::Bottom)), Data("BTM"));
}

TEST(StoredImagesFolder, ANamedFolderIsUsedAsItIsAndNeverCreated) {
    TempDir named;
    // Gives the default folder a known place, so the last check can show that the failed save did
    // not fall back to it.
    const TempStateHome state;
    CStoredImages images{named.Path() / "missing"};
    EXPECT_EQ(images.SaveBitmapFile(1, Data("B1")), OPOS_E_FAILURE);
    EXPECT_FALSE(fs::exists(named.Path() / "missing"));
    images.SetFolder(named.Path());
    ASSERT_EQ(images.SaveBitmapFile(1, Data("B1")), OPOS_SUCCESS);
    EXPECT_EQ(TextOf(named.Path() / "rec1.bin"), "B1");
    EXPECT_FALSE(fs::exists(state.ImageFolder()));
}

TEST(StoredImagesFolder, SavingWorksWhereTheWorkingFolderCannotBeWritten) {
    // A working folder that is gone refuses every new file, to root as well.
    const TempStateHome state;
    TempDir gone;
    const WorkingFolder inGone(gone.Path());
    fs::remove(gone.Path());
    // Proves the premise: if a file could be created here, the saves below would show nothing.
    ASSERT_LT(::open("probe", O_WRONLY | O_CREAT | O_CLOEXEC, 0600), 0);
    CStoredImages images;
    EXPECT_EQ(images.SaveBitmapFile(4, Data("B4")), OPOS_SUCCESS);
    EXPECT_EQ(images.SaveLogoFile(LogoLocation::Top, Data("TOP")), OPOS_SUCCESS);
    EXPECT_EQ(TextOf(state.ImageFolder() / "rec4.bin"), "B4");
}

// The bound on a slot file's size covers everything SetBitmap and SetLogo can store: the
// command block of every image the loader takes (at most kMaxImagePixels, at most the widest
// model's 832 dots wide, placed at the largest position), and a logo's largest translation.
TEST(StoredImagesFolder, TheSizeBoundCoversTheLargestBlockThatCanBeStored) {
    constexpr LONG kWidestModel = 832;
    std::size_t largest = kMaxLogoSize;
    for (LONG width = 1; width <= kWidestModel; ++width) {
        // The tallest image the pixel limit allows at this width, rounded down.
        const auto height = static_cast<LONG>(kMaxImagePixels / static_cast<ULONGLONG>(width));
        // 0xFFFF is the largest position two bytes hold, and a position takes a four-byte command
        // in each band against three for centre or right.
        largest = std::max(largest, RasterBlockSize(width, height, 0xFFFF));
    }
    // A one-dot row still takes a whole byte, so width 1 spends a byte on each pixel where width 8
    // packs eight into one. It also has the most rows, and so the most bands.
    EXPECT_EQ(largest, RasterBlockSize(1, static_cast<LONG>(kMaxImagePixels), 0xFFFF));
    EXPECT_GE(CStoredImages::kMaxFileBytes, largest);
    EXPECT_LT(CStoredImages::kMaxFileBytes, largest * 2) << "a bound, not a blank cheque";
}

}  // namespace
}  // namespace qlpos::test
