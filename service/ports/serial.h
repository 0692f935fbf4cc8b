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
// - Close of the last open clears the event mask, which ends the reader's pending wait and
//   makes every later wait fail, so the reader is gone before the handle is purged and
//   closed. A reader whose port hung up (an unplugged adapter) ends on its own; the next
//   Attach after a new Open starts a fresh one.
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
    // The open port's handle; INVALID_HANDLE_VALUE while closed.
    HANDLE Handle() const { return m_handle.load(); }

  private:
    // The serial reader's wait: TRUE on received characters, FALSE when the port is being
    // closed or is gone.
    bool WaitForReceived();

    std::atomic<HANDLE> m_handle{INVALID_HANDLE_VALUE};  // set by Open, taken by Close
    const WString m_path;                                // the path CreateFileW is given
    const DWORD m_baudRate;                              // bits per second
    const BYTE m_byteSize;                               // 7 or 8
    const BYTE m_parity;                                 // NOPARITY, ODDPARITY, EVENPARITY
    const BYTE m_stopBits;                               // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    std::mutex m_connectionLock;                         // serialises Open and Close
};
