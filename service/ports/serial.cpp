// CSerial: the serial line of a printer, opened and driven through the platform's comm calls.
#include "service/ports/serial.h"

#include <utility>

#include "platform/comm/error_text.h"

namespace {

constexpr DWORD kQueueSize = 4096;
constexpr DWORD kAllPurge = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

WString PathFor(WStringView port) {
    if (port.size() == 4)
        return WString(port);
    return u"\\\\.\\" + WString(port);
}

DWORD BaudFrom(WStringView text) {
    for (const DWORD rate : {230400u, 115200u, 57600u, 38400u, 19200u, 9600u}) {
        if (text == Utf8ToWide(std::to_string(rate)))
            return rate;
    }
    return CBR_57600;
}

BYTE ByteSizeFrom(WStringView text) {
    return text == u"7" ? 7 : 8;
}

BYTE ParityFrom(WStringView text) {
    if (text == u"Odd")
        return ODDPARITY;
    if (text == u"Even")
        return EVENPARITY;
    return NOPARITY;
}

BYTE StopBitsFrom(WStringView text) {
    if (text == u"1.5")
        return ONE5STOPBITS;
    if (text == u"2")
        return TWOSTOPBITS;
    return ONESTOPBIT;
}

// Reads and clears the port's error state; the status is what Read looks at.
COMSTAT ClearErrors(HANDLE handle) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle, &errors, &status))
        status = COMSTAT{};
    return status;
}

}  // namespace

CSerial::CSerial(WStringView port, WStringView baudRate, WStringView dataBits, WStringView parity,
                 WStringView stopBits)
    : m_path(PathFor(port)),
      m_baudRate(BaudFrom(baudRate)),
      m_byteSize(ByteSizeFrom(dataBits)),
      m_parity(ParityFrom(parity)),
      m_stopBits(StopBitsFrom(stopBits)) {}

BOOL CSerial::Attach(HWND window, DWORD client) {
    return AttachClient(window, client, [this] {
        // A reader started after Close cleared the mask sets it again, but then finds the open
        // count at 0 and never waits; one started while the line is away waits for it.
        SetCommMask(m_handle.load(), EV_RXCHAR);
        RunSerialReader([this] { return WaitForReceived(); });
    });
}

bool CSerial::WaitForReceived() {
    const auto closing = [this] { return m_openCount.load() == 0; };
    const auto linked = [this] { return m_handle.load() != INVALID_HANDLE_VALUE; };
    while (!closing()) {
        const HANDLE handle = m_handle.load();
        DWORD event = 0;
        if (handle != INVALID_HANDLE_VALUE && WaitCommEvent(handle, &event, nullptr)) {
            if ((event & EV_RXCHAR) != 0)
                return true;
            continue;
        }
        // Fails once Close has cleared the mask (the loop ends), or when the line is gone (an
        // unplugged adapter, a dropped Bluetooth link, a hung-up peer): then it is opened again
        // once it is back. Any other failure ends the reader as a closed port's does.
        if (handle != INVALID_HANDLE_VALUE) {
            if (closing() || GetLastError() != static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED))
                return false;
            LoseLink(handle);
        }
        if (!m_pacer.WaitForLink(closing, linked,
                                 [this] { return Relink() != INVALID_HANDLE_VALUE; }))
            return false;
    }
    return false;
}

HANDLE CSerial::OpenLine() const {
    const HANDLE handle =
        CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    SetupComm(handle, kQueueSize, kQueueSize);
    PurgeComm(handle, kAllPurge);

    // Reads take what is queued and return; a write may take 500 ms plus 1 ms per byte.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 1, 500};
    DCB dcb{};
    bool configured = SetCommTimeouts(handle, &timeouts) && GetCommState(handle, &dcb);
    if (configured) {
        dcb.BaudRate = m_baudRate;
        dcb.ByteSize = m_byteSize;
        dcb.Parity = m_parity;
        dcb.StopBits = m_stopBits;
        dcb.fBinary = 1;
        dcb.fParity = 1;
        dcb.fOutxCtsFlow = 0;
        dcb.fOutxDsrFlow = 0;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = 0;
        dcb.fOutX = 1;
        dcb.fInX = 0;
        dcb.fErrorChar = 0;
        dcb.fNull = 0;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = 0;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        configured = SetCommState(handle, &dcb);
    }
    if (!configured) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    SetCommMask(handle, EV_RXCHAR);
    return handle;
}

