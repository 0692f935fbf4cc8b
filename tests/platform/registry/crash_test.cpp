// Crash safety of the store: a writer process killed in the middle of an import, at a chosen
// step or at whatever point it has reached, and several processes importing at once, leave a
// store that opens and holds the whole old tree or the whole new one, never a mix, and that
// the next writer can use at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/import_seam.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

using registry::ImportStep;

// A .reg file that replaces SOFTWARE\Crash with keys K0 .. K<keys - 1>, each holding the
// generation's name in "gen" and its number in "n". Entries: the deletion, then per key its
// creation and two values.
std::string Generation(const std::string& name, int keys) {
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Crash]\r\n\r\n";
    for (int k = 0; k < keys; ++k) {
        char n[16];
        std::snprintf(n, sizeof n, "%08x", static_cast<unsigned>(k));
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Crash\\K" + std::to_string(k) + "]\r\n";
        text += "\"gen\"=\"" + name + "\"\r\n\"n\"=dword:" + n + "\r\n\r\n";
    }
    return text;
}

// What one read of the tree finds, in one transaction: "none" without the tree, else the
// count of keys and of each generation seen, e.g. "keys=40 old=40".
std::string Snapshot() {
    std::string text;
    const LONG rc = RegExportText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Crash", &text);
    if (rc == ERROR_FILE_NOT_FOUND)
        return "none";
    if (rc != ERROR_SUCCESS)
        return "error " + std::to_string(rc);
    int keys = 0;
    std::map<std::string, int> generations;
    const std::string keyLine = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Crash\\K";
    const std::string genLine = "\"gen\"=\"";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.starts_with(keyLine))
            ++keys;
        if (line.starts_with(genLine))
            ++generations[line.substr(genLine.size(), line.size() - genLine.size() - 1)];
        at = end + 2;
    }
    std::string summary = "keys=" + std::to_string(keys);
    for (const auto& [name, count] : generations)
        summary += " " + name + "=" + std::to_string(count);
    return summary;
}

std::string Whole(const std::string& name, int keys) {
    return "keys=" + std::to_string(keys) + " " + name + "=" + std::to_string(keys);
}

constexpr int kOldKeys = 40;
constexpr int kNewKeys = 50;
const std::string kOld = Generation("old", kOldKeys);
const std::string kNew = Generation("new", kNewKeys);

// Where a child importing kNew kills itself (set in the child only).
ImportStep g_killStep = ImportStep::Applied;
std::size_t g_killAfter = 0;

void KillAtChosenStep(ImportStep step, std::size_t applied) {
    if (step == g_killStep && (step != ImportStep::Applied || applied == g_killAfter))
        raise(SIGKILL);
}

// Waits for a child and tells how it ended.
std::string Ending(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "lost";
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

struct KillCase {
    const char* name;
    ImportStep step;
    std::size_t after;  // Applied: entries applied when it dies
    bool newTree;       // what the store must hold afterwards
};

TEST(RegistryCrash, AWriterKilledInAnImportLeavesTheOldOrTheNewTreeWhole) {
    TempRegistry registry;
    const KillCase kCases[] = {
        {"right after the old tree was deleted", ImportStep::Applied, 1, false},
        {"half way through the new keys", ImportStep::Applied, 75, false},
        {"with every entry applied, before the commit", ImportStep::Committing, 0, false},
        {"right after the commit", ImportStep::Committed, 0, true},
    };
    for (const KillCase& c : kCases) {
        ASSERT_EQ(RegImportText(kOld, nullptr), ERROR_SUCCESS) << c.name;
        ASSERT_EQ(Snapshot(), Whole("old", kOldKeys));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_killStep = c.step;
            g_killAfter = c.after;
            registry::SetImportHook(&KillAtChosenStep);
            RegImportText(kNew, nullptr);
            _exit(3);  // the hook was never reached
        }
        ASSERT_EQ(Ending(pid), "signal 9") << c.name;

        RegResetStore();  // opened afresh, as the next process would
        EXPECT_EQ(Snapshot(), c.newTree ? Whole("new", kNewKeys) : Whole("old", kOldKeys))
            << c.name;
        // The dead writer's lock went with it: the next write goes through at once.
        EXPECT_EQ(RegImportText(kNew, nullptr), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(Snapshot(), Whole("new", kNewKeys)) << c.name;
    }
}

// A child that imports the two generations in turn for ever, telling the parent after each
// import; the parent kills it after a random count of imports, wherever it then is (in the
// parser, in the middle of the transaction, inside the commit).
TEST(RegistryCrash, AWriterKilledAtAnyPointLeavesAWholeTree) {
    TempRegistry registry;
    ASSERT_EQ(RegImportText(kOld, nullptr), ERROR_SUCCESS);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            for (int i = 0;; ++i) {
                if (RegImportText(i % 2 == 0 ? kNew : kOld, nullptr) != ERROR_SUCCESS)
                    _exit(3);
                const char done = 1;
                if (write(pipeFds[1], &done, 1) != 1)
                    _exit(4);
            }
        }
        close(pipeFds[1]);
        const int imports = std::uniform_int_distribution<int>(1, 3)(random);
        for (int i = 0; i < imports; ++i) {
            char done = 0;
            ASSERT_EQ(read(pipeFds[0], &done, 1), 1) << "round " << round;
        }
        kill(pid, SIGKILL);
        close(pipeFds[0]);
        ASSERT_EQ(Ending(pid), "signal 9") << "round " << round;

        RegResetStore();
        const std::string found = Snapshot();
        EXPECT_TRUE(found == Whole("old", kOldKeys) || found == Whole("new", kNewKeys))
            << "round " << round << ": " << found;
    }
    EXPECT_EQ(RegImportText(kOld, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(Snapshot(), Whole("old", kOldKeys));
}

// Several processes replace the tree at once on a store none of them has created yet, while
// the parent reads it: every import succeeds (the writers queue for the write lock), and
// every read sees one writer's whole tree.
TEST(RegistryCrash, ConcurrentImportersNeverLeaveAMix) {
    TempRegistry registry;
    constexpr int kWriters = 4;
    constexpr int kImports = 8;
    std::vector<pid_t> children;
    for (int writer = 1; writer <= kWriters; ++writer) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string mine = Generation("p" + std::to_string(writer), kNewKeys);
            for (int i = 0; i < kImports; ++i) {
                if (RegImportText(mine, nullptr) != ERROR_SUCCESS)
                    _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }

    std::vector<std::string> wholeTrees = {"none"};
    for (int writer = 1; writer <= kWriters; ++writer)
        wholeTrees.push_back(Whole("p" + std::to_string(writer), kNewKeys));
    std::map<pid_t, int> endings;  // children that ended, with their wait status
    for (int read = 0; endings.size() < children.size(); ++read) {
        const std::string found = Snapshot();
        EXPECT_NE(std::find(wholeTrees.begin(), wholeTrees.end(), found), wholeTrees.end())
            << "read " << read << ": " << found;
        for (const pid_t pid : children) {
            int status = 0;
            if (!endings.contains(pid) && waitpid(pid, &status, WNOHANG) == pid)
                endings[pid] = status;
        }
    }
    for (const auto& [pid, status] : endings) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "writer " << pid << " status " << status;
    }
    const std::string last = Snapshot();
    EXPECT_NE(std::find(wholeTrees.begin() + 1, wholeTrees.end(), last), wholeTrees.end()) << last;
}

}  // namespace
}  // namespace qlpos::test
