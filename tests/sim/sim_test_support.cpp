/*
 * Drives the host's side of a printer connection over one non-blocking descriptor, so a silent or
 * stalled printer makes a test fail instead of hang. The descriptor comes from a loopback TCP
 * connect or from opening a device node; -1 marks an end that failed to open, was closed or was
 * moved from. Timed calls pair the system call with poll under a steady-clock deadline, while
 * ReadAvailable takes what is queued and never polls.
 */
#include "tests/sim/sim_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qlpos::sim::test {

std::vector<BYTE> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

CHostEnd CHostEnd::ConnectTcp(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return CHostEnd(-1);
    }
    // Set only after connect, which therefore finishes or fails above instead of returning
    // EINPROGRESS.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return CHostEnd(fd);
}

CHostEnd CHostEnd::OpenNode(const std::filesystem::path& path) {
    return CHostEnd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

CHostEnd::CHostEnd(CHostEnd&& other) noexcept : m_fd(other.m_fd) {
    // Without this, both destructors would close the same descriptor number.
    other.m_fd = -1;
}

CHostEnd::~CHostEnd() {
    Close();
}

void CHostEnd::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool CHostEnd::Write(const std::vector<BYTE>& bytes) {
    std::size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (done < bytes.size()) {
        const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN only means the buffer is full, so it falls through to the poll; other errors end
        // the write. The deadline is checked between polls of 100 ms.
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 100) < 0)
            return false;
    }
    return true;
}

bool CHostEnd::Write(std::string_view bytes) {
    return Write(Bytes(bytes));
}

std::vector<BYTE> CHostEnd::Read(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<BYTE> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    BYTE buffer[65536];
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without end.
        if (left.count() <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        // Asks for no more than is still missing, so surplus bytes stay queued for the next call.
        const ssize_t n = read(m_fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0 && !(n < 0 && errno == EAGAIN))
            break;
        if (n > 0)
            got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

std::vector<BYTE> CHostEnd::ReadAvailable() {
    std::vector<BYTE> got;
    BYTE buffer[4096];
    ssize_t n;
    while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
        got.insert(got.end(), buffer, buffer + n);
    return got;
}

bool CHostEnd::WaitHangUp(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    BYTE buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        // Reads and discards pending data, because the end of the stream only shows once that data
        // is gone.
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        // A socket reads 0; a terminal whose master went away reads 0 or fails with EIO.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
}

}  // namespace qlpos::sim::test
