// CPort: the one connection of a process to its printer, shared by the printer, cash drawer
// and MSR service objects (g_pSharedPort). It counts its opens, serialises whole writes, and
// runs a reader thread that collects what the printer sends in a 4096-byte input ring and
// tells the interested service object about it.
//
// Threads and ownership:
// - Open / Close / Attach / Write are called from the service objects' threads (application
//   thread, the printer's output thread); Read only from the port's reader thread.
// - The input ring has one producer (the reader thread) and no lock: the indices and bytes
//   are atomics. Consumers (the printer and MSR windows' threads, and the reader itself in
//   HandleStatusByte) advance the read index; clearing resets both indices.
// - Whole Write calls are serialised by the port's write lock; nothing else holds it.
// - The reader posts WM_USER + 1 to a client window and never waits for one.
// - Close of the last open stops the reader within 500 ms by waking its blocked wait or read;
//   the connection is released only after the reader has left it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/window/window.h"

// Client kinds of Attach.
constexpr DWORD PORT_CLIENT_PRINTER = 1;
constexpr DWORD PORT_CLIENT_MSR = 2;

// Posted by the reader to a client window: bytes for it are waiting in the input ring.
constexpr UINT WM_PORT_DATA = WM_USER + 1;

class CPort;

// What the reader hands to the printer service object (the object stored in the printer
// window's user data). Called on the reader thread.
class IPortPrinterClient {
public:
    // A status byte (bits 4 and 5 set) arrived while the printer may be waiting for one; the
    // printer consumes it from the ring with PopRingByte when it takes it.
    virtual void HandleStatusByte(CPort& port, BYTE status) = 0;

protected:
    ~IPortPrinterClient() = default;
};

class CPort {
public:
    static constexpr DWORD kRingSize = 4096;
    static constexpr DWORD kChunkSize = 1024;

    virtual ~CPort() = default;
    CPort(const CPort&) = delete;
    CPort& operator=(const CPort&) = delete;

    // Records window for client (1 printer: also its user-data object; 2 MSR), opens the
    // connection and starts the reader when none runs. FALSE for another client (nothing
    // changes) or when Open fails (the window stays recorded).
    virtual BOOL Attach(HWND window, DWORD client) = 0;
    // Counts one more open; the first connects. FALSE (count unchanged, nothing left behind)
    // when the connection cannot be made.
    virtual BOOL Open() = 0;
    // Counts one open less; the last stops the reader, clears the ring and disconnects.
    virtual void Close() = 0;
    // Sends the bytes under the write lock; the count sent, 0 when closed or on failure.
    virtual DWORD Write(const BYTE* data, DWORD length) = 0;
    // Receives at most size bytes (reader thread only); 0 when closed, on failure or when
    // nothing came.
    virtual DWORD Read(BYTE* buffer, DWORD size) = 0;

    DWORD OpenCount() const { return m_openCount.load(); }

    // The input ring. Held bytes = (write - read + 4096) mod 4096, at most 4095; positions
    // outside the held region hold 0.
    DWORD RingCount() const;
    // The held byte at offset from the read index (0 beyond the held bytes).
    BYTE PeekRing(DWORD offset) const;
    // The byte at the read index, removed (0 when empty).
    BYTE PopRingByte();
    // Both indices to 0 and every byte to 0.
    void ClearRing();
    // Appends a chunk when the free space is greater than its size, else drops it whole.
    void AppendChunk(const BYTE* data, DWORD length);

    HWND PrinterWindow() const { return m_printerWnd.load(); }
    HWND MsrWindow() const { return m_msrWnd.load(); }
    // Forgets the printer's window and object (printer ReleaseDevice, before Close).
    void DetachPrinter();
    // Forgets the MSR's window (MSR ReleaseDevice, before Close).
    void DetachMsr();

protected:
    CPort() { ClearRing(); }

    // The common part of Attach: record the client (FALSE for an unknown one), Open, and start
    // reader on a new thread when none runs.
    BOOL AttachClient(HWND window, DWORD client, std::function<void()> reader);

    // The serial reader loop, run on the reader thread while m_openCount > 0:
    // waitForReceived blocks until the received-character event (TRUE) or until the port is
    // being closed or has failed (FALSE ends the loop); then Read is drained in chunks of
    // kChunkSize and the ring dispatched once.
    void RunSerialReader(const std::function<bool()>& waitForReceived);
    // The stream reader loop (USB, TCP/IP): Read blocks until data arrives. When a Read
    // returns 0, idle is called so the subclass waits, reconnects or gives up instead of
    // spinning; FALSE from it ends the loop.
    void RunStreamReader(const std::function<bool()>& idle);
    // Joins the reader thread after the subclass has woken it (at most 500 ms are allowed;
    // the subclass's wake-up must make that certain). Nothing happens when none runs.
    void JoinReader();

    std::atomic<DWORD> m_openCount{0};
    std::atomic<DWORD> m_readIndex{0};
    std::atomic<DWORD> m_writeIndex{0};
    std::array<std::atomic<BYTE>, kRingSize> m_ring{};
    std::thread m_readerThread;  // owner threads only (Attach / Close)
    std::atomic<HWND> m_printerWnd{nullptr};
    std::atomic<HWND> m_msrWnd{nullptr};
    std::atomic<IPortPrinterClient*> m_printerSO{nullptr};
    std::mutex m_writeLock;
};

// The process's one port; empty until the first OpenService creates it.
extern CPort* g_pSharedPort;
