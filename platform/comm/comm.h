// The device-file and serial-port stand-in: CreateFileW on "COMn", "\\.\COMn", device paths
// of USB printers (setupapi.h) and plain device paths; ReadFile / WriteFile; the comm state
// (DCB), time-outs, queue sizes, purge, error state and the received-character event of a
// serial port; CancelIoEx and CloseHandle. Under the Win32 names, arguments and ERROR_* codes.
//
// Error model: every call returns a BOOL (or INVALID_HANDLE_VALUE) and, on failure, leaves the
// reason in GetLastError(): ERROR_FILE_NOT_FOUND (no such port or device), ERROR_ACCESS_DENIED
// (a serial port in use by another open, no permission), ERROR_SHARING_VIOLATION (another
// device held exclusively), ERROR_INVALID_HANDLE (unknown or closed handle), ERROR_INVALID_FUNCTION
// (a serial-port call on a handle that is no serial port), ERROR_INVALID_PARAMETER (bad
// argument, a DCB value no driver accepts, WaitCommEvent with an empty mask or while another
// wait is pending), ERROR_NOT_SUPPORTED (a DCB setting Linux has no counterpart for),
// ERROR_OPERATION_ABORTED (the call was cancelled by CancelIoEx, PurgeComm or CloseHandle),
// ERROR_DEVICE_NOT_CONNECTED (the device is gone: unplugged, hung up, its peer closed),
// ERROR_NOT_FOUND (CancelIoEx found nothing to cancel), ERROR_GEN_FAILURE (anything else).
// Counts that come back with a failure are the bytes moved before it.
//
// I/O model: every call is synchronous. FILE_FLAG_OVERLAPPED is accepted and ignored, and the
// OVERLAPPED arguments must be null: what overlapped I/O gives Windows callers, a read and a
// write in flight at once and a pending call that another thread can end, holds here for
// synchronous calls. Per handle, one ReadFile, one WriteFile and one WaitCommEvent may be in
// flight at the same time (further calls of the same kind wait for the one before).
//
// Threads: every function may be called from any thread. A HANDLE is an id into a process-wide
// table, never reused: a call on a closed handle fails with ERROR_INVALID_HANDLE instead of
// touching a descriptor that now belongs to something else. CloseHandle ends every call in
// flight on the handle (ERROR_OPERATION_ABORTED); the descriptor is released only after the
// last of them has returned, so closing from one thread while another reads is safe.
//
// Serial ports: "COMn" (n = 1..9, the DOS device names) and "\\.\COMn" (any n) are looked up
// in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, whose values map a Linux device path (the value name)
// to a COM name (the data); FillSerialCommMap enters the ports present in /dev. A name that
// starts with "/" is opened as that path. A terminal device opened either way is a serial
// port: termios carries the comm state, poll the waits. Pseudo-terminals and Bluetooth
// rfcomm ttys are serial ports like any other.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/wintypes.h"

struct HANDLE__;
using HANDLE = HANDLE__*;
inline HANDLE const INVALID_HANDLE_VALUE =
    reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(~std::uintptr_t{0}));

struct OVERLAPPED;  // never defined: overlapped I/O is not offered (see above)
using LPOVERLAPPED = OVERLAPPED*;

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// CreateFileW access, sharing, disposition and flags.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

// Opens an existing device (creationDisposition must be OPEN_EXISTING; nothing is created).
// shareMode 0 opens exclusively: the open fails while anyone else (this process included) has
// the device open, and no later open succeeds until this handle is closed. Serial ports are
// opened without waiting for carrier and are not made controlling terminals. Returns
// INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   const void* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Ends every call in flight on the handle and closes it.
BOOL CloseHandle(HANDLE handle);

