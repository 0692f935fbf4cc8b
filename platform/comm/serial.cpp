// The comm state of a serial port on termios, its time-outs, queues, purge, error state and
// the received-character event.
#include <errno.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <utility>

#include "platform/comm/internal.h"
#include "platform/sync/mutex.h"

using namespace qlpos::comm_internal;

namespace {

// Translates Win32 serial settings to termios and back, and keeps the accepted DCB, time-outs,
// queue sizes and event mask in the DeviceObject that the public calls reach through a handle.
// InitSerialState first fills the DCB from the terminal; from then on SetCommState changes both
// the terminal and the stored copy, while GetCommState reads only the copy. The stored settings
// are read and written under stateLock. WaitCommEvent sleeps without that lock, so SetCommMask can
// change the mask and wake it. Terminal calls go through g_systemCalls, loaded anew for each call.
constexpr std::array<std::pair<DWORD, speed_t>, 14> kSpeeds = {{
    {110, B110},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {921600, B921600},
}};

// Matches the rate exactly, without rounding to a neighbour: 14400 is not in the table, so the
// result is false, *speed stays as it was and SetCommState refuses the DCB.
bool SpeedOf(DWORD baud, speed_t* speed) {
    for (const auto& [rate, code] : kSpeeds) {
        if (rate == baud) {
            *speed = code;
            return true;
        }
    }
    return false;
}

// A speed outside the table, such as B50, is reported as 9600, so InitSerialState always ends up
// with a rate that SetCommState would take back.
DWORD BaudOf(speed_t speed) {
    for (const auto& [rate, code] : kSpeeds) {
        if (code == speed)
            return rate;
    }
    return CBR_9600;
}

// A device without modem lines (a pseudo-terminal, a Bluetooth link) refuses the ioctl as
// unknown to it; that leaves nothing to switch.
bool NoModemLines(int error) {
    return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP;
}

// Decides whether a refused tcsetattr still did everything else. With 7 bits and even parity asked
// and 8 bits without parity kept, the masked flags are equal and the result is true; a difference
// in stop bits, hardware flow control, speed or a control character still makes it false.
bool SameButSizeAndParity(const termios& a, const termios& b) {
    constexpr tcflag_t kIgnored = CSIZE | PARENB | PARODD | CMSPAR;
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           (a.c_cflag & ~kIgnored) == (b.c_cflag & ~kIgnored) &&
           cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The serial port behind handle, or null with the Win32 error set.
std::shared_ptr<DeviceObject> LookUpSerial(HANDLE handle) {
    auto device = LookUpDevice(handle);
    // A handle to another kind of device gets its own error here; a failed look-up passes through
    // as null. The shared pointer keeps the object alive until the calling function returns.
    if (device && device->kind != DeviceKind::Serial) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    return device;
}

// Lets a failing call set its error and return FALSE in one statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The serial port behind handle for a call whose argument must not be null, or null with the
// Win32 error set; the argument is checked first, as Windows does.
std::shared_ptr<DeviceObject> LookUpSerialFor(HANDLE handle, const void* argument) {
    if (argument == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LookUpSerial(handle);
}

// Copies one field of the port's state out under its lock: the body of every Get call.
template <typename T>
BOOL CopyOut(HANDLE handle, T DeviceObject::*field, T* out) {
    // The member pointer picks the field, so GetCommState, GetCommTimeouts and GetCommMask differ
    // only in what they name. The whole field is copied under one lock, so a caller cannot see
    // half of a concurrent change.
    const auto device = LookUpSerialFor(handle, out);
    if (!device)
        return FALSE;
    CLock lock(device->stateLock);
    *out = (*device).*field;
    return TRUE;
}

}  // namespace

namespace qlpos::comm_internal {

void InitSerialState(DeviceObject& device) {
    // Nobody else has the device yet; the lock only says so to the analysis.
    CLock lock(device.stateLock);
    DCB& dcb = device.dcb;
    // These defaults come before the terminal is asked, because a failing tcgetattr returns early
    // and must leave a usable DCB: 9600 baud, 8 bits, no parity, one stop bit.
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = CBR_9600;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.ByteSize = 8;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    termios t{};
    if (g_systemCalls.tcgetattr.load()(device.fd, &t) != 0)
        return;
    dcb.BaudRate = BaudOf(cfgetospeed(&t));
    dcb.fParity = (t.c_iflag & INPCK) != 0;
    dcb.fOutX = (t.c_iflag & IXON) != 0;
    dcb.fInX = (t.c_iflag & IXOFF) != 0;
    const bool hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = hardwareFlow;
    switch (t.c_cflag & CSIZE) {
        case CS5:
            dcb.ByteSize = 5;
            break;
        case CS6:
            dcb.ByteSize = 6;
            break;
        case CS7:
            dcb.ByteSize = 7;
            break;
        default:
            dcb.ByteSize = 8;
            break;
    }
    // CMSPAR turns parity into a fixed bit, with PARODD choosing its value: PARENB, CMSPAR and
    // PARODD together read as mark, the first two alone as space. SetCommState writes the same
    // combinations.
    if ((t.c_cflag & PARENB) == 0)
        dcb.Parity = NOPARITY;
    else if ((t.c_cflag & CMSPAR) != 0)
        dcb.Parity = (t.c_cflag & PARODD) != 0 ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (t.c_cflag & PARODD) != 0 ? ODDPARITY : EVENPARITY;
    dcb.StopBits = (t.c_cflag & CSTOPB) != 0 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    int lines = 0;
    // If the device has no modem lines to report, the enabled defaults set above stay.
    if (g_systemCalls.ioctl.load()(device.fd, TIOCMGET, &lines) == 0) {
        dcb.fDtrControl = (lines & TIOCM_DTR) != 0 ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fRtsControl = (lines & TIOCM_RTS) != 0 ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    // Has to follow the modem line query, which would otherwise replace the handshake value with
    // the momentary level of RTS.
    if (hardwareFlow)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
}

}  // namespace qlpos::comm_internal

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    return CopyOut(handle, &DeviceObject::dcb, dcb);
}

BOOL SetCommState(HANDLE handle, const DCB* dcb) {
    const auto device = LookUpSerialFor(handle, dcb);
    if (!device)
        return FALSE;
    speed_t speed = 0;
    // The whole DCB is checked before the terminal is touched. The size range also guards the
    // index into kSizes below.
    if (!SpeedOf(dcb->BaudRate, &speed) || dcb->ByteSize < 5 || dcb->ByteSize > 8 ||
        dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS)
        return Fail(ERROR_INVALID_PARAMETER);
    // With software flow control on, equal characters could not tell stop from go; with it off
    // they do not matter.
    if ((dcb->fOutX || dcb->fInX) && dcb->XonChar == dcb->XoffChar)
        return Fail(ERROR_INVALID_PARAMETER);
    // These modes are refused rather than dropped silently, so a caller cannot believe them to be
    // in force.
    if (dcb->fOutxDsrFlow || dcb->fDsrSensitivity || dcb->fDtrControl == DTR_CONTROL_HANDSHAKE ||
        dcb->fRtsControl == RTS_CONTROL_TOGGLE || dcb->fErrorChar || dcb->fNull)
        return Fail(ERROR_NOT_SUPPORTED);

    // Held from reading the attributes to storing the DCB, so that two concurrent calls cannot mix
    // their settings.
    CLock lock(device->stateLock);
    termios t{};
    if (g_systemCalls.tcgetattr.load()(device->fd, &t) != 0)
        return Fail(DeviceError(errno));
    // Input must arrive byte for byte: ICRNL would turn 0x0D into 0x0A, ISTRIP would cut the
    // eighth bit, and IXON would swallow the XON and XOFF characters. The flow control flags are
    // cleared here and set again below only if the DCB asks for them.
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | IMAXBEL | INPCK | IGNPAR | IUCLC);
    // Without this flag, and with BRKINT and PARMRK off, a break on the line would be read as a
    // zero byte.
    t.c_iflag |= IGNBRK;
    if (dcb->fParity)
        t.c_iflag |= INPCK;
    if (dcb->fOutX)
        t.c_iflag |= IXON;
    if (dcb->fInX)
        t.c_iflag |= IXOFF;
    // Output processing could otherwise expand a line feed into carriage return and line feed.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // ICANON would hold input back until a line ends, and ISIG would turn some control bytes into
    // signals.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    // Clears each field that is set again below, since the size and parity flags are ORed in and
    // would mix with the old ones. HUPCL stays off so that the last close does not drop the modem
    // lines.
    t.c_cflag &=
        ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    // Carrier is ignored: a printer line has none, and without CLOCAL a missing one would hang
    // the port up.
    t.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize 7 gives index 2, which is CS7.
    t.c_cflag |= kSizes[dcb->ByteSize - 5];
    switch (dcb->Parity) {
        case ODDPARITY:
            t.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            t.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // termios has one flag for more than one stop bit, so a request for one and a half also sets
    // two.
    if (dcb->StopBits != ONESTOPBIT)
        t.c_cflag |= CSTOPB;
    // CRTSCTS covers both directions, so asking for either the CTS or the RTS side turns on both.
    if (dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE)
        t.c_cflag |= CRTSCTS;
    // A blocking read returns as soon as one byte is there, with no timer in the terminal itself.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb->XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb->XoffChar);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (g_systemCalls.tcsetattr.load()(device->fd, TCSANOW, &t) != 0) {
        // glibc reports EINVAL when the driver kept another character size or parity than
        // asked, which a pseudo-terminal always does (it forces 8 bits, no parity). The line
        // then runs with the rest of the settings, as on a Windows driver that ignores them.
        const int error = errno;
        termios now{};
        if (error != EINVAL || g_systemCalls.tcgetattr.load()(device->fd, &now) != 0 ||
            !SameButSizeAndParity(now, t))
            return Fail(DeviceError(error));
    }

    // Sets or clears only the given line's bit and leaves the other modem lines alone. A device
    // without such lines counts as success.
    const auto setLine = [&](int line, bool on) {
        if (g_systemCalls.ioctl.load()(device->fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0 ||
            NoModemLines(errno))
            return true;
        SetLastError(DeviceError(errno));
        return false;
    };
    if (dcb->fDtrControl != DTR_CONTROL_HANDSHAKE &&
        !setLine(TIOCM_DTR, dcb->fDtrControl == DTR_CONTROL_ENABLE))
        return FALSE;
    // Under hardware handshake the driver moves RTS itself, so it must not be forced here.
    if (dcb->fRtsControl != RTS_CONTROL_HANDSHAKE &&
        !setLine(TIOCM_RTS, dcb->fRtsControl == RTS_CONTROL_ENABLE))
        return FALSE;
    // Stored last, so a call that failed earlier leaves the former DCB for GetCommState. DCBlength
    // is set here whatever the caller passed.
    device->dcb = *dcb;
    device->dcb.DCBlength = sizeof(DCB);
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    return CopyOut(handle, &DeviceObject::timeouts, timeouts);
}

BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    const auto device = LookUpSerialFor(handle, timeouts);
    if (!device)
        return FALSE;
    // Windows refuses both MAXDWORD multiplier and constant together with a MAXDWORD interval.
    if (timeouts->ReadIntervalTimeout == MAXDWORD &&
        timeouts->ReadTotalTimeoutMultiplier == MAXDWORD &&
        timeouts->ReadTotalTimeoutConstant == MAXDWORD)
        return Fail(ERROR_INVALID_PARAMETER);
    CLock lock(device->stateLock);
    device->timeouts = *timeouts;
    return TRUE;
}

// Only records the sizes; no system call is made, so the kernel's own buffers stay as they are.
BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue) {
    const auto device = LookUpSerial(handle);
    if (!device)
        return FALSE;
    if (inQueue == 0 || outQueue == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    CLock lock(device->stateLock);
    device->inQueue = inQueue;
    device->outQueue = outQueue;
    return TRUE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    const auto device = LookUpSerial(handle);
    if (!device)
        return FALSE;
    if ((flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    // The generation is raised before the wake-up, so that a woken call finds it changed. Reads
    // and writes have separate wakers, and aborting one side leaves the other running.
    if ((flags & PURGE_RXABORT) != 0) {
        device->reads.generation.fetch_add(1);
        device->reads.Wake();
    }
    if ((flags & PURGE_TXABORT) != 0) {
        device->writes.generation.fetch_add(1);
        device->writes.Wake();
    }
    const bool input = (flags & PURGE_RXCLEAR) != 0;
    const bool output = (flags & PURGE_TXCLEAR) != 0;
    if (input || output) {
        // Both directions go in one TCIOFLUSH. With neither clear flag set nothing is flushed, and
        // flags of 0 simply succeed.
        if (g_systemCalls.tcflush.load()(device->fd, input && output ? TCIOFLUSH
                                                     : input         ? TCIFLUSH
                                                                     : TCOFLUSH) != 0)
            return Fail(DeviceError(errno));
    }
    return TRUE;
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) {
    const auto device = LookUpSerial(handle);
    if (!device)
        return FALSE;
    DWORD found = 0;
    serial_icounter_struct counts{};
    // Only UARTs count line errors; other terminals have none to report.
    if (g_systemCalls.ioctl.load()(device->fd, TIOCGICOUNT, &counts) == 0) {
        const std::uint64_t now[5] = {
            static_cast<std::uint64_t>(counts.overrun), static_cast<std::uint64_t>(counts.frame),
            static_cast<std::uint64_t>(counts.parity), static_cast<std::uint64_t>(counts.brk),
            static_cast<std::uint64_t>(counts.buf_overrun)};
        static constexpr DWORD kFlags[5] = {CE_OVERRUN, CE_FRAME, CE_RXPARITY, CE_BREAK, CE_RXOVER};
        CLock lock(device->stateLock);
        for (int i = 0; i < 5; ++i) {
            // The kernel's counters only run on, so an error is new if its count differs from the
            // one last seen: a frame count going from 4 to 6 reports CE_FRAME once, and the next
            // call, finding 6 again, reports nothing.
            if (now[i] != device->lastErrorCounts[i])
                found |= kFlags[i];
            device->lastErrorCounts[i] = now[i];
        }
    }
    // Both output pointers are optional, but the counts above are taken as seen even when errors
    // is null.
    if (errors != nullptr)
        *errors = found;
    if (status != nullptr) {
        *status = COMSTAT{};
        int queued = 0;
        // An unreadable input queue fails the call, whereas an unreadable output queue below just
        // leaves cbOutQue at 0.
        if (g_systemCalls.ioctl.load()(device->fd, FIONREAD, &queued) != 0)
            return Fail(DeviceError(errno));
        status->cbInQue = static_cast<DWORD>(queued);
        int pending = 0;
        if (g_systemCalls.ioctl.load()(device->fd, TIOCOUTQ, &pending) == 0)
            status->cbOutQue = static_cast<DWORD>(pending);
    }
    return TRUE;
}

BOOL SetCommMask(HANDLE handle, DWORD eventMask) {
    const auto device = LookUpSerial(handle);
    if (!device)
        return FALSE;
    {
        // Mask and generation change under one lock and WaitCommEvent reads both under it, so a
        // wait never pairs an old mask with a new generation. The wake-up comes after both are in
        // place.
        CLock lock(device->stateLock);
        device->eventMask = eventMask;
        device->maskGeneration.fetch_add(1);
    }
    device->commEvents.Wake();
    return TRUE;
}

BOOL GetCommMask(HANDLE handle, DWORD* eventMask) {
    return CopyOut(handle, &DeviceObject::eventMask, eventMask);
}

BOOL WaitCommEvent(HANDLE handle, DWORD* eventMask, LPOVERLAPPED overlapped) {
    if (eventMask == nullptr || overlapped != nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    *eventMask = 0;
    const auto device = LookUpSerial(handle);
    if (!device)
        return FALSE;
    Waker& waker = device->commEvents;
    // Windows allows one pending wait per port and refuses a second.
    std::unique_lock busy(waker.busy, std::try_to_lock);
    if (!busy.owns_lock())
        return Fail(ERROR_INVALID_PARAMETER);
    // Taken before the wait is announced and begun, so that an abort arriving in between shows as
    // a changed generation.
    const std::uint64_t generation = waker.generation.load();
    waker.inFlight.fetch_add(1);
    // Takes the count back on every return path, and before busy is released, since it is declared
    // later.
    struct InFlight {
        Waker& waker;
        ~InFlight() { waker.inFlight.fetch_sub(1); }
    } inFlight{waker};

    DWORD mask = 0;
    std::uint64_t maskGeneration = 0;
    {
        CLock lock(device->stateLock);
        mask = device->eventMask;
        maskGeneration = device->maskGeneration.load();
    }
    if (mask == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    // A mask without EV_RXCHAR polls for no input, so such a wait ends only by a mask change, an
    // abort, a hang-up or an error.
    const short events = (mask & EV_RXCHAR) != 0 ? POLLIN : 0;
    short revents = 0;
    bool maskChanged = false;
    switch (WaitForDevice(*device, waker, generation, events, &revents, std::nullopt,
                          maskGeneration, true, &maskChanged)) {
        case WaitResult::Ready:
            break;
        case WaitResult::Aborted:
            if (maskChanged)
                return TRUE;  // Win32: a mask change ends the wait with no event
            return Fail(ERROR_OPERATION_ABORTED);
        case WaitResult::TimedOut:
        case WaitResult::Failed:
            return Fail(ERROR_GEN_FAILURE);
    }
    int queued = 0;
    // A hang-up can raise POLLIN with nothing to read, so the queue is asked as well. POLLIN with
    // POLLHUP and 3 bytes queued still reports EV_RXCHAR; with 0 bytes it falls through to the
    // error below. POLLIN alone is enough even if the queue is empty by now.
    const bool hasInput =
        g_systemCalls.ioctl.load()(device->fd, FIONREAD, &queued) == 0 && queued > 0;
    if ((revents & POLLIN) != 0 && (hasInput || (revents & (POLLHUP | POLLERR)) == 0)) {
        *eventMask = EV_RXCHAR;
        return TRUE;
    }
    // Only a hang-up or error ends a wait without input.
    return Fail(ERROR_DEVICE_NOT_CONNECTED);
}
