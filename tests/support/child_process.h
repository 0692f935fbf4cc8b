// A program the test starts with pipes on its standard input and output, for talking to it
// line by line while it runs (a virtual printer fed commands, a shell fed a script).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qlpos::test {

class CChildProcess {
  public:
    // Starts program with arguments; its standard error goes to /dev/null when quiet. Running()
    // tells whether it started.
    CChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  bool quiet = false);
    // Closes its input and kills it if it still runs.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Running() const { return m_pid > 0; }
    // Writes text to its standard input whole.
    bool Write(std::string_view text);
    // Ends its standard input.
    void CloseInput();
    // The next line of its standard output (without the line end); "" when none came within
    // limit or the output ended.
    std::string ReadLine(std::chrono::milliseconds limit);
    // Its exit status once it has ended (it closes its standard output as it exits; what it
    // still writes is dropped), or -1 when it did not end within limit or was killed.
    int WaitExit(std::chrono::milliseconds limit);

  private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_pending;  // output read but not yet returned
};

}  // namespace qlpos::test
