// The store file itself: persistence, a store that cannot be written, damaged or foreign
// files, a missing folder, and several processes using one store at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_seam.h"
#include "tests/platform/registry/helpers.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as given, and truncation replaces whatever the file held. The
// stream closes on return, so the bytes are in the file before a caller opens it as a store.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns the whole file as raw bytes, so two results can be compared with == even when they
// contain NUL bytes.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points $QLPOS_REGISTRY at another file for one scope.
class StoreAt {
  public:
    explicit StoreAt(const fs::path& path) {
        setenv("QLPOS_REGISTRY", path.c_str(), 1);
        // Changing the variable is not enough while a connection is open: the reset drops it, so
        // the next registry call opens the file named now. The destructor resets again so that no
        // connection to this file outlives the scope.
        RegResetStore();
    }
    ~StoreAt() { RegResetStore(); }
};

// Every kind of call, reading and writing, so a broken store is seen to fail them all.
std::vector<std::pair<const char*, std::function<LONG()>>> EveryCall() {
    return {
        {"open",
         [] {
             CRegKey key;
             return key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE");
         }},
        {"create",
         [] {
             CRegKey key;
             return key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New");
         }},
        {"set",
         [] {
             const DWORD one = 1;
             // The value goes straight onto the predefined root handle, with no key opened first,
             // so the code returned is that of the write itself.
             return RegSetValueExW(HKEY_LOCAL_MACHINE, u"v", 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&one), sizeof(one));
         }},
        {"enumerate",
         [] {
             WCHAR name[256];
             // The length is both input and output, counted in characters rather than bytes, so it
             // has to start again at the buffer size on each call.
             DWORD length = 256;
             return RegEnumKeyExW(HKEY_CLASSES_ROOT, 0, name, &length, nullptr, nullptr, nullptr,
                                  nullptr);
         }},
        {"export",
         [] {
             std::string text;
             return RegExportText(HKEY_LOCAL_MACHINE, u"", &text);
         }},
        {"import",
         [] {
             return RegImportText("Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\X]\r\n",
                                  nullptr);
         }},
    };
}

TEST(RegistryStore, KeepsWhatWasWrittenAcrossConnections) {
    TempRegistry registry;
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v", REG_SZ, Utf16Bytes(u"x"));
    RegResetStore();
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v").data, Utf16Bytes(u"x"));
}

TEST(RegistryStore, ANewStoreHasTheMachineAndClassesKeys) {
    TempRegistry registry;
    // TempRegistry only provides a path. The file appears with the first registry call, even one
    // that merely asks whether a key exists, as the next two checks show.
    EXPECT_FALSE(fs::exists(registry.StorePath()));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"));
    EXPECT_TRUE(fs::exists(registry.StorePath()));
}

