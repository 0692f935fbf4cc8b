/*
 * Splits a descriptor's input into lines of bounded length. Next takes bytes from the shared
 * buffer between m_begin and m_end and calls Fill when they run out, so a line may span several
 * chunks and one chunk may serve several calls. Past the bound it goes on looking for the line end
 * but stores nothing.
 */
#include "tools/qlpos-shell/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qlpos::shell {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

CLineReader::CLineReader(int fd, std::size_t maxLineBytes)
    : m_fd(fd), m_maxLineBytes(maxLineBytes), m_buffer(kChunk) {}

// Overwrites the buffer from its start, so it may be called only when m_begin equals m_end.
bool CLineReader::Fill() {
    m_begin = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        m_failed = n < 0;
        m_end = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0;
    }
}

CLineReader::Result CLineReader::Next(std::string* line) {
    line->clear();
    bool started = false;  // some of the line has been read
    bool tooLong = false;  // past the bound: the rest is only looked through for its end
    for (;;) {
        if (m_begin == m_end && !Fill()) {
            if (m_failed)
                return Result::Failed;
            if (tooLong)
                return Result::TooLong;
            return started ? Result::Line : Result::End;
        }
        started = true;
        const char* begin = m_buffer.data() + m_begin;
        const std::size_t available = m_end - m_begin;
        const void* newline = std::memchr(begin, '\n', available);
        const std::size_t length =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin)
                    : available;
        // With a bound of 10, 8 bytes kept and 3 more make 11, so the line is dropped; exactly 10
        // still fits.
        if (!tooLong && line->size() + length > m_maxLineBytes) {
            tooLong = true;
            line->clear();
            line->shrink_to_fit();
        }
        if (!tooLong)
            line->append(begin, length);
        m_begin += newline ? length + 1 : length;
        if (newline)
            return tooLong ? Result::TooLong : Result::Line;
    }
}

}  // namespace qlpos::shell
