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
// - Unplugged printer (a read or write finds the device gone): while the port is open the
//   handle is let go and the printer looked for again by vendor id, product id and serial
//   number (a replugged printer is a new device node, possibly another lpN), by the next Write
//   (one look; a Write that finds the reader looking waits for that one instead) and by the
//   reader in the background, at once and then after pauses of 100 ms doubling up to 5 s
//   (CRelinkPacer), until it is found or Close wakes the reader. A Write while the printer is
//   away returns 0 at once. The reader then reads the new node. LinkUp is FALSE from the loss
//   until the printer is found; the port's observers hear of both. Bytes a Write gave to the
//   lost node are not sent again: the job's missing status reply reports them.
// - A read that fails for another reason, or brings nothing, makes the reader pause
//   (CStreamPort) rather than spin.
// - Close of the last open wakes a pause, waits for a look in progress, and cancels the
//   reader's pending read (again and again until the reader has left, since a cancel only ends
//   a read already in flight), waits for the reader and then closes the device. Should the reader
//   not have left within 500 ms, closing the handle ends whatever it is doing: the platform keeps
//   the descriptor until that call has returned.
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
#include "service/ports/relink_pacer.h"
#include "service/ports/stream_port.h"

class CUsb : public CStreamPort {
  public:
    CUsb(WStringView productId, WStringView serialNumber);
    ~CUsb() override = default;

    DWORD Write(const BYTE* data, DWORD length) override;
    DWORD Read(BYTE* buffer, DWORD size) override;

    // The open device's handle; INVALID_HANDLE_VALUE while closed and while the printer is
    // away.
    HANDLE Handle() const { return m_handle.load(); }

    bool TryLink() override;
    std::string Describe() const override;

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
    // Lets go of handle when it is still the link (a read or write found the printer gone).
    void LoseLink(HANDLE handle);
    // Writes the bytes on the link (m_writeLock held): the count sent.
    DWORD Send(HANDLE handle, const BYTE* data, DWORD length);
    // One look for the printer while the port is open: the new handle, or INVALID_HANDLE_VALUE.
    // A caller that finds another thread's look in progress waits for it and gets its outcome.
    HANDLE Relink();
    // The reader's wait after a read that brought nothing: TRUE when there is a device to read
    // again, FALSE once the port is closing.
    bool IdleAfterEmptyRead();

    // Set by Open and a relink; taken by Close, or when the printer is found gone (the reader
    // or a write); read by the reader and the writers.
    std::atomic<HANDLE> m_handle{INVALID_HANDLE_VALUE};
    const WString m_productId;     // the entry's UsbPID
    const WString m_serialNumber;  // the entry's UsbSN
    CMutex m_linkLock;             // one look for the printer at a time; Close waits for it
    CRelinkPacer m_pacer;          // the reader's pauses between looks
    CMutex m_readerStateLock;
    std::condition_variable m_readerGone;  // notified when m_readerFunctions drops
    int m_readerFunctions GUARDED_BY(m_readerStateLock) = 0;  // reader functions alive (0 or 1)
};
