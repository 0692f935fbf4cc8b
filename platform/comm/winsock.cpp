// Winsock over POSIX sockets: the start count, sockets behind never-reused ids, and the calls
// that closesocket from another thread ends.
#include "platform/comm/winsock.h"

#include <errno.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/comm/internal.h"
#include "platform/sync/mutex.h"

using namespace qlpos::comm_internal;

namespace {

CMutex g_startLock;  // makes the last cleanup and its socket sweep one step
// Changed under g_startLock (WSAStartup, WSACleanup), read by every socket call without it.
std::atomic<int> g_startCount{0};

class SocketObject : public HandleObject {
  public:
    explicit SocketObject(int fd_) : fd(fd_) {}
    ~SocketObject() override { g_systemCalls.close.load()(fd); }
    // Shutting down wakes a recv, send or connect blocked on the socket; the descriptor itself
    // stays until they have let go of the object.
    void OnClose() override {
        closed.store(true);
        g_systemCalls.shutdown.load()(fd, SHUT_RDWR);
    }

    const int fd;
    std::atomic<bool> closed{false};
    std::atomic<bool> nonBlocking{false};  // ioctlsocket FIONBIO
};

int SocketError(int error) {
    switch (error) {
        case EINTR:
            return WSAEINTR;
        case EBADF:
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EACCES:
        case EPERM:
            return WSAEACCES;
        case EFAULT:
            return WSAEFAULT;
        case EINVAL:
            return WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return WSAEMFILE;
        case EWOULDBLOCK:
            return WSAEWOULDBLOCK;
        case EINPROGRESS:
            return WSAEINPROGRESS;
        case EALREADY:
            return WSAEALREADY;
        case EMSGSIZE:
            return WSAEMSGSIZE;
        case EPROTOTYPE:
            return WSAEPROTOTYPE;
        case EPROTONOSUPPORT:
            return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT:
            return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP:
            return WSAEOPNOTSUPP;
        case EAFNOSUPPORT:
            return WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WSAENETDOWN;
        case ENETUNREACH:
            return WSAENETUNREACH;
        case ENETRESET:
            return WSAENETRESET;
        case ECONNABORTED:
            return WSAECONNABORTED;
        case ECONNRESET:
            return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return WSAENOBUFS;
        case EISCONN:
            return WSAEISCONN;
        case ENOTCONN:
            return WSAENOTCONN;
        case ESHUTDOWN:
        case EPIPE:
            return WSAESHUTDOWN;
        case ETIMEDOUT:
            return WSAETIMEDOUT;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return WSAEHOSTUNREACH;
        default:
            return WSAENETDOWN;
    }
}

int Fail(int error) {
    WSASetLastError(error);
    return SOCKET_ERROR;
}

// The socket behind s, or null with the WSA error set.
std::shared_ptr<SocketObject> LookUpSocket(SOCKET s) {
    if (g_startCount.load() == 0) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    auto found = LookUp<SocketObject>(static_cast<std::uintptr_t>(s));
    if (!found)
        WSASetLastError(WSAENOTSOCK);
    return found;
}

// The error of a call that failed with errno error: a close from another thread wins, as it
// caused the failure.
int CallError(const SocketObject& socket, int error) {
    return Fail(socket.closed.load() ? WSAEINTR : SocketError(error));
}

// send and recv: checks the buffer, then runs transfer (the system call on the socket's
// descriptor) until it is not interrupted by a signal. The shut-down by which closesocket
// wakes a transfer on another thread reads as the peer's end or a short transfer; it is not,
// so a closed socket ends the call with WSAEINTR whatever the system call returned.
template <typename Transfer>
int RunTransfer(SOCKET s, const char* buffer, int length, Transfer transfer) {
    const auto socket = LookUpSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (length < 0 || (buffer == nullptr && length > 0))
        return Fail(WSAEFAULT);
    for (;;) {
        const ssize_t done = transfer(socket->fd, static_cast<size_t>(length));
        if (done >= 0 && !socket->closed.load())
            return static_cast<int>(done);
        if (done < 0 && errno == EINTR && !socket->closed.load())
            continue;
        // On a blocking socket EAGAIN is the send or receive time-out running out, which
        // Winsock reports as WSAETIMEDOUT; a non-blocking one would have had to wait.
        const int error = done < 0 ? errno : EINTR;
        if (error == EAGAIN && !socket->nonBlocking.load())
            return CallError(*socket, ETIMEDOUT);
        return CallError(*socket, error);
    }
}

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (data == nullptr)
        return WSAEFAULT;
    const BYTE major = LOBYTE(versionRequested);
    const BYTE minor = HIBYTE(versionRequested);
    if (major == 0 || (major == 1 && minor == 0))
        return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    data->wVersion = major > 2 || (major == 2 && minor >= 2) ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    CLock lock(g_startLock);
    g_startCount.fetch_add(1);
    return 0;
}

