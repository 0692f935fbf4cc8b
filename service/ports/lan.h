// CLan: the port of a printer on Ethernet or wireless LAN (Interface 2): one TCP connection to
// the entry's address (IPv4, IPv6 or a host name) and port.
//
// Contract, beyond CPort's:
// - The constructor stores the address text and the port number cut to its low 16 bits
//   (70000 becomes 4464); nothing is opened.
// - Open starts the socket library (2.2), creates a TCP socket and connects it, waiting at
//   most the connect limit (CPort: the claim's Timeout, never longer than a status reply is
//   awaited), the name's lookup included (lan_address.h); each address of the name is tried in
//   turn. On any failure the socket
//   is closed and the library stopped again, so a failed Open leaves no start behind; every
//   successful Open is matched by one stop in the last Close, which keeps the start count balanced
//   across reconnects.
// - Write is one send under the port's write lock, waiting for the printer to take the bytes
//   at most the write limit (CStreamPort; the socket's send time-out): the count the system
//   took (possibly less than asked), 0 on an error or when the printer took nothing in time. Read
//   is one blocking receive: the count, 0 on an error or when the printer has closed the
//   connection.
// - Attach runs the stream reader (CStreamPort).
// - The link lost (the reader's receive ends with the connection closed or reset, or a send
//   fails because it was): while the port is open the socket is let go and the link is made
//   again under the same start of the socket library, by the next Write (one attempt; a Write
//   that finds the reader in an attempt waits for that one instead) and by the reader in the
//   background, which tries at once and then after pauses of 100 ms doubling up to 5 s, until
//   a connection is made or Close wakes it. Every attempt (the name looked up again, when it is
//   one) waits at most kRelinkLimitMs for the printer (it is up when it answers in milliseconds). A
//   Write while the link is down and the printer does not take a connection returns 0. The reader
//   goes on reading the new connection. The pauses start again from nothing once the printer sends
//   something, so a printer that takes connections and closes them at once is not hammered.
//   LinkUp is FALSE from the loss until a reconnect has made the link; the port's observers hear
//   of both. Bytes a Write gave to the lost connection are not sent again: whether the printer
//   printed them cannot be known, and the job's missing status reply reports it to the service
//   object.
// - Close of the last open wakes a pause or a reconnect in progress, closes the socket (which
//   ends the reader's pending receive and fails every later one), stops the socket library,
//   waits for the reader and clears the ring. The platform keeps the descriptor until a
//   receive in flight has returned, so the reader never reads from a closed or reused one.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/comm/winsock.h"
#include "service/ports/lan_address.h"
#include "service/ports/relink_pacer.h"
#include "service/ports/stream_port.h"

class CLan : public CStreamPort {
  public:
    CLan(WStringView address, DWORD port);
    ~CLan() override = default;

    DWORD Write(const BYTE* data, DWORD length) override;
    DWORD Read(BYTE* buffer, DWORD size) override;

    const WString& Address() const { return m_address; }
    WORD Port() const { return m_port; }
    // The connected socket; INVALID_SOCKET while closed and while the link is down.
    SOCKET Socket() const { return m_socket.load(); }

    // How long one reconnect waits for the printer to take the connection.
    static constexpr DWORD kRelinkLimitMs = 1000;
    // The reader's pauses between reconnects: the first, and the longest.
    static constexpr DWORD kFirstRelinkPauseMs = CRelinkPacer::kFirstPauseMs;
    static constexpr DWORD kLongestRelinkPauseMs = CRelinkPacer::kLongestPauseMs;

    bool TryLink() override;
    std::string Describe() const override;

  private:
    bool Connect() override;
    std::function<void()> MakeReader() override;
    void StopReading() override;
    void Disconnect() override {}
    void OnWriteLimit() override;
    // Gives the socket the write limit as its send time-out.
    void LimitSends(SOCKET s) const;
    // Connects s to printer, waiting at most limitMs for the printer to take the connection;
    // s is left blocking. FALSE when the connection was refused, failed or did not come in
    // time (the caller closes s), with the reason in WSAGetLastError.
    static bool ConnectWithin(SOCKET s, const CPrinterAddress& printer, DWORD limitMs);
    // A new TCP socket of family set up for the printer (no delay, send limit); INVALID_SOCKET
    // on failure.
    SOCKET NewSocket(int family) const;
    // The printer's addresses, looked up within limitMs; empty when the entry's text names
    // none (lan_address.h).
    std::vector<CPrinterAddress> PrinterAddresses(DWORD limitMs) const;
    // Lets go of s when it is still the link (a receive or send found the connection gone).
    void LoseLink(SOCKET s);
    // Writes the bytes on the link (m_writeLock held): the count sent.
    DWORD Send(SOCKET s, const BYTE* data, DWORD length);
    // One reconnect while the port is open: the new link, or INVALID_SOCKET. A caller that finds
    // another thread's attempt in progress waits for it and gets its outcome.
    SOCKET Relink();
    // Relink's attempt, once it holds m_linkLock.
    SOCKET RelinkHolding() REQUIRES(m_linkLock);
    // The reader's wait after a Read that brought nothing: TRUE when there is a link to read
    // again, FALSE once the port is closing.
    bool RelinkAfterEmptyRead();

    CMutex m_linkLock;     // one reconnect at a time; Close waits for it to give up
    CRelinkPacer m_pacer;  // the reader's pauses between reconnects
    std::atomic<SOCKET> m_connecting{INVALID_SOCKET};  // a reconnect's socket; Close ends it

    std::atomic<SOCKET> m_socket{INVALID_SOCKET};  // set by Open and a reconnect; taken by
                                                   // Close, or when the link is lost
    const WString m_address;                       // the entry's IPAddr
    const WORD m_port;                             // the entry's IPPort, low 16 bits
};