// Reads up to toRead bytes into buffer and stores the count in *bytesRead.
// - Serial port: as the comm time-outs say (SetCommTimeouts). ReadIntervalTimeout MAXDWORD with
//   both totals 0 returns at once with what is queued, possibly nothing; all time-outs 0 waits
//   until toRead bytes came; otherwise the total (multiplier x toRead + constant) and interval
//   limits end the read, which then succeeds with what came.
// - Any other device: waits until at least one byte is there and returns what is queued (up to
//   toRead). A regular file reads at once and gives 0 at its end.
// A device that is gone (unplugged, hung up, its pseudo-terminal peer closed) fails with
// ERROR_DEVICE_NOT_CONNECTED, every time it is read from.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* bytesRead, LPOVERLAPPED overlapped);
// Writes toWrite bytes and stores in *bytesWritten how many the device took.
// - Serial port: with a total write time-out (multiplier x toWrite + constant, either nonzero)
//   the write ends when it runs out, successfully, with the short count (a peer holding the
//   line with XOFF causes that); with both 0 it waits until all bytes are taken.
// - Any other device: waits until all bytes are taken.
// A device that is gone fails with ERROR_DEVICE_NOT_CONNECTED.
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* bytesWritten,
               LPOVERLAPPED overlapped);
// Ends the ReadFile, WriteFile and WaitCommEvent calls in flight on the handle, from any thread
// (they fail with ERROR_OPERATION_ABORTED). overlapped must be null. FALSE with ERROR_NOT_FOUND
// when none was in flight: a call that starts afterwards is not affected.
BOOL CancelIoEx(HANDLE handle, LPOVERLAPPED overlapped);

// RAII owner of a HANDLE, in the manner of ATL's CHandle; both null and INVALID_HANDLE_VALUE
// mean "none".
class CHandle {
  public:
    CHandle() = default;
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle(CHandle&& other) noexcept : m_handle(other.Detach()) {}
    CHandle& operator=(CHandle&& other) noexcept;
    ~CHandle() { Close(); }

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const {
        return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE;
    }
    HANDLE Detach();
    void Attach(HANDLE handle);
    void Close();

  private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// ---- Serial ports ----

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;
constexpr DWORD CBR_9600 = 9600;
constexpr DWORD CBR_19200 = 19200;
constexpr DWORD CBR_38400 = 38400;
constexpr DWORD CBR_57600 = 57600;
constexpr DWORD CBR_115200 = 115200;

// The line state of a serial port, field for field as Windows has it. How each field reaches
// the line (SetCommState):
// - BaudRate: a rate termios has a speed for (110 ... 921600; others: ERROR_INVALID_PARAMETER).
// - ByteSize 5..8, Parity NOPARITY..SPACEPARITY, StopBits: the character size, parity (mark and
//   space through CMSPAR) and stop bits; ONE5STOPBITS sets the second stop bit, which UARTs send
//   as one and a half with 5 data bits and as two otherwise.
// - fParity: input parity checking (INPCK; a character that fails it is read as 0).
// - fOutX / fInX with XonChar / XoffChar: XON/XOFF on output (IXON) and input (IXOFF), with
//   these characters as START / STOP. The port with fOutX swallows incoming XON / XOFF bytes.
// - fOutxCtsFlow or fRtsControl RTS_CONTROL_HANDSHAKE: hardware flow control (CRTSCTS).
// - fDtrControl / fRtsControl DISABLE or ENABLE: DTR / RTS off or on. A device without modem
//   lines (a pseudo-terminal) ignores this.
// - fOutxDsrFlow, fDsrSensitivity, fDtrControl HANDSHAKE, RTS_CONTROL_TOGGLE, fErrorChar, fNull:
//   no Linux counterpart; on they give ERROR_NOT_SUPPORTED.
// - fBinary, fTXContinueOnXoff, fAbortOnError, XonLim, XoffLim, ErrorChar, EofChar, EvtChar:
//   kept and reported back; the line is always binary and errors never abort I/O.
// The line always runs raw (no echo, no line editing, no output processing, carrier ignored).
// GetCommState reports what was last set, and after the open what termios held then. A
// pseudo-terminal keeps but ignores baud, size, parity and stop bits.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};

// Time-outs in milliseconds, as ReadFile and WriteFile on a serial port apply them. A new
// port has all five 0.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// Status reported by ClearCommError. Only the queue counts are known on Linux; the hold flags
// are always 0.
struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;   // bytes received and not yet read (FIONREAD)
    DWORD cbOutQue;  // bytes written and not yet sent (TIOCOUTQ)
};

