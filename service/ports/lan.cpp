// CLan: one TCP connection to the printer through the platform's Winsock calls.
#include "service/ports/lan.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

#include "platform/comm/error_text.h"

CLan::CLan(WStringView address, DWORD port)
    : m_address(address), m_port(static_cast<WORD>(port & 0xFFFF)) {}

SOCKET CLan::NewSocket(int family) const {
    const SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    if (s == INVALID_SOCKET)
        return s;
    // Commands are small and written as they come (a setter's command, then the status
    // request): without this a write that follows an unacknowledged one waits for the
    // printer's delayed acknowledgement. A socket that refuses it still works, only slower.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    LimitSends(s);
    return s;
}

std::vector<CPrinterAddress> CLan::PrinterAddresses(DWORD limitMs) const {
    return ResolvePrinterAddress(m_address, m_port, limitMs);
}

bool CLan::Connect() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    // The lookup and the connects share the one limit; each address the name has is tried in
    // the resolver's order until one takes the connection.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectLimit());
    const auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
        return static_cast<DWORD>(std::max<long long>(ms, 0));
    };
    const std::vector<CPrinterAddress> addresses = PrinterAddresses(left());
    if (addresses.empty()) {
        Trace([&] {
            return "the address " + WideToUtf8(m_address) + " names no printer (" +
                   "not a number, or its lookup gave nothing within " +
                   std::to_string(ConnectLimit()) + " ms)";
        });
    }
    for (const CPrinterAddress& printer : addresses) {
        const SOCKET s = NewSocket(printer.family());
        if (s == INVALID_SOCKET) {
            Trace([&] { return "socket: " + SystemErrorText(WSAGetLastError()); });
            continue;
        }
        if (ConnectWithin(s, printer, left())) {
            m_pacer.Reset();
            m_socket = s;
            return true;
        }
        Trace([&, error = WSAGetLastError()] {
            return "connect " + AddressText(printer) + ": " + SystemErrorText(error);
        });
        closesocket(s);
        if (left() == 0)
            break;
    }
    WSACleanup();
    return false;
}

std::string CLan::Describe() const {
    return "TCP/IP " + WideToUtf8(m_address) + ":" + std::to_string(m_port);
}

