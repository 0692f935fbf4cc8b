// Which files may decide what code runs: only those that nobody but their owner and root can
// change, through the file itself, the folder it lies in, or the folder behind a link.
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

// The expected text in RefusesAFileOfAnotherUser spells this number out as "user 65534", so a new
// value here has to be put there too.
constexpr uid_t kNobody = 65534;

// A folder with a file in it; the file's and the folder's modes are set by each case.
struct Layout {
    fs::path folder;
    fs::path file;
};

// Each case starts from the same trusted layout, a 0644 file in a new folder. Its arrange step
// loosens at most one mode and returns the path to check, so a refusal can be traced to that one
// change.
TEST(TrustedFile, RefusesWhatOthersMayChange) {
    struct Case {
        const char* what;
        std::function<fs::path(const Layout&)> arrange;  // returns the path to check
        const char* reason;                              // a part of the reason; "" when trusted
        const char* names;                               // "folder" or "file": the path named
    };
    // ASSERT_EQ returns only from this lambda. If chmod fails, the failure is recorded but the
    // case carries on with the old mode.
    const auto mode = [](const fs::path& path, mode_t m) { ASSERT_EQ(chmod(path.c_str(), m), 0); };
    const Case cases[] = {
        {"owner-only file in a private folder", [](const Layout& l) { return l.file; }, "", ""},
        {"read-only file",
         [&](const Layout& l) {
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
             // 0646 sets the write bit for others but not for the group, so the reason can only
             // come from the last digit.
             mode(l.file, 0646);
             return l.file;
         },
         "may be written by anyone (mode 0646)", "file"},
        {"folder its group may write",
         [&](const Layout& l) {
             mode(l.folder, 0775);
             return l.file;
         },
         "may be written by its group (mode 0775)", "folder"},
        {"sticky folder anyone may write",
         [&](const Layout& l) {
             // The sticky bit stops users from removing each other's files, but they can still add
             // their own, so the folder is refused all the same. The reason shows the mode with
             // that bit, as 1777.
             mode(l.folder, 01777);
             return l.file;
         },
         "may be written by anyone (mode 1777)", "folder"},
        {"missing file in a private folder", [](const Layout& l) { return l.folder / "not-yet"; },
         "", ""},
        {"missing file in a folder anyone may write",
         [&](const Layout& l) {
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
        // Set explicitly because the mode of a new file depends on the umask: with 002 it would be
        // 0664, which counts as untrusted.
        mode(layout.file, 0644);
        const fs::path checked = c.arrange(layout);
        const std::string reason = UntrustedFileReason(checked.string());
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        const fs::path named = std::string(c.names) == "folder" ? layout.folder : layout.file;
        EXPECT_NE(reason.find(std::string("the ") + c.names + " " + named.string()),
                  std::string::npos)
            << reason;
        // The suggested command must name the same path as the reason, so that it repairs the
        // folder when the folder is at fault.
        EXPECT_NE(reason.find("chmod go-w " + named.string()), std::string::npos) << reason;
    }
}

TEST(TrustedFile, ALinkIsJudgedByWhereItLeads) {
    TempDir safe;
    TempDir open;
    const fs::path target = open.Path() / "libserver.so";
    std::ofstream(target) << "x";
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    const fs::path link = safe.Path() / "libserver.so";
    fs::create_symlink(target, link);
    // With both folders still as created, the link passes. That makes the chmod below the only
    // cause of the refusal that follows.
    EXPECT_EQ(UntrustedFileReason(link.string()), "");

    ASSERT_EQ(chmod(open.Path().c_str(), 0777), 0);
    const std::string reason = UntrustedFileReason(link.string());
    // The folder named is the one holding the target, not the one holding the link, whose mode
    // never changed.
    EXPECT_NE(reason.find("the folder " + open.Path().string()), std::string::npos) << reason;
}

TEST(TrustedFile, RefusesAFileOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const fs::path file = dir.Path() / "store.db";
    std::ofstream(file) << "x";
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    const std::string reason = UntrustedFileReason(file.string());
    EXPECT_NE(reason.find("the file " + file.string() + " belongs to user 65534"),
              std::string::npos)
        << reason;

    // The file goes back to root before the folder is given away, so only the folder's owner can
    // be the cause of the second refusal.
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
    EXPECT_NE(UntrustedFileReason(file.string()).find("the folder " + dir.Path().string()),
              std::string::npos);
}

}  // namespace
}  // namespace qlpos::test