// ClearCommError error flags.
constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;

// PurgeComm flags.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

// Comm events (SetCommMask / WaitCommEvent).
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_RXFLAG = 0x0002;
constexpr DWORD EV_TXEMPTY = 0x0004;
constexpr DWORD EV_CTS = 0x0008;
constexpr DWORD EV_DSR = 0x0010;
constexpr DWORD EV_RLSD = 0x0020;
constexpr DWORD EV_BREAK = 0x0040;
constexpr DWORD EV_ERR = 0x0080;
constexpr DWORD EV_RING = 0x0100;

BOOL GetCommState(HANDLE handle, DCB* dcb);
// Applies the line state (see DCB); on failure the line stays as it was.
BOOL SetCommState(HANDLE handle, const DCB* dcb);
BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts);
// Recommended queue sizes: accepted and remembered (the kernel sizes its own tty buffers).
// ERROR_INVALID_PARAMETER for a size of 0.
BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue);
// PURGE_RXABORT / PURGE_TXABORT end a ReadFile / WriteFile in flight on the handle;
// PURGE_RXCLEAR / PURGE_TXCLEAR discard what the input / output queue holds.
BOOL PurgeComm(HANDLE handle, DWORD flags);
// Reports the line errors (CE_*) counted since the previous call (a device that counts none,
// such as a pseudo-terminal, reports 0) and, when status is not null, the queue counts.
BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status);
// Sets the events WaitCommEvent waits for. A WaitCommEvent in flight on another thread returns
// TRUE at once with *eventMask 0; after SetCommMask(handle, 0) every WaitCommEvent fails with
// ERROR_INVALID_PARAMETER until a mask is set again, so clearing the mask reliably ends a
// thread that loops on WaitCommEvent.
BOOL SetCommMask(HANDLE handle, DWORD eventMask);
BOOL GetCommMask(HANDLE handle, DWORD* eventMask);
// Waits for one of the masked events and stores it in *eventMask. Only EV_RXCHAR is ever
// reported: it holds while received bytes wait in the input queue, so a caller that reads the
// queue empty before waiting again sleeps until new bytes come. FALSE with
// ERROR_DEVICE_NOT_CONNECTED once the device is gone and its queue is empty.
BOOL WaitCommEvent(HANDLE handle, DWORD* eventMask, LPOVERLAPPED overlapped);

// ---- Stand-in extras (no Windows counterpart) ----

// WriteFile with a limit: as WriteFile, but when the device has not taken every byte within
// limitMs the call ends, FALSE with ERROR_TIMEOUT and the count taken in *bytesWritten. A
// serial port's own write time-out still ends the write as WriteFile's does, whichever comes
// first. (On Windows: an overlapped write, a wait on its event with the limit, CancelIoEx of
// that one write and GetOverlappedResult.)
BOOL WriteFileWithin(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* bytesWritten,
                     DWORD limitMs);

// The folder that stands for "/" when the platform looks for devices: /dev for serial ports
// and USB printer nodes, /sys for USB printer details. "/" unless $QLPOS_DEVICE_ROOT names
// another folder or SetDeviceRoot was called; tests and the virtual printer use a fake tree.
std::filesystem::path GetDeviceRoot();
// Replaces the device root for the whole process; an empty path goes back to the default.
void SetDeviceRoot(const std::filesystem::path& root);

// Enters in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM every serial port present under the device root
// (dev/ttyS* whose UART exists, dev/ttyUSB*, dev/ttyACM*, dev/rfcomm*) that is not listed yet,
// under the lowest free COM number, in that order of kinds and by device number. Ports listed
// before keep their COM names, also while they are absent, so a name entered in a device entry
// keeps naming the same port. Returns ERROR_SUCCESS or the registry's error.
LONG FillSerialCommMap();

// The USB adapter behind a serial device path of the serial device map, as sysfs (under the
// device root) names it: its maker and product, each "" when sysfs has none (a built-in UART,
// a Bluetooth link, a pseudo-terminal, a path outside the device root's dev/).
struct SerialPortAdapter {
    std::string manufacturer;
    std::string product;
};
SerialPortAdapter DescribeSerialPort(const std::string& devicePath);
