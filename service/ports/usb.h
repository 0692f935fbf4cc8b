// CUsb: the port of a printer on USB (Interface 1), reached through the USB printer class
// driver: the present printer whose device path names the maker's vendor id 3E8B, the entry's
// product id and serial number.
//
// Contract, beyond CPort's:
// - The constructor stores the product id and serial number; nothing is opened.
// - Open enumerates the present USB printing interfaces and opens the first whose device path
//   matches: vendor id, product id and serial number each compared without regard to case,
//   taken from the path by position (vendor: 4 characters from 5 after the first '#',
//   product: 4 from 14 after it, serial: between the second and the third '#'). An empty
//   serial number matches only a path whose serial part is empty. The device is shared for
//   reading and writing with other programs. No match, or a match that cannot be opened:
//   Open fails (a printer plugged in later is found by a later Open).
// - Write sends everything under the port's write lock, waiting for the printer to accept it
//   at most the write limit (CStreamPort): a stalled printer or one that went away never holds
//   the caller for longer. It returns the count the printer took (0 on a failure). Read waits
//   until the printer sends something; failures count 0.
// - Attach runs the stream reader (CStreamPort).
// - Unplugged printer: every Read fails at once. The reader then pauses rather than spin
//   (CStreamPort), until a read brings data again or Close wakes it. It does not reopen the
//   printer; the claiming
//   service object gets it back by closing and opening the port (a replugged printer is a new
//   device node).
// - Close of the last open wakes a pause and cancels the reader's pending read (again and
//   again until the reader has left, since a cancel only ends a read already in flight), waits
//   for the reader and then closes the device. Should the reader not have left within 500 ms,
//   closing the handle ends whatever it is doing: the platform keeps the descriptor until that
//   call has returned.
//
// As for CSerial, the platform's calls are synchronous and cancellable, so the overlapped
// records and events of the Win32 original are not needed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/comm/comm.h"
#include "service/ports/stream_port.h"

class CUsb : public CStreamPort {
  public:
    CUsb(WStringView productId, WStringView serialNumber);
    ~CUsb() override = default;

    DWORD Write(const BYTE* data, DWORD length) override;
    DWORD Read(BYTE* buffer, DWORD size) override;

    // The open device's handle; INVALID_HANDLE_VALUE while closed.
    HANDLE Handle() const { return m_handle.load(); }

    // The handle of the first present printer matching the vendor id 3E8B, productId and
    // serialNumber, opened for shared reading and writing; INVALID_HANDLE_VALUE when none
    // matches or the matching one cannot be opened.
    static HANDLE OpenMatchingUsbPrinter(WStringView productId, WStringView serialNumber);

  private:
    bool Connect() override;
    void StopReading() override;
    void Disconnect() override;
    // The stream reader, carrying a token that lives as long as the function does: inside the
    // reader thread until the reader returns, or only until AttachClient returns when no
    // thread was started.
    std::function<void()> MakeReader() override;
    // Waits up to timeout until no reader function exists.
    bool WaitReaderGone(std::chrono::milliseconds timeout);

    std::atomic<HANDLE> m_handle{INVALID_HANDLE_VALUE};  // set by Open, taken by Close
    const WString m_productId;                           // the entry's UsbPID
    const WString m_serialNumber;                        // the entry's UsbSN
    bool m_closedEarly = false;    // StopReading closed the handle (under the connection lock)
    std::mutex m_readerStateLock;  // guards m_readerFunctions
    std::condition_variable m_readerGone;  // notified when m_readerFunctions drops
    int m_readerFunctions = 0;             // reader functions alive (0 or 1)
};
