// CSerial: the port of a printer on a serial line (Interface 0): a COM port, a USB-to-serial
// adapter or a Bluetooth serial link, all of them COM names of the platform.
//
// Contract, beyond CPort's:
// - The constructor converts the entry's five strings (exact, case-sensitive matches; anything
//   else falls back to 57600 baud, 8 data bits, no parity, one stop bit) and opens nothing.
//   The port name becomes the path: a four-character name ("COM3") as it is, any other name
//   behind "\\.\" ("\\.\COM12"), since only COM1 to COM9 are reachable without it.
// - Open opens the path exclusively, sets 4096-byte queues, purges, sets the time-outs (reads
//   return at once with what is queued; a write ends after 500 ms + 1 ms per byte at most),
//   applies the line settings (the stored baud, size, parity and stop bits; XON/XOFF 0x11 /
//   0x13 on output only; no hardware flow control; DTR and RTS off) and arms the
//   received-character event. Any failure releases the handle and Open fails.
// - Write sends under the port's write lock and returns what the line took before the
//   write time-out (a printer holding the line with XOFF makes it short); Read never waits.
// - Attach runs the serial reader, which sleeps on the received-character event.
// - A line that goes away (a USB-serial adapter unplugged, a Bluetooth link dropped: the
//   reader's wait or a write finds the device gone): while the port is open the handle is let
//   go and the path opened again with the same settings as the first Open set them, by the
//   next Write (one attempt; a Write that finds the reader in an attempt waits for that one
//   instead) and by the reader in the background, at once and then after pauses of 100 ms
//   doubling up to 5 s (CRelinkPacer), until the device is back under the same name or Close
//   wakes the reader. A Write while it is away returns 0 at once. The reader then waits on the
//   new line. LinkUp is FALSE from the loss until the line is open again; the port's
//   observers hear of both. Bytes a Write gave to the lost line are not sent again.
// - Close of the last open wakes a pause, waits for an attempt in progress and clears the
//   event mask, which ends the reader's pending wait and makes every later wait fail, so the
//   reader is gone before the handle is purged and closed.
// - Open and Close may be called from any thread; they are serialised among themselves.
//
// The Win32 original drives the port with overlapped I/O and one event per direction; the
// platform's calls are synchronous and can be woken from other threads, which gives the same
// (a read and a write in flight at once, a wait that Close ends), so no events are kept.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/comm/comm.h"
#include "service/ports/port.h"
#include "service/ports/relink_pacer.h"

class CSerial : public CPort {
  public:
    CSerial(WStringView port, WStringView baudRate, WStringView dataBits, WStringView parity,
            WStringView stopBits);
    ~CSerial() override = default;

    BOOL Attach(HWND window, DWORD client) override;
    BOOL Open() override;
    void Close() override;
    DWORD Write(const BYTE* data, DWORD length) override;
    DWORD Read(BYTE* buffer, DWORD size) override;

    // The settings as converted from the entry.
    const WString& Path() const { return m_path; }
    DWORD BaudRate() const { return m_baudRate; }
    BYTE ByteSize() const { return m_byteSize; }
    BYTE Parity() const { return m_parity; }
    BYTE StopBits() const { return m_stopBits; }
    // The open port's handle; INVALID_HANDLE_VALUE while closed and while the line is away.
    HANDLE Handle() const { return m_handle.load(); }

    bool TryLink() override;
    std::string Describe() const override;

  private:
    // The serial reader's wait: TRUE on received characters, FALSE when the port is being
    // closed. A line found gone is waited for (opened again) meanwhile.
    bool WaitForReceived();
    // Opens the path exclusively and sets it up with the entry's settings, the received-
    // character event armed: the handle, or INVALID_HANDLE_VALUE with nothing left behind.
    HANDLE OpenLine() const;
    // Lets go of handle when it is still the link (a wait or write found the line gone).
    void LoseLink(HANDLE handle);
    // Writes the bytes on handle (m_writeLock held): the count written.
    DWORD Send(HANDLE handle, const BYTE* data, DWORD length);
    // One attempt to open the line again while the port is open: the new handle, or
    // INVALID_HANDLE_VALUE. A caller that finds another thread's attempt in progress waits for
    // it and gets its outcome.
    HANDLE Relink();

    // Set by Open and a relink; taken by Close, or when the line is found gone.
    std::atomic<HANDLE> m_handle{INVALID_HANDLE_VALUE};
    const WString m_path;     // the path CreateFileW is given
    const DWORD m_baudRate;   // bits per second
    const BYTE m_byteSize;    // 7 or 8
    const BYTE m_parity;      // NOPARITY, ODDPARITY, EVENPARITY
    const BYTE m_stopBits;    // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    CMutex m_connectionLock;  // serialises Open and Close
    CMutex m_linkLock;        // one attempt to open the line again at a time; Close waits for it
    CRelinkPacer m_pacer;     // the reader's pauses between attempts
};
