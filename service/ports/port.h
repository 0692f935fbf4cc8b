// CPort: the one connection of a process to its printer, shared by the printer, cash drawer
// and MSR service objects (g_pSharedPort). It counts its opens, serialises whole writes, and
// runs a reader thread that collects what the printer sends in a 4096-byte input ring and
// tells the interested service object about it.
//
// Threads and ownership:
// - Open / Close / Attach / Write are called from the service objects' threads (application
//   threads, the printer's output thread); Read only from the port's reader thread.
// - The input ring has one producer (the reader thread) and no lock. Consumers (the printer
//   and MSR windows' threads, and the reader itself in HandleStatusByte) may pop, peek and
//   clear at the same time as each other and as the producer: each pop takes one byte exactly
//   once, and a clear drops what was held when it took effect (port_ring.cpp says how). A card
//   reply is taken (MSR window thread) and a torn reply's tail dropped (reader) under the card
//   lock, so that a reply is never split between those two.
// - Whole Write calls are serialised by the port's write lock; nothing else holds it.
// - The reader posts WM_USER + 1 to a client window and never waits for one. The notices are
//   coalesced: at most one is pending per client; the client calls PrinterNoticeTaken /
//   MsrNoticeTaken when it takes the message, before it reads the ring, and reads everything
//   there is, so a flood of input costs one queued message, never one per chunk.
// - Close of the last open stops the reader within 500 ms by waking its blocked wait or read;
//   the connection is released only after the reader has left it.
// - The printer client (the IPortPrinterClient in the printer window's user data) is called
//   on the reader thread; DetachPrinter waits for such a call to return, so once it returns
//   the port never calls that client again.
// - Link state: LinkUp tells whether the open port's connection to the printer is there. The
//   observers (IPortLinkObserver) hear of a link lost and made again while the port stays
//   open, on the thread that saw the change; RemoveLinkObserver waits for a call in progress.
//
// Card data passes through the reader's chunk and the ring: a port lives on secure pages (kept
// out of core dumps), the chunk is zeroed once appended, and ring bytes are zeroed as they are
// consumed or cleared.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/secure_memory.h"
#include "platform/comm/comm.h"
#include "platform/sync/mutex.h"
#include "platform/trace/trace.h"
#include "platform/window/window.h"
#include "service/ports/relink_pacer.h"

// Client kinds of Attach.
constexpr DWORD PORT_CLIENT_PRINTER = 1;
constexpr DWORD PORT_CLIENT_MSR = 2;

// Posted by the reader to a client window: bytes for it are waiting in the input ring.
constexpr UINT WM_PORT_DATA = WM_USER + 1;

class CPort;

// What the reader hands to the printer service object. The printer's window holds a pointer
// to this interface (not to the object) as its user data, so that Attach can take it from
// there without knowing the printer's class. Called on the reader thread.
class IPortPrinterClient {
  public:
    // A byte that may be a status reply: the serial reader hands over the status byte at the
    // read index, the stream reader the first byte of every chunk. The printer acts only on a
    // status byte (bits 4 and 5 set) while it waits for one, and then consumes it from the
    // ring with PopRingByte. Must not call DetachPrinter or Close.
    virtual void HandleStatusByte(CPort& port, BYTE status) = 0;
    // A chunk of one status byte came while an unfinished card reply starts at the read index:
    // appended, it would be read as part of that reply. TRUE when the printer waits for a
    // status reply and took this one without the ring (the port then posts WM_PORT_DATA to
    // the printer window, whose drain finishes an asynchronous reply); FALSE leaves the byte
    // to the ring. Must not call DetachPrinter or Close.
    virtual bool TakeStatusBesideCard(CPort& port, BYTE status) {
        (void)port;
        (void)status;
        return false;
    }

  protected:
    ~IPortPrinterClient() = default;
};

// Told when the open port's link to the printer goes away (a printer unplugged or switched
// off, a connection dropped) and when the port has made it again. Any service object may
// register, with or without a window of its own.
class IPortLinkObserver {
  public:
    // up: FALSE when the link was found gone, TRUE when it is back. Called on the thread that
    // saw the change (the port's reader, or the caller of a Write), one call at a time, with
    // down and up alternating; never for Open or Close themselves, whose callers know. Must
    // return quickly and must not call the port's Open, Close, Attach, Detach*, Write or the
    // observer registration (a Write may be holding the write lock): post a message or set a
    // flag instead.
    virtual void LinkChanged(CPort& port, bool up) = 0;

