// Which files may decide what code runs: only those that nobody but their owner and root can
// change, through the file itself, the folder it lies in, or the folder behind a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/trusted_file.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

namespace fs = std::filesystem;

// The ownership test expects this number spelled out in the reason, as "belongs to user 65534", so
// the two must change together.
constexpr uid_t kNobody = 65534;

// A folder with a file in it; the file's and the folder's modes are set by each case.
struct Layout {
    fs::path folder;
    fs::path file;
};

// Each case starts with a fresh folder holding store.db at mode 0644, lets arrange change at most
// one mode, and checks the path that arrange returns. A refusal must give the cause, the path at
// fault and a chmod command for it, so the wording of the reason is part of what is tested.
TEST(TrustedFile, RefusesWhatOthersMayChange) {
    struct Case {
        const char* what;
        std::function<fs::path(const Layout&)> arrange;  // returns the path to check
        const char* reason;                              // a part of the reason; "" when trusted
        const char* names;                               // "folder" or "file": the path named
    };
    // ASSERT_EQ returns from the function it stands in, which here is only this lambda: a failed
    // chmod is recorded as a failure, but the case still runs on.
    const auto mode = [](const fs::path& path, mode_t m) { ASSERT_EQ(chmod(path.c_str(), m), 0); };
    const Case cases[] = {
        {"owner-only file in a private folder", [](const Layout& l) { return l.file; }, "", ""},
        {"read-only file",
         [&](const Layout& l) {
             // No write bit is set at all, not even the owner's: the check looks for write access
             // of others, not for one exact mode.
             mode(l.file, 0444);
             return l.file;
         },
         "", ""},
        {"file its group may write",
         [&](const Layout& l) {
             mode(l.file, 0664);
             return l.file;
         },
         "may be written by its group (mode 0664)", "file"},
        {"file anyone may write",
         [&](const Layout& l) {
             // Only the write bit for others is added to 0644. The group's bit stays clear, so the
             // reason has to say "anyone".
             mode(l.file, 0646);
             return l.file;
         },
         "may be written by anyone (mode 0646)", "file"},
        {"folder its group may write",
         [&](const Layout& l) {
             // The file keeps its 0644, so the folder alone can cause the refusal.
             mode(l.folder, 0775);
             return l.file;
         },
         "may be written by its group (mode 0775)", "folder"},
        {"sticky folder anyone may write",
         [&](const Layout& l) {
             // The sticky bit does not excuse the folder that holds the checked file itself,
             // unlike a sticky folder that is merely passed through in ChecksEveryFolderOnTheWay.
             mode(l.folder, 01777);
             return l.file;
         },
         "may be written by anyone (mode 1777)", "folder"},
        {"missing file in a private folder", [](const Layout& l) { return l.folder / "not-yet"; },
         "", ""},
        {"missing file in a folder anyone may write",
         [&](const Layout& l) {
             // There is no file to judge, so the folder decides: whoever may write it could create
             // the file first.
             mode(l.folder, 0777);
             return l.folder / "not-yet";
         },
         "may be written by anyone", "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Layout layout{dir.Path(), dir.Path() / "store.db"};
        std::ofstream(layout.file) << "x";
        // The umask decides the mode of a file that ofstream creates. With a umask of 002 it would
        // be 0664, and the cases meant to be trusted would be refused.
        mode(layout.file, 0644);
        const fs::path checked = c.arrange(layout);
        const std::string reason = UntrustedFileReason(checked.string());
        // Trusted cases need this branch of their own, because searching for an empty string
        // succeeds in any reason and would hide a refusal.
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The names field gives both the word and the path: for "folder" the reason must contain
        // "the folder" with the path of the folder, and the chmod command must aim at that same
        // path.
        const fs::path named = std::string(c.names) == "folder" ? layout.folder : layout.file;
        EXPECT_NE(reason.find(std::string("the ") + c.names + " " + named.string()),
                  std::string::npos)
            << reason;
        EXPECT_NE(reason.find("chmod go-w " + named.string()), std::string::npos) << reason;
    }
}

// The link and its target lie in different folders. Between the two checks only the mode of the
// target's folder changes, so the new verdict shows that this folder is judged although the path
// passed in never mentions it.
TEST(TrustedFile, ALinkIsJudgedByWhereItLeads) {
    TempDir safe;
    TempDir open;
    const fs::path target = open.Path() / "libserver.so";
    std::ofstream(target) << "x";
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    const fs::path link = safe.Path() / "libserver.so";
    fs::create_symlink(target, link);
    EXPECT_EQ(UntrustedFileReason(link.string()), "");

    ASSERT_EQ(chmod(open.Path().c_str(), 0777), 0);
    const std::string reason = UntrustedFileReason(link.string());
    EXPECT_NE(reason.find("the folder " + open.Path().string()), std::string::npos) << reason;
}

// Every folder from the root down counts, and the folder of every link on the way: whoever may
// write one of them may swap what lies further on. A sticky folder (/tmp) may be passed through
// to an entry of this user's or root's own.
TEST(TrustedFile, ChecksEveryFolderOnTheWay) {
    struct Case {
        const char* what;
        // Lays out folders under root around the file good (mode 0644, in the private folder
        // root/good) and returns the path to check.
        std::function<fs::path(const fs::path& root, const fs::path& good)> arrange;
        const char* named;  // the folder (under root) the reason names; nullptr: trusted
    };
    // The chmod is needed because the umask trims the mode of a new folder: 0777 under a umask of
    // 022 becomes 0755. The path is returned so that calls can be nested, the outer folder being
    // made first. EXPECT_EQ is used since ASSERT_EQ cannot stand in a function that returns a
    // value.
    const auto folder = [](const fs::path& path, mode_t mode) {
        fs::create_directory(path);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    const Case cases[] = {
        {"two links through a folder anyone may write",
         [&](const fs::path& root, const fs::path& good) {
             // The way is chain.db, then ww/hop, then good/good.db. Only the middle step lies in
             // the open folder, so looking at the first link and the final file would miss it.
             fs::create_symlink(good, folder(root / "ww", 0777) / "hop");
             fs::create_symlink(root / "ww" / "hop", root / "chain.db");
             return root / "chain.db";
         },
         "ww"},
        {"a link to a folder anyone may write, then a private one",
         [&](const fs::path& root, const fs::path&) {
             // Here the link stands in the middle of the path: via leads to ww, and the 0700 of
             // safe does not help, since a writer of ww can put another safe in its place.
             const fs::path safe = folder(folder(root / "ww", 0777) / "safe", 0700);
             std::ofstream(safe / "r.db") << "x";
             fs::create_symlink(root / "ww", root / "via");
             return root / "via" / "safe" / "r.db";
         },
         "ww"},
        {"a private folder inside one anyone may write",
         [&](const fs::path& root, const fs::path&) {
             const fs::path safe = folder(folder(root / "ww", 0777) / "safe", 0700);
             std::ofstream(safe / "r.db") << "x";
             return safe / "r.db";
         },
         "ww"},
        {"a private folder inside one its group may write",
         [&](const fs::path& root, const fs::path&) {
             const fs::path safe = folder(folder(root / "gw", 0770) / "safe", 0700);
             std::ofstream(safe / "r.db") << "x";
             return safe / "r.db";
         },
         "gw"},
        {"a relative link that climbs out of its folder",
         [&](const fs::path& root, const fs::path&) {
             std::ofstream(folder(root / "ww", 0777) / "r.db") << "x";
             // A relative link counts from the folder it lies in, so from root/good this text
             // leads to root/ww/r.db.
             fs::create_symlink("../ww/r.db", root / "good" / "up");
             return root / "good" / "up";
         },
         "ww"},
        {"a way back out of a folder anyone may write (.. cannot be swapped)",
         [&](const fs::path& root, const fs::path&) {
             // Joining paths with / does not normalise them, so the check really receives the ".."
             // step.
             folder(root / "ww", 0777);
             return root / "ww" / ".." / "good" / "good.db";
         },
         nullptr},
        {"a private folder inside a sticky one anyone may write",
         [&](const fs::path& root, const fs::path&) {
             // In a sticky folder others cannot rename or remove an entry they do not own, so own
             // stays in place even though anyone may write its parent.
             const fs::path own = folder(folder(root / "sticky", 01777) / "own", 0700);
             std::ofstream(own / "r.db") << "x";
             return own / "r.db";
         },
         nullptr},
        {"a link of one's own in a sticky folder",
         [&](const fs::path& root, const fs::path& good) {
             fs::create_symlink(good, folder(root / "sticky", 01777) / "r.db");
             return root / "sticky" / "r.db";
         },
         nullptr},
        {"two links through private folders",
         [&](const fs::path& root, const fs::path& good) {
             // This has the same shape as the first case, with 0755 in place of 0777: the refusal
             // there comes from the mode and not from the number of links.
             fs::create_symlink(good, folder(root / "own", 0755) / "hop");
             fs::create_symlink(root / "own" / "hop", root / "chain.db");
             return root / "chain.db";
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const fs::path good = folder(root.Path() / "good", 0700) / "good.db";
        std::ofstream(good) << "x";
        ASSERT_EQ(chmod(good.c_str(), 0644), 0);
        const fs::path checked = c.arrange(root.Path(), good);
        const std::string reason = UntrustedFileReason(checked.string());
        if (!c.named) {
            EXPECT_EQ(reason, "");
            continue;
        }
        // The trailing " may be" ends the path, so a reason that names root/ww/safe does not pass
        // for one that names root/ww.
        EXPECT_NE(reason.find("the folder " + (root.Path() / c.named).string() + " may be"),
                  std::string::npos)
            << reason;
    }
}

TEST(TrustedFile, TellsWhereThePathLedAndWhetherAnOpenedFileIsThatFile) {
    TempDir dir;
    const fs::path file = dir.Path() / "store.db";
    std::ofstream(file) << "x";
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    fs::create_symlink(file, dir.Path() / "link");
    CheckedFile checked;
    // The check is given the link but reports the file behind it, and checked is then what an
    // opened descriptor is compared with.
    ASSERT_EQ(UntrustedFileReason((dir.Path() / "link").string(), &checked), "");
    EXPECT_EQ(checked.resolved, file.string());
    EXPECT_TRUE(checked.exists);

    const int same = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(UntrustedDescriptorReason(same, checked), "");
    // Another file put at the name after the check is not the one checked.
    fs::remove(file);
    // The descriptor same is still open, which keeps the removed file's inode in use, so the new
    // file cannot be given the same inode number.
    std::ofstream(file) << "y";
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(UntrustedDescriptorReason(other, checked).find("was replaced"), std::string::npos);
    ::close(same);
    ::close(other);

    // A missing file is no reason to refuse. The caller learns from exists that nothing is there,
    // and from resolved where the path leads.
    CheckedFile missing;
    EXPECT_EQ(UntrustedFileReason((dir.Path() / "not-yet").string(), &missing), "");
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.resolved, (dir.Path() / "not-yet").string());
}

TEST(TrustedFile, RefusesAFileOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const fs::path file = dir.Path() / "store.db";
    std::ofstream(file) << "x";
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    // The mode stays at 0644, so the owner alone causes the refusal.
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    const std::string reason = UntrustedFileReason(file.string());
    EXPECT_NE(reason.find("the file " + file.string() + " belongs to user 65534"),
              std::string::npos)
        << reason;

    // The file goes back to root first, so that in the second check only the folder's owner can be
    // at fault.
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
    EXPECT_NE(UntrustedFileReason(file.string()).find("the folder " + dir.Path().string()),
              std::string::npos);
}

}  // namespace
}  // namespace qlpos::test
