// Reading a script one line at a time from a file descriptor, holding at most one line of
// bounded length: the rest of a longer line is skipped as it arrives and never kept, so a
// script without line ends (or a binary file named by mistake) costs no more memory than
// the bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qlpos::shell {

class CLineReader {
  public:
    enum class Result {
        Line,     // *line holds the next line, without its '\n'
        TooLong,  // the next line was longer than the bound and has been skipped
        End,      // no more input
        Failed,   // reading failed (errno tells why)
    };

    // Reads fd, which the caller keeps open and closes. Lines of up to maxLineBytes bytes.
    CLineReader(int fd, std::size_t maxLineBytes);

    // The next line. A last line without '\n' counts as a line.
    Result Next(std::string* line);

  private:
    bool Fill();  // reads more input into m_buffer; false at the end or on failure

    int m_fd;
    std::size_t m_maxLineBytes;
    std::vector<char> m_buffer;  // input read and not yet handed out: [m_begin, m_end)
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_failed = false;
};

}  // namespace qlpos::shell