  protected:
    ~IPortLinkObserver() = default;
};

class CPort : public CSecureObject {
  public:
    static constexpr DWORD kRingSize = 4096;
    static constexpr DWORD kChunkSize = 1024;

    // A port is deleted only when its open count is 0, so its reader has already been
    // stopped by the last Close; a reader that ended on its own is joined here.
    virtual ~CPort();
    CPort(const CPort&) = delete;
    CPort& operator=(const CPort&) = delete;

    // Records window for client (1 printer: also its user-data object; 2 MSR), opens the
    // connection and starts the reader when none runs. FALSE for another client (nothing
    // changes) or when Open fails (the window stays recorded). A client kind holds one window
    // at a time: while another window of that kind is attached and not yet detached (another
    // printer object of this process holds its claim) the attach is FALSE and nothing changes,
    // so the claim that wanted it times out instead of taking the other's replies.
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

    // TRUE while the port is open and its link to the printer is there; FALSE while it is
    // closed and while a lost link is being made again (writes then fail or wait for it).
    bool LinkUp() const { return m_linkUp.load(); }
    // The links made so far: the first Open's and every one made again counts one. A reply on
    // a later link than the one a job went out on says nothing about that job.
    std::uint64_t LinkGeneration() const { return m_linkGeneration.load(); }
    // While the port is open and its link is down: one attempt to make it again now (a caller
    // that finds another thread's attempt in progress waits for that one instead). TRUE when
    // the link is there afterwards, FALSE while it is still down or the port is closed. The
    // output engine calls this instead of writing a job into a dead link. A port that cannot
    // lose its link (the default) answers TRUE.
    virtual bool TryLink() { return true; }
    // Settings a printer forgets when it is switched off (its code table, print mode, line
    // spacing, print width), as the printer's client last sent them: the last one of each kind
    // is kept, in the order the kinds first came, and written ahead of the first write on a
    // link made again, so that a printer that was restarted prints the next job as the one
    // before. ForgetSettings drops them (the printer is disabled or released).
    void RememberSetting(std::uint32_t kind, const BYTE* data, DWORD length);
    void ForgetSettings();
    // Registers observer for LinkChanged (once; a second registration changes nothing).
    void AddLinkObserver(IPortLinkObserver* observer);
    // Unregisters observer; waits for a call to it in progress, so once this returns the port
    // never calls it again. Not from inside LinkChanged.
    void RemoveLinkObserver(IPortLinkObserver* observer);

    // How long the first Open may wait for the printer to take the connection: never longer
    // than a status reply is awaited (the output engine's limit), so that a claim against a
    // printer that does not answer ends in about the time the claim asked for. Only a
    // connection over a network waits (TCP/IP); the other ports open at once or fail.
    static constexpr DWORD kConnectLimitMs = 5000;
    // The limit for the connections from now on (a claim sets its Timeout), cut to
    // kConnectLimitMs.
    void SetConnectLimit(DWORD ms) { m_connectLimitMs = std::min(ms, kConnectLimitMs); }
    DWORD ConnectLimit() const { return m_connectLimitMs.load(); }

    // The input ring: at most 4095 bytes held, from the read index up to the write index;
    // positions outside the held region hold 0. Any thread may call these but AppendChunk.
    DWORD RingCount() const;
    // The held byte at offset from the read index (0 beyond the held bytes).
    BYTE PeekRing(DWORD offset) const;
    // The byte at the read index, removed (0 when empty).
    BYTE PopRingByte();
    // Both indices to 0 and every byte to 0.
    void ClearRing();
    // Appends a chunk when the free space is greater than its size, else drops it whole.
    // Reader thread only (the ring's single producer).
    void AppendChunk(const BYTE* data, DWORD length);

