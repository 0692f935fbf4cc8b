// CLan: one TCP connection to the printer through the platform's Winsock calls.
#include "service/ports/lan.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

// The address as 8-bit text. Every ANSI code page keeps digits and dots as they are; any other
// character becomes the code page's default character and leaves text that is not an address.
std::string NarrowAddress(WStringView address) {
    std::string text;
    text.reserve(address.size());
    for (const WCHAR c : address)
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}

}  // namespace

CLan::CLan(WStringView address, DWORD port)
    : m_address(address), m_port(static_cast<WORD>(port & 0xFFFF)) {}

bool CLan::Connect() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return false;
    }
    // Commands are small and written as they come (a setter's command, then the status
    // request): without this a write that follows an unacknowledged one waits for the
    // printer's delayed acknowledgement. A socket that refuses it still works, only slower.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    LimitSends(s);
    sockaddr_in printer{};
    printer.sin_family = AF_INET;
    printer.sin_port = htons(m_port);
    const std::string text = NarrowAddress(m_address);
    if (inet_pton(AF_INET, text.c_str(), &printer.sin_addr) != 1 ||
        !ConnectWithin(s, printer, ConnectLimit())) {
        closesocket(s);
        WSACleanup();
        return false;
    }
    m_socket = s;
    return true;
}

bool CLan::ConnectWithin(SOCKET s, const sockaddr_in& printer, DWORD limitMs) {
    // Non-blocking for the connect only: a blocking connect to a printer whose backlog is full,
    // or behind a route that drops the request, waits as long as the system keeps trying.
    ULONG nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
        return false;
    if (connect(s, reinterpret_cast<const sockaddr*>(&printer), sizeof printer) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        WSAPOLLFD done{s, POLLOUT, 0};
        const INT wait = static_cast<INT>(std::min<DWORD>(limitMs, INT_MAX));
        int error = 0;
        int size = sizeof error;
        if (WSAPoll(&done, 1, wait) != 1 ||
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
            error != 0)
            return false;
    }
    // Sends and receives block again, each within its own limit.
    nonBlocking = 0;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

void CLan::StopReading() {
    // Closing the socket ends the reader's receive and fails every later one, so the join
    // that follows is short.
    closesocket(m_socket.exchange(INVALID_SOCKET));
    WSACleanup();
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

DWORD CLan::Write(const BYTE* data, DWORD length) {
    if (m_openCount.load() == 0)
        return 0;
    std::lock_guard lock(m_writeLock);
    const int count = static_cast<int>(std::min<DWORD>(length, INT_MAX));
    // A send ends with part of the job when the printer took nothing more for the write limit;
    // one that took some is a slow printer, not a stalled one, so the rest goes on.
    int sent = 0;
    while (sent < count) {
        const int put =
            send(m_socket.load(), reinterpret_cast<const char*>(data) + sent, count - sent, 0);
        if (put == SOCKET_ERROR || put == 0)
            break;
        sent += put;
    }
    return static_cast<DWORD>(sent);
}

DWORD CLan::Read(BYTE* buffer, DWORD size) {
    if (m_openCount.load() == 0)
        return 0;
    const int count = static_cast<int>(std::min<DWORD>(size, INT_MAX));
    const int got = recv(m_socket.load(), reinterpret_cast<char*>(buffer), count, 0);
    if (got == SOCKET_ERROR || got == 0)
        return 0;
    ReadBroughtData();
    return static_cast<DWORD>(got);
}