TEST(RegistryStore, ANewStoreIsReadableByAllAndWritableByItsOwnerWhateverTheUmask) {
    TempRegistry registry;
    // With a mask of 0 the system takes no permission bits away, so the mode seen below, 0644, is
    // exactly what the store code asked for. The mask belongs to the whole process and is put back
    // before the result is checked.
    const mode_t saved = umask(0);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"));
    umask(saved);
    EXPECT_EQ(fs::status(registry.StorePath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // A newly created store has to pass the same permission check that refuses loosened ones.
    EXPECT_EQ(RegStoreProblem(), "");
}

// The store decides which library every point-of-sale process loads: a store that anyone but
// its owner and root may change is never read, and the reason names the file.
TEST(RegistryStore, AStoreOthersMayChangeIsRefusedWithItsName) {
    struct Case {
        const char* what;
        std::function<fs::path(const TempRegistry&)> loosen;  // returns the path named
        const char* reason;
    };
    // Returns the path it changed, so a case can loosen a file and name it in one expression.
    // chmod ignores the umask, so the mode is set exactly as written.
    const auto chmodTo = [](const fs::path& path, mode_t mode) {
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    const Case cases[] = {
        {"store its group may write",
         [&](const TempRegistry& r) { return chmodTo(r.StorePath(), 0664); },
         "may be written by its group"},
        {"store anyone may write",
         [&](const TempRegistry& r) { return chmodTo(r.StorePath(), 0666); },
         "may be written by anyone"},
        {"write-ahead log anyone may write",
         [&](const TempRegistry& r) {
             // SQLite keeps its write-ahead log beside the database under the same name plus
             // "-wal". An empty log is enough here, because only its mode is being tested.
             const fs::path wal = r.StorePath().string() + "-wal";
             WriteFile(wal, "");
             return chmodTo(wal, 0666);
         },
         "may be written by anyone"},
        {"folder its group may write",
         [&](const TempRegistry& r) { return chmodTo(r.Folder(), 0770); },
         "may be written by its group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new registry for each case keeps one case's loosened permissions from causing the
        // refusal in the next.
        TempRegistry registry;
        // The store file must exist before its mode can be changed, and the value gives the mended
        // store something to prove it was read.
        WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v", REG_DWORD, DwordBytes(1));
        RegResetStore();
        const fs::path named = c.loosen(registry);
        // Reads are refused as well as writes, unlike a read-only store, where reads still work.
        for (const auto& [what, call] : EveryCall())
            EXPECT_EQ(call(), ERROR_ACCESS_DENIED) << what;
        const std::string problem = RegStoreProblem();
        // The message has two parts: it names the store in use, then the path at fault. For the
        // log case these differ: the store file is "not used", while the path ending in "-wal" is
        // what "may be written by anyone".
        EXPECT_NE(
            problem.find("the registry store " + registry.StorePath().string() + " is not used"),
            std::string::npos)
            << problem;
        EXPECT_NE(problem.find(named.string() + " " + c.reason), std::string::npos) << problem;

        // Mended, the same store is read again without a restart.
        chmodTo(named, fs::is_directory(named) ? 0700 : 0644);
        // There is no RegResetStore between mending and reading, so a refusal must not be
        // remembered: the permissions have to be looked at again on the next call.
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v").data, DwordBytes(1));
        EXPECT_EQ(RegStoreProblem(), "");
    }
}

// The whole way to the store counts: a folder anyone may write anywhere on it, or holding a
// link on it, could have the store swapped; /tmp's sticky bit protects the entries of their
// owners, so a private folder there serves.
TEST(RegistryStore, EveryFolderOnTheWayToTheStoreIsChecked) {
    struct Case {
        const char* what;
        // Lays out folders under root around the store file good (already written) and
        // returns the path to open.
        std::function<fs::path(const fs::path& root, const fs::path& good)> arrange;
        const char* refused;  // the folder named in the refusal, under root; nullptr: opens
    };
    const auto folder = [](const fs::path& path, mode_t mode) {
        fs::create_directory(path);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    const Case cases[] = {
        {"two links through a folder anyone may write",
         [&](const fs::path& root, const fs::path& good) {
             fs::create_symlink(good, folder(root / "ww", 0777) / "hop");
             fs::create_symlink(root / "ww" / "hop", root / "chain.db");
             return root / "chain.db";
         },
         "ww"},
        {"a private folder inside one anyone may write",
         [&](const fs::path& root, const fs::path& good) {
             const fs::path safe = folder(folder(root / "ww", 0777) / "safe", 0700);
             fs::copy_file(good, safe / "r.db");
             return safe / "r.db";
         },
         "ww"},
        {"a private folder inside a sticky one anyone may write",
         [&](const fs::path& root, const fs::path& good) {
             const fs::path own = folder(folder(root / "sticky", 01777) / "own", 0700);
             fs::copy_file(good, own / "r.db");
             return own / "r.db";
         },
         nullptr},
        {"a link of one's own in a sticky folder",
         [&](const fs::path& root, const fs::path& good) {
             fs::create_symlink(good, folder(root / "sticky", 01777) / "r.db");
             return root / "sticky" / "r.db";
         },
         nullptr},
    };
    const TempRegistry restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const fs::path good = folder(root.Path() / "good", 0755) / "good.db";
        {
            const StoreAt at(good);
            WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v", REG_DWORD, DwordBytes(1));
        }
        const fs::path opened = c.arrange(root.Path(), good);
        const StoreAt at(opened);
        if (!c.refused) {
            EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v").data, DwordBytes(1));
            EXPECT_EQ(RegStoreProblem(), "");
            continue;
        }
        for (const auto& [what, call] : EveryCall())
            EXPECT_EQ(call(), ERROR_ACCESS_DENIED) << what;
        const std::string problem = RegStoreProblem();
        EXPECT_NE(problem.find("the folder " + (root.Path() / c.refused).string() +
                               " may be written by anyone"),
                  std::string::npos)
            << problem;
    }
}

// What SQLite opens is the file that was checked: one swapped in after the check is refused.
fs::path g_swapIn;  // the file the hook renames over the checked one
void SwapStore(const std::string& real) {
    fs::rename(g_swapIn, real);
}

TEST(RegistryStore, AStoreSwappedInAfterTheCheckIsRefused) {
    const TempRegistry registry;
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v", REG_DWORD, DwordBytes(1));
    RegResetStore();
    g_swapIn = registry.Folder() / "other.db";
    fs::copy_file(registry.StorePath(), g_swapIn);
    registry::SetStoreOpenHook(&SwapStore);
    CRegKey key;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE"), ERROR_ACCESS_DENIED);
    const std::string problem = ::testing::internal::GetCapturedStderr();
    registry::SetStoreOpenHook(nullptr);
    EXPECT_NE(problem.find("the registry store " + registry.StorePath().string() + " is not used"),
              std::string::npos)
        << problem;
    EXPECT_NE(problem.find("was replaced while it was being opened"), std::string::npos) << problem;
    // Once nothing moves, the store (the swapped-in copy) opens again.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v").data, DwordBytes(1));
}

TEST(RegistryStore, AMissingStoreSaysHowToCreateIt) {
    TempRegistry registry;
    const fs::path folder = registry.Folder() / "missing";
    StoreAt at(folder / "registry.db");
    // No registry call comes first, so RegStoreProblem has to examine the store itself rather than
    // repeat an earlier failure.
    const std::string problem = RegStoreProblem();
    EXPECT_NE(problem.find("there is no registry store: " + (folder / "registry.db").string()),
              std::string::npos)
        << problem;
    // The suggested command creates the parent folder, not the store file, and mode 0755 gives
    // neither group nor others the right to write there.
    EXPECT_NE(problem.find("sudo install -d -m 0755 " + folder.string()), std::string::npos)
        << problem;
    EXPECT_NE(problem.find("QLPOS_REGISTRY"), std::string::npos) << problem;
}

TEST(RegistryStore, AnEmptyFileBecomesAStore) {
    TempRegistry registry;
    // A file of zero bytes counts as a store not yet filled in, whereas a file with unrecognised
    // content is rejected with ERROR_BADDB.
    WriteFile(registry.StorePath(), "");
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", u"v", REG_DWORD, DwordBytes(1));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", u"v").rc, ERROR_SUCCESS);
}

TEST(RegistryStore, AMissingFolderCannotBeOpened) {
    TempRegistry registry;
    const fs::path store = registry.Folder() / "missing" / "registry.db";
    StoreAt at(store);
    for (const auto& [what, call] : EveryCall())
        EXPECT_EQ(call(), ERROR_CANTOPEN) << what;
    // Even the create, set and import calls must not make the missing folder.
    EXPECT_FALSE(fs::exists(store.parent_path()));
}

TEST(RegistryStore, DamagedOrForeignFilesGiveAnErrorNotACrash) {
    TempRegistry registry;
    // A real store whose header says it belongs to another application (application id at
    // offset 68), and one cut short after its first page.
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", u"v", REG_BINARY, std::vector<BYTE>(8000, 1));
    // Closing the connection first leaves the complete store in the main file, so the copy read
    // next is whole.
    RegResetStore();
    const std::string valid = ReadFile(registry.StorePath());
    // The 8000-byte value pushes the file past one 4096-byte page. Without that, the cut at 4096 +
    // 100 bytes below could leave the file intact and the truncated case would test nothing.
    ASSERT_GT(valid.size(), 4096u);
    std::string foreign = valid;
    foreign.replace(68, 4, "ABCD");
    std::string garbage(8192, '\0');
    // A fixed formula makes the same garbage on every run, so a failure can be repeated: byte 0 is
    // 13, and byte 1 is 7932 % 251 = 151.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
    // The explicit length 16 keeps the NUL that ends the SQLite header string; built from the
    // literal alone, the string would stop after 15 characters.
    const std::pair<const char*, std::string> files[] = {
        {"garbage", garbage},
        {"text", "this is not a database\n"},
        {"sqlite header then garbage", std::string("SQLite format 3\0", 16) + garbage},
        {"foreign application", foreign},
        {"truncated", valid.substr(0, 4096 + 100)},
    };
    for (const auto& [name, bytes] : files) {
        const fs::path path = registry.Folder() / (std::string(name) + ".db");
        WriteFile(path, bytes);
        StoreAt at(path);
        for (const auto& [what, call] : EveryCall())
            EXPECT_EQ(call(), ERROR_BADDB) << name << ", " << what;
        // The comparison follows all the calls, writes included, so the file was neither repaired
        // nor replaced by a new store.
        EXPECT_EQ(ReadFile(path), bytes) << name << ": a damaged store is left as it is";
    }
}

// Makes a path read-only for one scope and gives the permissions back.
class ReadOnly {
  public:
    // The body uses m_path because the parameter has been moved from. The old permissions are read
    // before the new ones replace them, since the destructor needs them.
    ReadOnly(fs::path path, fs::perms perms) : m_path(std::move(path)) {
        m_saved = fs::status(m_path).permissions();
        fs::permissions(m_path, perms);
    }
    ~ReadOnly() { fs::permissions(m_path, m_saved); }

  private:
    fs::path m_path;
    fs::perms m_saved;
};

// The caller must have stored v = 5 under SOFTWARE\Ro, created the subkey Sub, and made the store
// read-only with no older connection left open.
void ExpectReadsWorkAndWritesAreDenied() {
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", u"v").data, DwordBytes(5));
    CRegKey existing;
    EXPECT_EQ(existing.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro"), ERROR_SUCCESS)
        << "opening an existing key writes nothing";
    std::string text;
    EXPECT_EQ(RegExportText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", &text), ERROR_SUCCESS);

    const DWORD one = 1;
    // Several writes go through the handle opened above, so holding an open key gives no way round
    // the denial. The set uses 6 rather than 5 so that a write that got through would show in the
    // final read. In the import text, "v"=- asks for the value to be deleted.
    const std::pair<const char*, std::function<LONG()>> writes[] = {
        {"set", [&] { return existing.SetDWORDValue(u"v", 6); }},
        {"set through a root",
         [&] {
             return RegSetValueExW(HKEY_LOCAL_MACHINE, u"w", 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&one), sizeof(one));
         }},
        {"delete value", [&] { return existing.DeleteValue(u"v"); }},
        {"create",
         [&] {
             CRegKey key;
             return key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro\\New");
         }},
        {"delete key", [&] { return RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro\\Sub"); }},
        {"delete tree", [&] { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro"); }},
        {"import",
         [&] {
             return RegImportText(
                 "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\SOFTWARE\\Ro]\r\n\"v\"=-\r\n",
                 nullptr);
         }},
    };
    for (const auto& [what, call] : writes)
        EXPECT_EQ(call(), ERROR_ACCESS_DENIED) << what;
    // An error code alone does not prove that nothing changed. The old value and the subkey must
    // both survive, which also rules out a tree delete that stopped halfway.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", u"v").data, DwordBytes(5));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro\\Sub"));
}

TEST(RegistryStore, AReadOnlyFileIsReadButNotWritten) {
    TempRegistry registry;
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro\\Sub", u"v", REG_DWORD, DwordBytes(5));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", u"v", REG_DWORD, DwordBytes(5));
    RegResetStore();
    const std::string before = ReadFile(registry.StorePath());
    {
        ReadOnly file(registry.StorePath(), fs::perms::owner_read | fs::perms::group_read);
        // File permissions are checked when a file is opened, so a connection made earlier could
        // still write. This reset forces a new open under the reduced permissions.
        RegResetStore();
        ExpectReadsWorkAndWritesAreDenied();
        RegResetStore();
    }
    EXPECT_EQ(ReadFile(registry.StorePath()), before);
}

TEST(RegistryStore, AStoreInAReadOnlyFolderIsReadButNotWritten) {
    TempRegistry registry;
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro\\Sub", u"v", REG_DWORD, DwordBytes(5));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", u"v", REG_DWORD, DwordBytes(5));
    RegResetStore();
    {
        // The execute bit is needed to reach files inside the folder at all. Without the write bit
        // nothing can be created beside the store, so writes must fail although the store file's
        // own mode is unchanged.
        ReadOnly folder(registry.Folder(), fs::perms::owner_read | fs::perms::owner_exec);
        RegResetStore();
        ExpectReadsWorkAndWritesAreDenied();
        RegResetStore();
    }
}

// The store as an installation leaves it: made by root in root's folder (0755, the file 0644)
// and closed, so one plain file; a point-of-sale process of another user reads it without
// being able to put the shared-memory file beside it. Not root, the folder is made read-only
// for its owner instead.
TEST(RegistryStore, AnotherUserReadsTheStoreButDoesNotWriteIt) {
    TempRegistry registry;
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro\\Sub", u"v", REG_DWORD, DwordBytes(5));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", u"v", REG_DWORD, DwordBytes(5));
    RegResetStore();
    ASSERT_FALSE(fs::exists(registry.StorePath().string() + "-shm"));
    const bool root = geteuid() == 0;
    constexpr fs::perms kOthersRead = fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec;
    constexpr fs::perms kNobodyWrites = kOthersRead & ~fs::perms::owner_write;
    ReadOnly folder(registry.Folder(), root ? kOthersRead : kNobodyWrites);
    fs::permissions(registry.StorePath(), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(2);
        RegResetStore();
        ExpectReadsWorkAndWritesAreDenied();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_FALSE(fs::exists(registry.StorePath().string() + "-shm"));
}

// Each child process writes its own values while the parent writes and reads too; every
// write of every process must be there at the end.
TEST(RegistryStore, ProcessesWriteAndReadAtOnce) {
    TempRegistry registry;
    constexpr int kChildren = 3;
    constexpr int kWrites = 40;
    // The parent's open connection and handle are inherited by the children and must not
    // disturb them.
    CRegKey parentKey;
    ASSERT_EQ(parentKey.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Procs"), ERROR_SUCCESS);

    // Returns a count of failures instead of using EXPECT, because a check that fails in a child
    // would not reach the parent's test result. Each value is who * 1000 + i, for example 2005 for
    // process 2, write 5, so a value from another process cannot pass as one's own.
    const auto writeAll = [&](int who) {
        int failures = 0;
        for (int i = 0; i < kWrites; ++i) {
            const WString path = u"SOFTWARE\\Procs\\P" + Utf8ToWide(std::to_string(who));
            const WString name = Utf8ToWide(std::to_string(i));
            CRegKey key;
            DWORD read = 0;
            // The order matters: once the process has created its own key, the list of subkeys
            // read through the inherited parentKey cannot rightly be empty. The first step that
            // fails ends the chain, so one round counts as at most one failure.
            if (key.Create(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS ||
                key.SetDWORDValue(name.c_str(), static_cast<DWORD>(who * 1000 + i)) !=
                    ERROR_SUCCESS ||
                parentKey.SubKeyNames().empty() ||
                key.QueryDWORDValue(name.c_str(), &read) != ERROR_SUCCESS ||
                read != static_cast<DWORD>(who * 1000 + i))
                ++failures;
        }
        return failures;
    };

    std::vector<pid_t> children;
    for (int child = 1; child <= kChildren; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit ends the child at once, without running the exit handlers or flushing the buffered
        // output it inherited from the parent, and without going on to the rest of the test.
        if (pid == 0)
            _exit(writeAll(child) == 0 ? 0 : 1);
        children.push_back(pid);
    }
    // The parent writes as number 0 before waiting for any child, so that its writes can overlap
    // with theirs.
    EXPECT_EQ(writeAll(0), 0);
    for (const pid_t pid : children) {
        int status = 0;
        // Waiting for every child also guarantees that all writes are finished before the totals
        // are checked. A child killed by a signal fails the WIFEXITED test.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }

    // The totals are read through a new connection, so they reflect what is in the store and not
    // what the parent's old connection had seen.
    RegResetStore();
    for (int who = 0; who <= kChildren; ++who) {
        CRegKey key;
        const WString path = u"SOFTWARE\\Procs\\P" + Utf8ToWide(std::to_string(who));
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
        // Each process used the names "0" to "39" under its own key, so a lost write leaves fewer
        // than 40 values.
        EXPECT_EQ(key.ValueNames().size(), static_cast<size_t>(kWrites)) << who;
        DWORD last = 0;
        EXPECT_EQ(key.QueryDWORDValue(Utf8ToWide(std::to_string(kWrites - 1)).c_str(), &last),
                  ERROR_SUCCESS);
        // For process 3 the last value is 3 * 1000 + 40 - 1 = 3039.
        EXPECT_EQ(last, static_cast<DWORD>(who * 1000 + kWrites - 1));
    }
}

// Another process creating the store while this one opens it, let in at each statement that
// this process runs in turn (through SQLite's statement trace, on every connection opened while
// armed). It comes in only while this process holds no write lock: it would wait for that lock
// while this process waits for it.
struct CCreationRace {
    int letInAt = 0;   // the statement (counted from 1) at whose start it comes in
    int seen = 0;      // statements started so far
    bool ran = false;  // it came in
    int status = -1;   // its exit status
};
CCreationRace* g_pRace = nullptr;

int OnStatement(unsigned, void*, void* statement, void*) {
    CCreationRace& race = *g_pRace;
    sqlite3* db = sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement));
    if (++race.seen >= race.letInAt && !race.ran &&
        sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE) {
        race.ran = true;
        race.status =
            RunCommand("'" + (BinDir() / "qlpos-reg").string() + "' list 'HKEY_LOCAL_MACHINE'")
                .status;
    }
    return 0;
}

int TraceNewConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    if (g_pRace)
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &OnStatement, nullptr);
    return SQLITE_OK;
}

// Traces the connections opened in its scope into race.
class CRaceArmed {
  public:
    explicit CRaceArmed(CCreationRace& race) {
        g_pRace = &race;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceNewConnection));
    }
    ~CRaceArmed() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&TraceNewConnection));
        g_pRace = nullptr;
    }
    CRaceArmed(const CRaceArmed&) = delete;
    CRaceArmed& operator=(const CRaceArmed&) = delete;
};