    // Card replies: STX at the read index up to and including its LF. The MSR window's thread
    // takes them whole; card bytes never reach the printer's status handling.
    // Waits up to limitMs until the reply at the read index is whole (its LF has arrived);
    // TRUE when it is, FALSE when the time passed or no reply starts at the read index.
    bool WaitForCardReply(DWORD limitMs);
    // Removes the reply at the read index into reply: through its LF when whole (TRUE);
    // otherwise the part held (FALSE), and the reader drops the rest of that reply up to its
    // LF when it comes (within kCardTailLimitMs). Either way what the ring still holds is then
    // handed on as the reader would have. FALSE with reply empty when no reply starts there.
    bool TakeCardReply(CSecureBytes* reply);
    // Posts WM_PORT_DATA to the MSR window when a card reply starts at the read index and an
    // MSR is attached; TRUE when posted (the printer's drain leaves the reply to it).
    bool NotifyCardReader();
    static constexpr DWORD kCardTailLimitMs = 1000;
    // The card reader's clear of its input (ClearInput, a reply while disabled, a CLEAR
    // answer): with no printer window recorded the card reader is the ring's only consumer,
    // and the whole ring is cleared (TRUE). Beside a printer nothing is done (FALSE): what is
    // not a card reply may be a status reply that a print waits for.
    bool ClearRingWithoutPrinter();

    // The client's window thread has taken the pending WM_PORT_DATA and is about to read the
    // ring: the next bytes that arrive bring a new message.
    void PrinterNoticeTaken() { m_printerNoticePending = false; }
    void MsrNoticeTaken() { m_msrNoticePending = false; }

    HWND PrinterWindow() const { return m_printerWnd.load(); }
    HWND MsrWindow() const { return m_msrWnd.load(); }
    // Forgets the printer's window and object (printer ReleaseDevice, before Close). Waits
    // for a HandleStatusByte in progress to return.
    void DetachPrinter();
    // Forgets the MSR's window (MSR ReleaseDevice, before Close).
    void DetachMsr();
    // As DetachPrinter / DetachMsr, but only when window is the one recorded: a client that
    // gives up (a claim that timed out, a close) never drops another object's registration.
    void DetachPrinterWindow(HWND window);
    void DetachMsrWindow(HWND window);

  protected:
    CPort() { ClearRing(); }

    // The common part of Attach: record the client (FALSE for an unknown one), Open, and start
    // reader on a new thread when none runs (a reader that ended on its own is joined and
    // replaced). When no thread can be started the open is given back and the result is
    // FALSE.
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

    // The open count's steps, under the subclass's connection lock. Open: when the port is
    // already open, counts this open too and returns TRUE (nothing more to do). Close: lowers
    // the count and returns TRUE when that was the last open (the connection is to be shut);
    // a port that is not open stays as it is.
    bool CountAnotherOpen() {
        if (m_openCount.load() == 0)
            return false;
        m_openCount.fetch_add(1);
        return true;
    }
    bool DropOpen() {
        if (m_openCount.load() == 0)
            return false;
        return m_openCount.fetch_sub(1) == 1;
    }

    // The link state, as the subclass sees it. NoteLinkOpened: the first Open made the connection;
    // NoteLinkClosed: the last Close let it go (neither tells the observers). NoteLinkLost and
    // NoteLinkBack: a link found gone, and made again, while the port is open; each tells the
    // observers when it changes the state (a NoteLinkBack after the last Close changes nothing).
    void NoteLinkOpened();
    void NoteLinkClosed();
    void NoteLinkLost();
    void NoteLinkBack();

  public:
    // The connection as the trace names it ("TCP/IP 192.168.0.20:9100"); fixed at construction,
    // so any thread may ask.
    virtual std::string Describe() const { return "port"; }
    // One trace line about this port: "<Describe()>: <what>", built only while the trace is on.
    template <class MakeText>
    void Trace(MakeText&& makeText) const {
        qlpos::trace::LineOf("port", [&] { return Describe() + ": " + makeText(); });
    }
    // A Write that ended with fewer bytes taken than asked; errorText says why.
    void TraceShortWrite(DWORD written, DWORD length, const std::string& errorText) const;