bool CLan::ConnectWithin(SOCKET s, const CPrinterAddress& printer, DWORD limitMs) {
    // Non-blocking for the connect only: a blocking connect to a printer whose backlog is full,
    // or behind a route that drops the request, waits as long as the system keeps trying.
    ULONG nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
        return false;
    if (connect(s, printer.get(), static_cast<int>(printer.length)) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        WSAPOLLFD done{s, POLLOUT, 0};
        const INT wait = static_cast<INT>(std::min<DWORD>(limitMs, INT_MAX));
        int error = 0;
        int size = sizeof error;
        const int ready = WSAPoll(&done, 1, wait);
        if (ready == 0)
            WSASetLastError(WSAETIMEDOUT);  // the printer did not take it within the limit
        if (ready != 1 ||
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
            return false;
        if (error != 0) {
            WSASetLastError(error);
            return false;
        }
    }
    // Sends and receives block again, each within its own limit.
    nonBlocking = 0;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

void CLan::StopReading() {
    // The open count is 0 already: a reconnect that has not yet made its socket gives up by
    // itself, one waiting for the printer is ended here, and a reader pausing between attempts
    // is woken.
    closesocket(m_connecting.exchange(INVALID_SOCKET));
    m_pacer.Wake();
    // Closing the socket ends the reader's receive and fails every later one, so the join
    // that follows is short.
    CLock link(m_linkLock);
    closesocket(m_socket.exchange(INVALID_SOCKET));
    WSACleanup();
}

void CLan::LoseLink(SOCKET s) {
    SOCKET expected = s;
    if (s != INVALID_SOCKET && m_socket.compare_exchange_strong(expected, INVALID_SOCKET)) {
        closesocket(s);
        NoteLinkLost();
    }
}

SOCKET CLan::Relink() {
    if (!m_linkLock.TryLock()) {
        // Another thread is trying: one attempt at a time, and its outcome is this caller's.
        CLock wait(m_linkLock);
        return m_socket.load();
    }
    SOCKET s = INVALID_SOCKET;
    try {
        s = RelinkHolding();
    } catch (...) {
        m_linkLock.Unlock();
        throw;
    }
    m_linkLock.Unlock();
    return s;
}

SOCKET CLan::RelinkHolding() {
    if (m_openCount.load() == 0)
        return INVALID_SOCKET;
    if (const SOCKET current = m_socket.load(); current != INVALID_SOCKET)
        return current;  // made while this caller waited for the lock
    // A name is looked up again (a printer given by name may have come back on another
    // address); the lookup and the connect share the attempt's limit.
    const auto started = std::chrono::steady_clock::now();
    const std::vector<CPrinterAddress> addresses = PrinterAddresses(kRelinkLimitMs);
    if (addresses.empty())
        return INVALID_SOCKET;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    const DWORD limit = static_cast<DWORD>(std::max<long long>(kRelinkLimitMs - spent, 0));
    const CPrinterAddress& printer = addresses.front();
    const SOCKET s = NewSocket(printer.family());
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    m_connecting = s;
    // Close lowers the count before it ends m_connecting: either it sees this socket there, or
    // this sees the count at 0.
    bool made = m_openCount.load() > 0 && ConnectWithin(s, printer, limit);
    if (m_connecting.exchange(INVALID_SOCKET) != s) {
        made = false;  // Close has ended and closed it
    } else if (!made) {
        closesocket(s);
    }
    if (!made)
        return INVALID_SOCKET;
    m_socket = s;
    NoteLinkBack();
    m_pacer.Wake();
    return s;
}

std::function<void()> CLan::MakeReader() {
    return [this] { RunStreamReader([this] { return RelinkAfterEmptyRead(); }); };
}

bool CLan::RelinkAfterEmptyRead() {
    return m_pacer.WaitForLink([this] { return m_openCount.load() == 0; },
                               [this] { return m_socket.load() != INVALID_SOCKET; },
                               [this] { return Relink() != INVALID_SOCKET; });
}

bool CLan::TryLink() {
    if (m_openCount.load() == 0)
        return false;
    return m_socket.load() != INVALID_SOCKET || Relink() != INVALID_SOCKET;
}

void CLan::LimitSends(SOCKET s) const {
    // A socket that refuses it still works, only without the bound.
    const DWORD limit = WriteLimit();
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

void CLan::OnWriteLimit() {
    const SOCKET s = m_socket.load();
    if (s != INVALID_SOCKET)
        LimitSends(s);
}

namespace {

// A send error that means the connection is gone, not a printer that is slow to take data.
bool LinkLost(int error) {
    switch (error) {
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAENETRESET:
        case WSAESHUTDOWN:
        case WSAENOTCONN:
            return true;
        default:
            return false;
    }
}

}  // namespace

DWORD CLan::Write(const BYTE* data, DWORD length) {
    if (m_openCount.load() == 0)
        return 0;
    CLock lock(m_writeLock);
    SOCKET s = m_socket.load();
    if (s == INVALID_SOCKET)
        s = Relink();
    if (s == INVALID_SOCKET)
        return 0;
    if (!SendSettingsDue([&](const BYTE* bytes, DWORD count) { return Send(s, bytes, count); }))
        return 0;
    return Send(s, data, length);
}

DWORD CLan::Send(SOCKET s, const BYTE* data, DWORD length) {
    const int count = static_cast<int>(std::min<DWORD>(length, INT_MAX));
    // A send ends with part of the job when the printer took nothing more for the write limit;
    // one that took some is a slow printer, not a stalled one, so the rest goes on.
    int sent = 0;
    int error = 0;
    while (sent < count) {
        const int put = send(s, reinterpret_cast<const char*>(data) + sent, count - sent, 0);
        if (put == SOCKET_ERROR)
            error = WSAGetLastError();
        if (put == SOCKET_ERROR && LinkLost(error))
            LoseLink(s);  // the next Write, or the reader, makes a new one
        if (put == SOCKET_ERROR || put == 0)
            break;
        sent += put;
    }
    if (static_cast<DWORD>(sent) < length)
        TraceShortWrite(static_cast<DWORD>(sent), length, error ? SystemErrorText(error) : "");
    return static_cast<DWORD>(sent);
}

DWORD CLan::Read(BYTE* buffer, DWORD size) {
    if (m_openCount.load() == 0)
        return 0;
    const SOCKET s = m_socket.load();
    if (s == INVALID_SOCKET)
        return 0;
    const int count = static_cast<int>(std::min<DWORD>(size, INT_MAX));
    const int got = recv(s, reinterpret_cast<char*>(buffer), count, 0);
    if (got == SOCKET_ERROR || got == 0) {
        // Closed or reset by the printer, or closed by Close (then the link is gone already).
        if (m_openCount.load() > 0)
            LoseLink(s);
        return 0;
    }
    m_pacer.Reset();
    ReadBroughtData();
    return static_cast<DWORD>(got);
}