// A new store as the first of several processes leaves it an instant after finding the file
// empty: switched to WAL, nothing in it yet.
void BeginStore(const fs::path& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
}

// However the opening of a new store and its creation by another process interleave, the
// opening finds the store whole: never a store half made, taken for a damaged or foreign file.
TEST(RegistryStore, AStoreAnotherProcessCreatesDuringTheOpenIsFoundWhole) {
    TempRegistry registry;
    const auto openClasses = [] {
        CRegKey key;
        return key.Open(HKEY_CLASSES_ROOT, u"", KEY_READ);
    };
    // How many statements an open that nobody disturbs runs: the other process is let in
    // before each of them in turn.
    int statements = 0;
    {
        const fs::path path = registry.Folder() / "alone.db";
        BeginStore(path);
        StoreAt store(path);
        CCreationRace race{.letInAt = std::numeric_limits<int>::max()};
        CRaceArmed armed(race);
        ASSERT_EQ(openClasses(), ERROR_SUCCESS);
        statements = race.seen;
    }
    ASSERT_GT(statements, 2);
    int ran = 0;
    for (int at = 1; at <= statements; ++at) {
        const fs::path path = registry.Folder() / ("race" + std::to_string(at) + ".db");
        BeginStore(path);
        StoreAt store(path);
        CCreationRace race{.letInAt = at};
        {
            CRaceArmed armed(race);
            EXPECT_EQ(openClasses(), ERROR_SUCCESS) << "let in at statement " << at;
        }
        if (race.ran) {
            ++ran;
            EXPECT_EQ(race.status, 0) << "let in at statement " << at;
        }
        RegResetStore();
        EXPECT_EQ(openClasses(), ERROR_SUCCESS) << "let in at statement " << at;
    }
    EXPECT_GT(ran, statements / 2);
}