  protected:
    // What the ports on a device handle (serial, USB) share for a link found gone and made
    // again. LoseHandle: closes handle and tells the observers, when it is still current (the
    // platform keeps the descriptor while a read on it is in flight; that read then ends).
    // RelinkHandle: while the port is open and current holds no handle, open() once, one
    // attempt at a time under linkLock (a caller that finds another thread's attempt in
    // progress waits for it and gets its outcome); the handle made current, the observers told
    // and the pacer woken, or INVALID_HANDLE_VALUE. Close lowers the count before it takes
    // linkLock, so a handle opened as the port closes is closed again here.
    void LoseHandle(std::atomic<HANDLE>& current, HANDLE handle);
    HANDLE RelinkHandle(std::atomic<HANDLE>& current, CMutex& linkLock, CRelinkPacer& pacer,
                        const std::function<HANDLE()>& open);
    // RelinkHandle's attempt, once its caller holds linkLock.
    HANDLE RelinkHolding(std::atomic<HANDLE>& current, CRelinkPacer& pacer,
                         const std::function<HANDLE()>& open);

    // For a subclass's Write, under m_writeLock, once it holds the link: when a link was made
    // again since the last write, the remembered settings go first through send (a callable
    // taking bytes and a count, returning the count sent). FALSE when they did not all go:
    // the write then sends nothing, and the next one tries them again.
    template <class Send>
    bool SendSettingsDue(Send&& send) REQUIRES(m_writeLock) {
        if (!m_settingsDue.exchange(false) || m_settingBytes.empty())
            return true;
        const auto size = static_cast<DWORD>(m_settingBytes.size());
        if (send(m_settingBytes.data(), size) == size)
            return true;
        m_settingsDue = true;
        return false;
    }

    // TRUE when every position outside the held bytes is 0 (for tests of the ring's rules;
    // meaningful while no chunk is being appended).
    bool RingOutsideHeldIsZero() const;

    // Raised by Open and lowered by Close on the service objects' threads; read by the reader
    // thread and the relink attempts (whether the port is still wanted).
    std::atomic<DWORD> m_openCount{0};
    // The read index (low half) and the write index (high half), each counted since the port
    // was made, its position the count mod kRingSize: one word, so that they change together.
    // The reader thread appends; whichever thread takes bytes (the printer's drain, the card
    // reader's take) moves the read index; both read it.
    std::atomic<std::uint64_t> m_ringState{0};
    // Per position: 0 when no byte is held there, else the byte (low 8 bits) under a tag of
    // the write lap that stored it (never 0). Written and read as m_ringState is.
    std::array<std::atomic<std::uint32_t>, kRingSize> m_ring{};
    std::array<BYTE, kChunkSize> m_chunk{};  // what Read brought; reader thread only
    std::thread m_readerThread GUARDED_BY(m_readerLock);
    // Each client's window and the printer's object: written by attach and detach under
    // m_clientLock, read without it by the reader thread and the takers (where to post).
    std::atomic<HWND> m_printerWnd{nullptr};
    std::atomic<HWND> m_msrWnd{nullptr};
    std::atomic<IPortPrinterClient*> m_printerSO{nullptr};
    CMutex m_writeLock;

  private:
    // The remembered settings, by kind, and all of them as one run of bytes.
    // m_settingsDue: set by whichever thread makes the link again, taken by the next write.
    std::vector<std::pair<std::uint32_t, std::vector<BYTE>>> m_settings GUARDED_BY(m_writeLock);
    std::vector<BYTE> m_settingBytes GUARDED_BY(m_writeLock);
    std::atomic<bool> m_settingsDue{false};

    // The ring's steps. TakeCell: zeroes the cell of the byte counted at, if that byte is still
    // held and nobody took it first; the cell it held, else 0. MovePast: the read index from
    // read to read + 1, unless it has already left read.
    std::uint32_t TakeCell(std::uint32_t at);
    void MovePast(std::uint32_t read);