int WSACleanup() {
    CLock lock(g_startLock);
    if (g_startCount.load() == 0)
        return Fail(WSANOTINITIALISED);
    if (g_startCount.fetch_sub(1) == 1) {
        // As on Windows, the last cleanup takes every socket still open with it.
        RemoveHandlesIf([](HandleObject& obj) { return dynamic_cast<SocketObject*>(&obj); });
    }
    return 0;
}

int WSAGetLastError() {
    return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

int WSAStartCount() {
    return g_startCount.load();
}

SOCKET WSASocketW(int af, int type, int protocol, void* protocolInfo, unsigned group, DWORD) {
    if (g_startCount.load() == 0) {
        WSASetLastError(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    if (protocolInfo != nullptr || group != 0) {
        WSASetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    const int fd = g_systemCalls.socket.load()(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        WSASetLastError(SocketError(errno));
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(InsertHandle(std::make_shared<SocketObject>(fd)));
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    const auto socket = LookUpSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (name == nullptr || nameLength <= 0)
        return Fail(WSAEFAULT);
    if (g_systemCalls.connect.load()(socket->fd, name, static_cast<socklen_t>(nameLength)) == 0)
        return 0;
    if (errno == EINPROGRESS && socket->nonBlocking.load())
        return CallError(*socket, EWOULDBLOCK);
    if (errno != EINTR)
        return CallError(*socket, errno);
    // A signal left the connection going on without us: wait for its outcome.
    pollfd done{socket->fd, POLLOUT, 0};
    while (g_systemCalls.poll.load()(&done, 1, -1) < 0) {
        if (errno != EINTR)
            return CallError(*socket, errno);
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (g_systemCalls.getsockopt.load()(socket->fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return CallError(*socket, errno);
    return error == 0 && !socket->closed.load() ? 0 : CallError(*socket, error);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    return RunTransfer(s, buffer, length, [&](int fd, size_t size) {
        return g_systemCalls.send.load()(fd, buffer, size, flags | MSG_NOSIGNAL);
    });
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    return RunTransfer(s, buffer, length, [&](int fd, size_t size) {
        return g_systemCalls.recv.load()(fd, buffer, size, flags);
    });
}

int shutdown(SOCKET s, int how) {
    const auto socket = LookUpSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (how < SD_RECEIVE || how > SD_BOTH)
        return Fail(WSAEINVAL);
    if (g_systemCalls.shutdown.load()(socket->fd, how) != 0)
        return CallError(*socket, errno);
    return 0;
}

int closesocket(SOCKET s) {
    if (!LookUpSocket(s))
        return SOCKET_ERROR;
    if (!RemoveHandle(static_cast<std::uintptr_t>(s)))
        return Fail(WSAENOTSOCK);
    return 0;
}

int ioctlsocket(SOCKET s, long command, ULONG* argument) {
    const auto socket = LookUpSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (argument == nullptr)
        return Fail(WSAEFAULT);
    if (command != static_cast<long>(FIONBIO))
        return Fail(WSAEINVAL);
    int on = *argument != 0 ? 1 : 0;
    if (g_systemCalls.ioctl.load()(socket->fd, FIONBIO, &on) != 0)
        return CallError(*socket, errno);
    socket->nonBlocking = on != 0;
    return 0;
}

int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeoutMs) {
    if (g_startCount.load() == 0)
        return Fail(WSANOTINITIALISED);
    if (fds == nullptr && count > 0)
        return Fail(WSAEFAULT);
    // The sockets are held for the wait, so that their descriptors outlive a close beside it.
    std::vector<std::shared_ptr<SocketObject>> sockets(count);
    std::vector<pollfd> polled(count);
    bool unknown = false;
    for (ULONG i = 0; i < count; ++i) {
        sockets[i] = LookUp<SocketObject>(static_cast<std::uintptr_t>(fds[i].fd));
        // A descriptor of -1 is left out by poll; the entry reports POLLNVAL below.
        polled[i] = {sockets[i] ? sockets[i]->fd : -1, fds[i].events, 0};
        unknown = unknown || !sockets[i];
    }
    const Deadline deadline =
        timeoutMs < 0 ? Deadline() : DeadlineAfter(static_cast<std::uint64_t>(timeoutMs));
    for (;;) {
        int wait = -1;
        if (unknown) {
            wait = 0;  // answered at once, as Windows does
        } else if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        if (g_systemCalls.poll.load()(polled.data(), count, wait) >= 0)
            break;
        if (errno != EINTR)
            return Fail(SocketError(errno));
    }
    int ready = 0;
    for (ULONG i = 0; i < count; ++i) {
        SHORT events = static_cast<SHORT>(polled[i].revents);
        if (!sockets[i] || sockets[i]->closed.load())
            events = POLLNVAL;
        fds[i].revents = events;
        ready += events != 0 ? 1 : 0;
    }
    return ready;
}

namespace {

// Winsock's send and receive time-outs are a DWORD of milliseconds (0: no limit), the
// system's a timeval.
bool IsTimeoutOption(int level, int name) {
    return level == SOL_SOCKET && (name == SO_SNDTIMEO || name == SO_RCVTIMEO);
}

}  // namespace

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    const auto socket = LookUpSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (value == nullptr || length <= 0)
        return Fail(WSAEFAULT);
    if (IsTimeoutOption(level, name)) {
        if (length < static_cast<int>(sizeof(DWORD)))
            return Fail(WSAEFAULT);
        DWORD ms = 0;
        std::memcpy(&ms, value, sizeof ms);
        const timeval limit{static_cast<time_t>(ms / 1000),
                            static_cast<suseconds_t>(ms % 1000 * 1000)};
        if (g_systemCalls.setsockopt.load()(socket->fd, level, name, &limit, sizeof limit) != 0)
            return CallError(*socket, errno);
        return 0;
    }
    if (g_systemCalls.setsockopt.load()(socket->fd, level, name, value,
                                        static_cast<socklen_t>(length)) != 0)
        return CallError(*socket, errno);
    return 0;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    const auto socket = LookUpSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (value == nullptr || length == nullptr || *length <= 0)
        return Fail(WSAEFAULT);
    if (IsTimeoutOption(level, name)) {
        if (*length < static_cast<int>(sizeof(DWORD)))
            return Fail(WSAEFAULT);
        timeval limit{};
        socklen_t size = sizeof limit;
        if (g_systemCalls.getsockopt.load()(socket->fd, level, name, &limit, &size) != 0)
            return CallError(*socket, errno);
        const auto ms = static_cast<DWORD>(limit.tv_sec * 1000 + limit.tv_usec / 1000);
        std::memcpy(value, &ms, sizeof ms);
        *length = sizeof ms;
        return 0;
    }
    auto size = static_cast<socklen_t>(*length);
    if (g_systemCalls.getsockopt.load()(socket->fd, level, name, value, &size) != 0)
        return CallError(*socket, errno);
    *length = static_cast<int>(size);
    if (level == SOL_SOCKET && name == SO_ERROR && size == sizeof(int)) {
        // The system's errno value, as the WSA code Winsock gives.
        int error = 0;
        std::memcpy(&error, value, sizeof error);
        error = error == 0 ? 0 : SocketError(error);
        std::memcpy(value, &error, sizeof error);
    }
    return 0;
}

CSocketHandle& CSocketHandle::operator=(CSocketHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_socket = other.Detach();
    }
    return *this;
}

SOCKET CSocketHandle::Detach() {
    const SOCKET s = m_socket;
    m_socket = INVALID_SOCKET;
    return s;
}

void CSocketHandle::Close() {
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
    m_socket = INVALID_SOCKET;
}
