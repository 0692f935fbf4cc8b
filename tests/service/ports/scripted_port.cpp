/*
 * Stands in for a real port and for its clients, so that tests decide what the reader receives and
 * when. Feed queues a chunk, the reader thread takes it through WaitForChunk and Read, and CPort's
 * reader loops do the rest. One mutex and one condition variable per object carry the hand-over in
 * both directions, so each wait rechecks its own predicate. The client windows live on a thread of
 * their own, whose message loop logs port notices and counts sync marks.
 */
#include "tests/service/ports/scripted_port.h"

#include <algorithm>
#include <utility>

namespace qlpos::test {

namespace {

constexpr UINT kSyncMark = WM_USER + 100;
constexpr const OLECHAR* kClientClass = u"QlposTestClientWnd";

}  // namespace

// Close runs once for each outstanding Open, because only the last one joins the reader.
ScriptedPort::~ScriptedPort() {
    // A test that ends with the port open still stops its reader before the port goes.
    while (OpenCount() > 0)
        Close();
}

BOOL ScriptedPort::Attach(HWND window, DWORD client) {
    return AttachClient(window, client, [this] { RunReader(); });
}

void ScriptedPort::RunReader() {
    {
        CLock lock(m_lock);
        ++m_readerStarts;
    }
    m_changed.notify_all();
    if (m_kind == Kind::Serial) {
        RunSerialReader([this] { return WaitForChunk(); });
    } else {
        // The predicate does not wait here: a stream reader blocks inside Read, while the serial
        // one blocks in its wait callback before reading.
        RunStreamReader([this] {
            CLock lock(m_lock);
            return !m_closing;
        });
    }
    {
        CLock lock(m_lock);
        ++m_readerEnds;
    }
    m_changed.notify_all();
}

// Failed and repeated opens are counted too. A port already open ignores m_opens, so
// SetOpens(false) affects only an open from the closed state.
BOOL ScriptedPort::Open() {
    CLock lock(m_lock);
    ++m_openAttempts;
    m_connectLimits.push_back(ConnectLimit());
    if (m_openCount.load() > 0) {
        ++m_openCount;
        return TRUE;
    }
    if (!m_opens)
        return FALSE;
    m_closing = false;
    m_openCount = 1;
    return TRUE;
}

void ScriptedPort::Close() {
    {
        CLock lock(m_lock);
        if (m_openCount.load() == 0 || --m_openCount > 0)
            return;
        m_closing = true;
        m_chunks.clear();
    }
    m_changed.notify_all();
    // The join runs without m_lock, which the reader needs to see m_closing and to count its end.
    // Clearing the ring comes after it, so that no late append survives the close.
    JoinReader();
    ClearRing();
}

DWORD ScriptedPort::Write(const BYTE*, DWORD length) {
    CLock lock(m_writeLock);
    return m_openCount.load() > 0 ? length : 0;
}

bool ScriptedPort::WaitForChunk() {
    CLock lock(m_lock);
    // Coming here with an empty queue proves that the previous chunk has been dealt with; Feed
    // waits for this count to move.
    if (m_chunks.empty()) {
        ++m_drained;
        m_changed.notify_all();
    }
    m_changed.wait(lock.Std(),
                   [this]() REQUIRES(m_lock) { return m_closing || !m_chunks.empty(); });
    return !m_closing;
}

DWORD ScriptedPort::Read(BYTE* buffer, DWORD size) {
    if (m_kind == Kind::Stream && !WaitForChunk())
        return 0;
    CLock lock(m_lock);
    // The lock was free since the wait, so a Close may have emptied the queue meanwhile.
    if (m_closing || m_chunks.empty())
        return 0;
    Bytes& chunk = m_chunks.front();
    // Chunks are never merged, but a small buffer splits one: 6 bytes read with size 4 give 4,
    // then 2.
    const DWORD count = std::min<DWORD>(size, static_cast<DWORD>(chunk.size()));
    std::copy_n(chunk.begin(), count, buffer);
    chunk.erase(chunk.begin(), chunk.begin() + count);
    if (chunk.empty())
        m_chunks.pop_front();
    return count;
}

bool ScriptedPort::Feed(const Bytes& chunk) {
    CLock lock(m_lock);
    m_chunks.push_back(chunk);
    // An empty queue alone is not enough, since Read empties it before the bytes are dispatched.
    // With m_drained at 3, Feed returns once the reader is back and has made it 4.
    const unsigned before = m_drained;
    m_changed.notify_all();
    return m_changed.wait_for(lock.Std(), kPatience, [&]() REQUIRES(m_lock) {
        return m_chunks.empty() && m_drained != before;
    });
}

Bytes ScriptedPort::Held() const {
    Bytes held;
    for (DWORD i = 0; i < RingCount(); ++i)
        held.push_back(PeekRing(i));
    return held;
}

bool ScriptedPort::OutsideHeldIsZero() const {
    return RingOutsideHeldIsZero();
}

std::vector<DWORD> ScriptedPort::TakeConnectLimits() {
    CLock lock(m_lock);
    return std::exchange(m_connectLimits, {});
}

int ScriptedPort::OpenAttempts() const {
    CLock lock(m_lock);
    return m_openAttempts;
}

int ScriptedPort::ReaderStarts(int atLeast) const {
    CLock lock(m_lock);
    m_changed.wait_for(lock.Std(), kPatience,
                       [&]() REQUIRES(m_lock) { return m_readerStarts >= atLeast; });
    return m_readerStarts;
}

int ScriptedPort::ReaderEnds() const {
    CLock lock(m_lock);
    return m_readerEnds;
}

void ScriptedPort::SetOpens(bool opens) {
    CLock lock(m_lock);
    m_opens = opens;
}

void RecordingPrinter::HandleStatusByte(CPort& port, BYTE status) {
    {
        CLock lock(m_lock);
        m_handed.push_back(status);
    }
    // Both bits must be set: 0x31 qualifies, 0x20 does not.
    if (m_consumes && (status & 0x30) == 0x30)
        port.PopRingByte();
}

Bytes RecordingPrinter::Handed() const {
    CLock lock(m_lock);
    return m_handed;
}

void RecordingPrinter::Forget() {
    CLock lock(m_lock);
    m_handed.clear();
}

ClientWindows::ClientWindows(IPortPrinterClient* printer) {
    m_thread = std::thread([this, printer] { Run(printer); });
    CLock lock(m_lock);
    EXPECT_TRUE(
        m_changed.wait_for(lock.Std(), kPatience, [this]() REQUIRES(m_lock) { return m_ready; }));
}

ClientWindows::~ClientWindows() {
    PostMessageW(m_printer, WM_CLOSE, 0, 0);
    m_thread.join();
}

void ClientWindows::Run(IPortPrinterClient* printer) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WindowProc;
    wc.lpszClassName = kClientClass;
    RegisterClassW(&wc);  // already there when an earlier test registered it
    HWND printerWindow =
        CreateWindowExW(0, kClientClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND msrWindow =
        CreateWindowExW(0, kClientClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(printerWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(printer));
    {
        CLock lock(m_lock);
        m_printer = printerWindow;
        m_msr = msrWindow;
        m_ready = true;
    }
    m_changed.notify_all();

    MSG msg;
    // Posted messages are handled here and never dispatched. The port is told before the notice is
    // logged, all under m_lock.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        CLock lock(m_lock);
        if (msg.message == WM_PORT_DATA) {
            if (CPort* port = m_port.load())
                msg.hwnd == m_printer ? port->PrinterNoticeTaken() : port->MsrNoticeTaken();
            m_portData.push_back(msg.hwnd);
        } else if (msg.message == kSyncMark) {
            ++m_marks;
            m_changed.notify_all();
        } else if (msg.message == WM_CLOSE) {
            break;
        }
    }
    // Windows must be destroyed by the thread that created them.
    DestroyWindow(msrWindow);
    DestroyWindow(printerWindow);
}

LRESULT ClientWindows::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ClientWindows::Sync() {
    CLock lock(m_lock);
    // Holding m_lock from here until the wait keeps the mark from being counted early. Both
    // windows share one thread's queue, so a mark posted to one follows earlier posts to the
    // other.
    const unsigned target = m_marks + 1;
    PostMessageW(m_msr, kSyncMark, 0, 0);
    return m_changed.wait_for(lock.Std(), kPatience,
                              [&]() REQUIRES(m_lock) { return m_marks >= target; });
}

int ClientWindows::PortDataTo(HWND window) const {
    CLock lock(m_lock);
    return static_cast<int>(std::count(m_portData.begin(), m_portData.end(), window));
}

void ClientWindows::Forget() {
    CLock lock(m_lock);
    m_portData.clear();
}

}  // namespace qlpos::test
