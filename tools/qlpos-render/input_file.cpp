/*
 * Reads a regular file whole into a vector, or tells by its result why it could not.
 * ReadRegularFile opens the path and owns the descriptor; ReadOpenFile checks type and size on
 * that descriptor, so the file checked is the file read, and then fills the buffer. On a result
 * other than Read, partial content is cleared.
 */
#include "tools/qlpos-render/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qlpos::render_tool {

namespace {

FileRead ReadOpenFile(int fd, std::size_t maxBytes, std::vector<BYTE>* content) {
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return FileRead::Failed;
    if (S_ISDIR(info.st_mode))
        return FileRead::Folder;
    if (!S_ISREG(info.st_mode))
        return FileRead::NotRegular;
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return FileRead::TooLarge;
    // The file may grow while it is read: one byte more than the bound tells.
    content->resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == content->size()) {
            if (got > maxBytes)
                return FileRead::TooLarge;
            // With a bound of 100, a 60-byte file gets a 61-byte buffer; if the file grows to fill
            // it, the buffer goes to 101, enough to prove it too large.
            content->resize(std::min(maxBytes + 1, got * 2));
        }
        const ssize_t n = ::read(fd, content->data() + got, content->size() - got);
        // A signal may interrupt the read before a byte arrives; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FileRead::Failed;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes)
        return FileRead::TooLarge;
    content->resize(got);
    return FileRead::Read;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes,
                         std::vector<BYTE>* content) {
    content->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == EISDIR ? FileRead::Folder : FileRead::Missing;
    const FileRead result = ReadOpenFile(fd, maxBytes, content);
    ::close(fd);
    if (result != FileRead::Read)
        content->clear();
    return result;
}

}  // namespace qlpos::render_tool