BOOL CSerial::Open() {
    CLock lock(m_connectionLock);
    if (CountAnotherOpen())
        return TRUE;
    SetLastError(ERROR_SUCCESS);
    const HANDLE handle = OpenLine();
    if (handle == INVALID_HANDLE_VALUE) {
        Trace([error = GetLastError()] { return "open: " + SystemErrorText(error); });
        return FALSE;
    }
    m_pacer.Reset();
    m_handle = handle;
    NoteLinkOpened();
    m_openCount = 1;
    return TRUE;
}

void CSerial::Close() {
    CLock lock(m_connectionLock);
    if (!DropOpen())
        return;
    // The open count is 0 already: a reader pausing between attempts is woken, and once an
    // attempt in progress is over no new handle comes.
    m_pacer.Wake();
    { CLock link(m_linkLock); }
    const HANDLE handle = m_handle.load();
    // A cleared mask ends the reader's pending wait and fails every later one, and its reads
    // never wait, so the join below is short.
    if (handle != INVALID_HANDLE_VALUE)
        SetCommMask(handle, 0);
    JoinReader();
    ClearRing();
    if (handle != INVALID_HANDLE_VALUE) {
        PurgeComm(handle, kAllPurge);
        m_handle = INVALID_HANDLE_VALUE;
        CloseHandle(handle);
    }
    NoteLinkClosed();
}

void CSerial::LoseLink(HANDLE handle) {
    LoseHandle(m_handle, handle);
}

HANDLE CSerial::Relink() {
    return RelinkHandle(m_handle, m_linkLock, m_pacer, [this] { return OpenLine(); });
}

std::string CSerial::Describe() const {
    static constexpr const char* kParity[] = {"None", "Odd", "Even"};
    static constexpr const char* kStopBits[] = {"1", "1.5", "2"};
    // A device path is named as the entry gives it, without the device namespace's prefix.
    WStringView path = m_path;
    if (path.size() > 4 && path.substr(0, 4) == u"\\\\.\\" && path[4] == u'/')
        path.remove_prefix(4);
    return "serial " + WideToUtf8(path) + " " + std::to_string(m_baudRate) + " " +
           std::to_string(m_byteSize) + " " + (m_parity < 3 ? kParity[m_parity] : "?") + " " +
           (m_stopBits < 3 ? kStopBits[m_stopBits] : "?");
}

bool CSerial::TryLink() {
    return m_openCount.load() > 0 &&
           (m_handle.load() != INVALID_HANDLE_VALUE || Relink() != INVALID_HANDLE_VALUE);
}

DWORD CSerial::Write(const BYTE* data, DWORD length) {
    if (m_openCount.load() == 0)
        return 0;
    CLock lock(m_writeLock);
    HANDLE handle = m_handle.load();
    if (handle == INVALID_HANDLE_VALUE)
        handle = Relink();
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    if (!SendSettingsDue(
            [&](const BYTE* bytes, DWORD count) { return Send(handle, bytes, count); }))
        return 0;
    return Send(handle, data, length);
}

DWORD CSerial::Send(HANDLE handle, const BYTE* data, DWORD length) {
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(handle, data, length, &written, nullptr)) {
        error = GetLastError();
        if (error == static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) {
            LoseLink(handle);  // the next Write, or the reader, opens the line again
        } else {
            ClearErrors(handle);
        }
    }
    if (written < length) {
        // A write that succeeded short ran out of its time: the printer held the line (XOFF).
        TraceShortWrite(written, length,
                        error != ERROR_SUCCESS ? SystemErrorText(error)
                                               : "the printer took no more within the write limit");
    }
    return written;
}

DWORD CSerial::Read(BYTE* buffer, DWORD size) {
    if (m_openCount.load() == 0)
        return 0;
    const HANDLE handle = m_handle.load();
    if (handle == INVALID_HANDLE_VALUE || ClearErrors(handle).cbInQue == 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(handle, buffer, size, &got, nullptr))
        ClearErrors(handle);
    if (got > 0)
        m_pacer.Reset();
    return got;
}
