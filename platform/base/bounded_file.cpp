#include "platform/base/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qlpos {

namespace {

// Reads until the end of the file or until *content is full; the count read, or -1.
ssize_t ReadInto(int fd, std::string* content, std::size_t from) {
    std::size_t got = from;
    while (got < content->size()) {
        const ssize_t n = ::read(fd, content->data() + got, content->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

int ReadOpenFile(int fd, std::size_t maxBytes,
                 const std::function<bool(const struct stat&)>& accept, std::string* content) {
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return EFBIG;
    if (accept && !accept(info))
        return EACCES;
    // Room for one byte more than the file had tells a file that grew meanwhile; the buffer
    // grows, up to one byte past the bound, only for such a file.
    std::size_t got = 0;
    content->resize(static_cast<std::size_t>(info.st_size) + 1);
    for (;;) {
        const ssize_t n = ReadInto(fd, content, got);
        if (n < 0)
            return errno;
        got = static_cast<std::size_t>(n);
        if (got > maxBytes)
            return EFBIG;
        if (got < content->size())
            break;
        content->resize(std::min(content->size() * 2, maxBytes + 1));
    }
    content->resize(got);
    return 0;
}

}  // namespace

int ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string* content) {
    return ReadBoundedFileAt(AT_FDCWD, path, maxBytes, 0, {}, content);
}

int ReadBoundedFileAt(int folder, const std::string& name, std::size_t maxBytes, int flags,
                      const std::function<bool(const struct stat&)>& accept, std::string* content) {
    content->clear();
    const int fd =
        ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0)
        return errno;
    const int error = ReadOpenFile(fd, maxBytes, accept, content);
    ::close(fd);
    if (error != 0)
        content->clear();
    return error;
}

}  // namespace qlpos
