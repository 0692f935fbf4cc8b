// CStreamPort: the open count around the subclass's connection, and the stream reader's pause.
#include "service/ports/stream_port.h"

#include <algorithm>

namespace {

constexpr DWORD kFirstPauseMs = 10;
constexpr DWORD kLongestPauseMs = 1000;

}  // namespace

BOOL CStreamPort::Attach(HWND window, DWORD client) {
    return AttachClient(window, client, MakeReader());
}

std::function<void()> CStreamPort::MakeReader() {
    return [this] { RunStreamReader([this] { return PauseAfterEmptyRead(); }); };
}

bool CStreamPort::PauseAfterEmptyRead() {
    if (m_openCount.load() == 0)
        return false;
    // A stored 0 gives 10, so the pauses run 10, 20, 40 and on to 640, then stay at 1000 ms.
    const DWORD pause = std::max(m_pauseMs.load(), kFirstPauseMs);
    m_pauseMs = std::min(pause * 2, kLongestPauseMs);
    return m_wake.Wait(pause) == WAIT_TIMEOUT && m_openCount.load() > 0;
}

BOOL CStreamPort::Open() {
    CLock lock(m_connectionLock);
    if (CountAnotherOpen())
        return TRUE;
    if (!Connect())
        return FALSE;
    NoteLinkOpened();
    m_wake.ResetEvent();
    m_pauseMs = 0;
    m_openCount = 1;
    return TRUE;
}

void CStreamPort::Close() {
    CLock lock(m_connectionLock);
    if (!DropOpen())
        return;
    m_wake.SetEvent();
    StopReading();
    JoinReader();
    ClearRing();
    Disconnect();
    NoteLinkClosed();
}