// Processes started one after the other on a store none of them has created yet, the later
// ones arriving while the first ones create it: every one of them, reading or writing, opens
// the store, and every write is in it. That moment is short, so it is met afresh many times.
TEST(RegistryStore, ProcessesCreatingTheStoreTogetherAllOpenIt) {
    TempRegistry registry;
    constexpr int kRounds = 200;
    constexpr int kChildren = 6;
    const auto valueName = [](int child) { return Utf8ToWide("P" + std::to_string(child)); };
    std::vector<std::string> failures;
    for (int round = 0; round < kRounds; ++round) {
        StoreAt store(registry.Folder() / ("round" + std::to_string(round) + ".db"));
        std::vector<pid_t> children;
        for (int child = 0; child < kChildren; ++child) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                LONG rc;
                if (child % 2 == 0) {
                    const DWORD value = static_cast<DWORD>(child);
                    rc = RegSetValueExW(HKEY_LOCAL_MACHINE, valueName(child).c_str(), 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&value), sizeof value);
                } else {
                    CRegKey key;
                    rc = key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", KEY_READ);
                }
                // An exit status holds a byte: the code itself goes on standard error.
                if (rc != ERROR_SUCCESS)
                    std::fprintf(stderr, "round %d, process %d: error %ld\n", round, child,
                                 static_cast<long>(rc));
                _exit(rc == ERROR_SUCCESS ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (int child = 0; child < kChildren; ++child) {
            int status = 0;
            ASSERT_EQ(waitpid(children[static_cast<size_t>(child)], &status, 0),
                      children[static_cast<size_t>(child)]);
            const bool writer = child % 2 == 0;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                failures.push_back("round " + std::to_string(round) + ", " +
                                   (writer ? "writer " : "reader ") + std::to_string(child) +
                                   ": status " + std::to_string(status));
            } else if (writer) {
                const RawValue value = ReadValue(HKEY_LOCAL_MACHINE, u"", valueName(child).c_str());
                EXPECT_EQ(value.rc, ERROR_SUCCESS) << "round " << round;
                EXPECT_EQ(value.data, DwordBytes(static_cast<DWORD>(child))) << "round " << round;
            }
        }
    }
    std::string list;
    for (const std::string& failure : failures)
        list += "\n" + failure;
    EXPECT_TRUE(failures.empty()) << failures.size() << " processes failed:" << list;
}
}  // namespace
}  // namespace qlpos::test
