// CStreamPort: what the two stream ports, CUsb and CLan, share. Both run the stream reader,
// whose Read blocks until the printer sends something; after a Read that brought nothing (a
// printer unplugged or a connection closed by the printer makes every Read fail at once) the
// default reader pauses, first 10 ms, doubling up to 1 s, until a Read brings data again or
// Close wakes it (CLan makes its connection again instead, lan.h); and both count their opens
// around one connection that the subclass makes and lets go.
//
// Contract towards the subclass:
// - Connect runs for the first Open, under the connection lock; FALSE must leave nothing
//   behind (the open count stays 0).
// - StopReading runs for the last Close, under the connection lock, after a pausing reader
//   has been woken: it makes the reader's pending Read return and every later one fail, so
//   that the reader is gone within 500 ms. The reader is then joined and the ring cleared, and
//   Disconnect lets the connection go.
// - Read calls ReadBroughtData when it brought bytes, which ends the growing pauses.
// - MakeReader gives the reader function to run on the reader thread; a subclass may wrap the
//   default one (the stream reader with the pause).
// - Write waits while the printer takes the bytes and gives up once it has taken none for the
//   write limit (kWriteLimitMs, as long as the printer's status reply is awaited;
//   SetWriteLimit changes it, also for an open port): a stalled printer holds the caller, and
//   with it the write lock, at most twice the limit past the last byte it took, while a slow
//   one that keeps taking data gets the whole job. OnWriteLimit runs when the limit changes.
// Open and Close may be called from any thread; they are serialised among themselves.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/sync/sync.h"
#include "service/ports/port.h"

class CStreamPort : public CPort {
  public:
    // How long Write waits for the printer to take more of the bytes.
    static constexpr DWORD kWriteLimitMs = 5000;

    BOOL Attach(HWND window, DWORD client) override;
    BOOL Open() override;
    void Close() override;

    // The write limit (default kWriteLimitMs); tests shorten it with the status reply limit.
    void SetWriteLimit(DWORD ms) {
        m_writeLimitMs = ms;
        OnWriteLimit();
    }
    DWORD WriteLimit() const { return m_writeLimitMs.load(); }

  protected:
    CStreamPort() = default;

    virtual bool Connect() = 0;
    virtual void StopReading() = 0;
    virtual void Disconnect() = 0;
    virtual std::function<void()> MakeReader();
    virtual void OnWriteLimit() {}

    void ReadBroughtData() { m_pauseMs = 0; }
    // The stream reader's pause after a read that brought nothing: FALSE once the port is
    // closing.
    bool PauseAfterEmptyRead();

  private:
    CMutex m_connectionLock;     // serialises Open and Close
    CEvent m_wake{true, false};  // set by Close: a pausing reader returns at once
    // The reader's next pause; 0 until a read brought nothing. Written by the reader thread
    // and by Open (before the reader starts), read by the reader thread.
    std::atomic<DWORD> m_pauseMs{0};
    // Set by the printer object's thread, read by the thread that writes.
    std::atomic<DWORD> m_writeLimitMs{kWriteLimitMs};
};
