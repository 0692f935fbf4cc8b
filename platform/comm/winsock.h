// The Winsock stand-in: WSAStartup / WSACleanup with the process-wide start count, and TCP
// client sockets (create, connect, send, receive, shut down, close) under the Winsock names,
// arguments and WSA error codes, over POSIX sockets.
//
// The address types and helpers are the POSIX ones that Winsock shares (sockaddr_in, htons,
// inet_pton, AF_INET, SOCK_STREAM, IPPROTO_TCP). Sockets are created with WSASocketW: plain
// socket() cannot be given a Winsock counterpart here, because it differs from POSIX's only in
// its result type. The other calls overload the POSIX names on the SOCKET type, which no int
// converts to, so a call reads as in Winsock and never reaches POSIX by mistake.
//
// Error model: as Winsock, SOCKET_ERROR (or INVALID_SOCKET) with the reason in
// WSAGetLastError() (the thread's GetLastError()); WSAStartup returns its error. Codes:
// WSANOTINITIALISED (no start outstanding), WSAENOTSOCK (unknown or closed socket), WSAEINTR
// (the socket was closed by another thread during the call), WSAECONNREFUSED, WSAETIMEDOUT,
// WSAENETUNREACH, WSAEHOSTUNREACH, WSAECONNRESET, WSAECONNABORTED, WSAESHUTDOWN, WSAENOTCONN,
// WSAEFAULT, WSAEINVAL, WSAEAFNOSUPPORT, WSAEMFILE, WSAENOBUFS, WSAENETDOWN.
//
// Threads: all calls may be made from any thread. One thread may be in send and another in
// recv on the same socket. A SOCKET is an id into a process-wide table, never reused; closesocket
// (or shutdown) from another thread ends a blocking recv, send, connect or WSAPoll, and the
// descriptor is released only after the last call in flight on it has returned. Sending to a
// peer that has closed fails with WSAECONNRESET or WSAESHUTDOWN and raises no signal.
//
// Waiting with a limit, as on Windows: a socket put into non-blocking mode (ioctlsocket FIONBIO)
// answers a connect that cannot complete at once with WSAEWOULDBLOCK, and a send or receive that
// would wait with WSAEWOULDBLOCK too; WSAPoll waits for it with a time limit, and getsockopt
// SO_ERROR gives the connect's outcome as a WSA code.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "platform/base/wintypes.h"

enum class SOCKET : std::uintptr_t {};
constexpr SOCKET INVALID_SOCKET = static_cast<SOCKET>(~std::uintptr_t{0});
constexpr int SOCKET_ERROR = -1;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

constexpr WORD MAKEWORD(BYTE low, BYTE high) {
    return static_cast<WORD>(low | (high << 8));
}
constexpr BYTE LOBYTE(WORD value) {
    return static_cast<BYTE>(value & 0xFF);
}
constexpr BYTE HIBYTE(WORD value) {
    return static_cast<BYTE>(value >> 8);
}

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;      // the version the caller is to use: the lower of requested and 2.2
    WORD wHighVersion;  // 2.2
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};

// Counts one start of the socket library; every successful start needs one WSACleanup.
// Versions 1.1 and up are accepted. Returns 0, WSAVERNOTSUPPORTED or WSAEFAULT.
int WSAStartup(WORD versionRequested, WSADATA* data);
// Counts one start less. The last one closes every socket still open, and until the next start
// every socket call fails with WSANOTINITIALISED. SOCKET_ERROR when no start is outstanding.
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// A new socket; protocolInfo must be null and group 0. Blocking, as Winsock's are.
SOCKET WSASocketW(int af, int type, int protocol, void* protocolInfo, unsigned group, DWORD flags);
// Connects, waiting as long as the system's own connection time-out; no name lookup. A
// non-blocking socket returns WSAEWOULDBLOCK at once when the connection cannot be made
// straight away: it completes in the background (WSAPoll with POLLOUT, then SO_ERROR).
int connect(SOCKET s, const sockaddr* name, int nameLength);
// One send of up to length bytes (waits until the system took some); the count taken.
int send(SOCKET s, const char* buffer, int length, int flags);
// One receive of up to length bytes, waiting until something comes; 0 when the peer has closed
// (or the receiving side was shut down).
int recv(SOCKET s, char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
// Ends the calls in flight on s and closes it.
int closesocket(SOCKET s);
// FIONBIO only: *argument non-zero puts s into non-blocking mode, 0 back into blocking mode.
// Other commands fail with WSAEINVAL.
int ioctlsocket(SOCKET s, long command, ULONG* argument);

// One entry of WSAPoll: the socket, the events asked for (POLLIN, POLLOUT, ...) and, on
// return, those that happened (POLLERR, POLLHUP and POLLNVAL are reported unasked).
struct WSAPOLLFD {
    SOCKET fd;
    SHORT events;
    SHORT revents;
};
// Waits until one of the sockets shows an event asked for, or an error or hang-up, or until
// timeoutMs passes (negative: no limit). The number of entries with events, 0 when the time
// ran out. A socket that is not open (or is closed during the wait) reports POLLNVAL.
int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeoutMs);
// Socket options at the levels and names the system shares with Winsock (SOL_SOCKET,
// IPPROTO_TCP with TCP_NODELAY, ...). A BOOL option is an int, as in Winsock; SO_SNDTIMEO and
// SO_RCVTIMEO are a DWORD of milliseconds (0: no limit), and a send or receive that runs out of
// time fails with WSAETIMEDOUT. SO_ERROR reads (and clears) the socket's pending error as a WSA
// code, 0 when there is none. getsockopt stores the option's size in *length.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);

// ---- Stand-in extras (no Windows counterpart) ----

// The number of WSAStartup calls not yet matched by WSACleanup, for tests that check balance.
int WSAStartCount();

// RAII owner of a SOCKET.
class CSocketHandle {
  public:
    CSocketHandle() = default;
    explicit CSocketHandle(SOCKET s) : m_socket(s) {}
    CSocketHandle(const CSocketHandle&) = delete;
    CSocketHandle& operator=(const CSocketHandle&) = delete;
    CSocketHandle(CSocketHandle&& other) noexcept : m_socket(other.Detach()) {}
    CSocketHandle& operator=(CSocketHandle&& other) noexcept;
    ~CSocketHandle() { Close(); }

    SOCKET Get() const { return m_socket; }
    explicit operator bool() const { return m_socket != INVALID_SOCKET; }
    SOCKET Detach();
    void Close();

  private:
    SOCKET m_socket = INVALID_SOCKET;
};
