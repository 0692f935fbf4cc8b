// CLan: the port of a printer on Ethernet or wireless LAN (Interface 2): one TCP connection to
// the entry's IPv4 address and port.
//
// Contract, beyond CPort's:
// - The constructor stores the address text and the port number cut to its low 16 bits
//   (70000 becomes 4464); nothing is opened.
// - Open starts the socket library (2.2), creates a TCP socket and connects it, waiting at
//   most the connect limit (CPort: the claim's Timeout, never longer than a status reply is
//   awaited). The address must be dotted IPv4 text; no name is looked up. On any failure the socket
//   is closed and the library stopped again, so a failed Open leaves no start behind; every
//   successful Open is matched by one stop in the last Close, which keeps the start count balanced
//   across reconnects.
// - Write is one send under the port's write lock, waiting for the printer to take the bytes
//   at most the write limit (CStreamPort; the socket's send time-out): the count the system
//   took (possibly less than asked), 0 on an error or when the printer took nothing in time. Read
//   is one blocking receive: the count, 0 on an error or when the printer has closed the
//   connection.
// - Attach runs the stream reader (CStreamPort).
// - Printer closed the connection: every Read returns 0 at once. The reader then pauses rather
//   than spin (CStreamPort), until Close wakes it. It does not reconnect (a new connection would
//   interleave with a job half sent on the old one); the claiming service object reconnects by
//   closing and opening the port.
// - Close of the last open wakes a pause, closes the socket (which ends the reader's pending
//   receive and fails every later one), stops the socket library, waits for the reader and
//   clears the ring. The platform keeps the descriptor until a receive in flight has
//   returned, so the reader never reads from a closed or reused one.
#pragma once

#include <atomic>

#include "platform/comm/winsock.h"
#include "service/ports/stream_port.h"

class CLan : public CStreamPort {
  public:
    CLan(WStringView address, DWORD port);
    ~CLan() override = default;

    DWORD Write(const BYTE* data, DWORD length) override;
    DWORD Read(BYTE* buffer, DWORD size) override;

    const WString& Address() const { return m_address; }
    WORD Port() const { return m_port; }
    // The connected socket; INVALID_SOCKET while closed.
    SOCKET Socket() const { return m_socket.load(); }

  private:
    bool Connect() override;
    void StopReading() override;
    void Disconnect() override {}
    void OnWriteLimit() override;
    // Gives the socket the write limit as its send time-out.
    void LimitSends(SOCKET s) const;
    // Connects s to printer, waiting at most limitMs for the printer to take the connection;
    // s is left blocking. FALSE when the connection was refused, failed or did not come in
    // time (the caller closes s).
    static bool ConnectWithin(SOCKET s, const sockaddr_in& printer, DWORD limitMs);

    std::atomic<SOCKET> m_socket{INVALID_SOCKET};  // set by Open, taken by Close
    const WString m_address;                       // the entry's IPAddr
    const WORD m_port;                             // the entry's IPPort, low 16 bits
};
