// CSerial: the serial line of a printer, opened and driven through the platform's comm calls.
#include "service/ports/serial.h"

#include <utility>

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
        // count at 0 and never waits.
        if (!SetCommMask(m_handle.load(), EV_RXCHAR))
            return;
        RunSerialReader([this] { return WaitForReceived(); });
    });
}

bool CSerial::WaitForReceived() {
    while (m_openCount.load() > 0) {
        DWORD event = 0;
        // Fails once Close has cleared the mask or the line is gone (an unplugged adapter, a
        // hung-up peer): either way the reader has nothing more to wait for.
        if (!WaitCommEvent(m_handle.load(), &event, nullptr)) {
            if (GetLastError() == static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED))
                NoteLinkLost();
            return false;
        }
        if ((event & EV_RXCHAR) != 0)
            return true;
    }
    return false;
}

BOOL CSerial::Open() {
    std::lock_guard lock(m_connectionLock);
    if (CountAnotherOpen())
        return TRUE;
    const HANDLE handle =
        CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FALSE;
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
        return FALSE;
    }
    SetCommMask(handle, EV_RXCHAR);
    m_handle = handle;
    NoteLinkOpened();
    m_openCount = 1;
    return TRUE;
}

void CSerial::Close() {
    std::lock_guard lock(m_connectionLock);
    if (!DropOpen())
        return;
    const HANDLE handle = m_handle.load();
    // A cleared mask ends the reader's pending wait and fails every later one, and its reads
    // never wait, so the join below is short.
    SetCommMask(handle, 0);
    JoinReader();
    ClearRing();
    PurgeComm(handle, kAllPurge);
    m_handle = INVALID_HANDLE_VALUE;
    CloseHandle(handle);
    NoteLinkClosed();
}

DWORD CSerial::Write(const BYTE* data, DWORD length) {
    if (m_openCount.load() == 0)
        return 0;
    std::lock_guard lock(m_writeLock);
    const HANDLE handle = m_handle.load();
    DWORD written = 0;
    if (!WriteFile(handle, data, length, &written, nullptr)) {
        if (GetLastError() == static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED))
            NoteLinkLost();
        ClearErrors(handle);
    }
    return written;
}

DWORD CSerial::Read(BYTE* buffer, DWORD size) {
    if (m_openCount.load() == 0)
        return 0;
    const HANDLE handle = m_handle.load();
    if (ClearErrors(handle).cbInQue == 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(handle, buffer, size, &got, nullptr))
        ClearErrors(handle);
    return got;
}
