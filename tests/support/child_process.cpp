/*
 * Runs a program as a child with its standard input and output on pipes, so a test can converse
 * with it line by line under time limits. The constructor spawns it and keeps the parent's two
 * pipe ends; Write feeds one, and ReadLine and WaitExit both read the other. Text read past a
 * line's end waits in m_pending for the next ReadLine. Whatever still runs at destruction is
 * killed.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qlpos::test {

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             bool quiet) {
    int input[2];
    int output[2];
    // Close-on-exec keeps the pipe ends out of spawned programs: a child holding a copy of its own
    // input's write end would never see end of input. The copies made onto 0 and 1 below lose the
    // flag and survive.
    if (pipe2(input, O_CLOEXEC) != 0)
        return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers refer to the strings inside words, so words must be complete before they are
    // taken.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends; while it held output[1], reading m_stdout could never
    // reach end of file, which WaitExit looks for.
    close(input[0]);
    close(output[1]);
    m_stdin = input[1];
    m_stdout = output[0];
}

CChildProcess::~CChildProcess() {
    CloseInput();
    // After WaitExit has collected the child m_pid is -1, so a process that later got the same
    // number is not killed.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_stdout >= 0)
        close(m_stdout);
}

bool CChildProcess::Write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(m_stdin, text.data(), text.size());
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void CChildProcess::CloseInput() {
    if (m_stdin >= 0)
        close(m_stdin);
    m_stdin = -1;
}

std::string CChildProcess::ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Buffered text comes first: if one read brings "a\nb\n", this call returns "a" and the
        // next returns "b" without touching the pipe. An unfinished line stays buffered when time
        // runs out.
        if (const auto end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_stdout, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buffer[256];
        const ssize_t n = read(m_stdout, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

int CChildProcess::WaitExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done != m_pid) {
            pollfd p{m_stdout, POLLIN, 0};
            poll(&p, 1, 50);
            char buffer[256];
            // Output is read and dropped so that a child with much to say does not block on a full
            // pipe. Zero means that its output is closed, and the wait below then collects the
            // status.
            if (read(m_stdout, buffer, sizeof buffer) != 0)
                continue;
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        // Death by a signal gives -1, the same as running out of time.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return -1;
}

}  // namespace qlpos::test