    // Dispatch of the ring after a chunk, by the reader's kind.
    void DispatchSerial();
    void DispatchStream(BYTE firstOfChunk);
    // The common first two rules: card data for the MSR window, ESC M 1 clears. TRUE when
    // one of them applied.
    bool DispatchCardOrClear();
    // Without a printer window nobody would ever take what is neither a card reply nor the
    // clearing sequence, and every later reply would wait behind it: such bytes are dropped
    // from the read index up to a card reply or the clearing sequence (or its start, which
    // the next chunk may complete), and what is then there is dispatched. FALSE, and nothing
    // done, while a printer window is recorded (its drain takes them).
    bool DropUnclaimed();
    // TRUE when the held bytes at the read index are ESC M 1 or, all there is so far, its
    // start.
    bool ClearMayStartAtReadIndex() const;
    // Reader thread: drops the rest of a reply the MSR took torn, up to its LF. TRUE when it
    // dropped bytes.
    bool DropCardTail();
    // TRUE while the rest of a torn reply is still to be dropped.
    bool CardTailPending() const;
    // Where the held reply at the read index ends: the offset of its LF, or -1 (none yet, or
    // no reply starts there).
    long CardReplyEnd() const;
    // The serial rule on what a card reply left behind: card, clear, bytes nobody takes
    // dropped, or status to the printer.
    void HandOnRemainder();
    // Calls the observers with the current link state when it differs from what they heard
    // last.
    void TellLinkObservers();
    // HandleStatusByte on the printer client, when one is attached.
    void HandOverStatus(BYTE status);
    // A chunk of one status byte while an unfinished card reply starts at the read index:
    // offered to the printer (TakeStatusBesideCard), so that a reply a print waits for never
    // vanishes into stray card bytes. TRUE when the printer took it (not to be appended).
    bool DivertStatusBesideCard(const BYTE* chunk, DWORD count);
    // WM_PORT_DATA to the printer window when it is set and the ring holds bytes.
    void NotifyPrinter();
    // WM_PORT_DATA to the MSR window when it is set; TRUE when a notice is on its way.
    bool NotifyMsr();
    // Posts WM_PORT_DATA to window unless a notice is pending already (TRUE then too); a post
    // that fails leaves none pending, so the next bytes try again.
    static bool PostNotice(HWND window, std::atomic<bool>& pending);

    // Set by the service objects as they open (their connect limit), read by the opening.
    std::atomic<DWORD> m_connectLimitMs{kConnectLimitMs};
    CMutex m_readerLock;  // objects on several threads attach and close
    CMutex m_clientLock;  // held while m_printerSO is changed or called
    // The window of each client kind whose attach holds the port (recorded and opened, not yet
    // detached); nullptr when none does.
    HWND m_printerHolder GUARDED_BY(m_clientLock) = nullptr;
    HWND m_msrHolder GUARDED_BY(m_clientLock) = nullptr;
    // The reader function has not yet returned: cleared by the reader thread as it ends, set
    // and read under m_readerLock by the thread that starts or joins it.
    std::atomic<bool> m_readerActive{false};
    // Taking card replies and dropping their torn tails consume the ring from two threads;
    // this lock keeps them apart. m_cardArrived: a chunk was appended.
    CMutex m_cardLock;
    std::condition_variable m_cardArrived;
    // Steady-clock milliseconds until which the reader drops a torn reply's tail; 0: none.
    // Written under m_cardLock by the taker and the reader thread, read first without it
    // (a cheap look on every chunk).
    std::atomic<long long> m_cardTailUntil{0};
    // A WM_PORT_DATA is queued for the client's window and not yet taken: set by the thread
    // that posts it (the reader, a card reply's take), cleared by the client's window thread
    // as it takes the notice, and by an attach.
    std::atomic<bool> m_printerNoticePending{false};
    std::atomic<bool> m_msrNoticePending{false};
    // Written by whichever thread opens, loses or makes the link again (a write, the reader,
    // a relink), read by the service objects; m_linkGeneration is counted by NoteLinkOpened
    // and NoteLinkBack.
    std::atomic<bool> m_linkUp{false};
    std::atomic<std::uint64_t> m_linkGeneration{0};
    // Held while the observer list changes or the observers are called.
    CMutex m_linkObserverLock;
    std::vector<IPortLinkObserver*> m_linkObservers GUARDED_BY(m_linkObserverLock);
    bool m_linkReported GUARDED_BY(m_linkObserverLock) = false;  // the state they heard last
};

// The process's one port; empty until the first OpenService creates it. Created and deleted
// under the shared-port holder's lock (shared_port.h); a service object that is open may read
// it at any time, since the holder never deletes it while an open object uses it.
extern std::atomic<CPort*> g_pSharedPort;
