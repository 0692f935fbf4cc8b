#include "tests/service/printer/output/output_fixture.h"

#include <algorithm>

#include "service/foundation/hidden_window.h"

namespace qlpos::test {

namespace {

// Keeps clear of WM_USER + 1 and WM_USER + 2, which this window takes for port data and error
// answers.
constexpr UINT WM_RUN = WM_USER + 20;
constexpr const OLECHAR* kWindowClass = u"OutputEngineTestWnd";

// Tests compare these strings exactly: an error with value 114, extended 201 and locus 1 becomes
// "error 114/201/1".
std::string Describe(const EventRecord& record) {
    switch (record.kind) {
        case EventKind::OutputComplete:
            return "complete " + std::to_string(record.value);
        case EventKind::StatusUpdate:
            return "status " + std::to_string(record.value);
        case EventKind::Error:
            return "error " + std::to_string(record.value) + "/" + std::to_string(record.extended) +
                   "/" + std::to_string(record.locus);
        case EventKind::Data:
            return "data " + std::to_string(record.value);
    }
    return "?";
}

}  // namespace

std::shared_ptr<void> FakeHost::RetainOutputPort() {
    // Calling an empty std::function throws, so an unset retain gives null instead.
    return retain ? retain() : nullptr;
}

void FakeHost::SetState(LONG value) {
    // Stored before it is recorded, so a test woken by "state 2" already reads 2 from state.
    state = value;
    Record("state " + std::to_string(value));
}

void FakeHost::SetOutputError(LONG level, WStringView text) {
    CLock lock(m_lock);
    m_errorLevel = level;
    m_errorString = WString(text);
}

void FakeHost::QueueEvent(EventRecord record) {
    Record(Describe(record));
    if (onEvent)
        onEvent(record);
}

void FakeHost::RemoveOutputErrorEvents() {
    Record("remove-errors");
}

void FakeHost::Record(std::string entry) {
    {
        CLock lock(m_lock);
        m_log.push_back(std::move(entry));
    }
    m_changed.notify_all();
}

Timeline FakeHost::Log() const {
    CLock lock(m_lock);
    return m_log;
}

Timeline FakeHost::Events() const {
    Timeline events;
    // Filters the copy Log returns; m_lock is not recursive and must not be held around that call.
    for (const std::string& entry : Log()) {
        if (entry.rfind("state ", 0) != 0)
            events.push_back(entry);
    }
    return events;
}

bool FakeHost::WaitFor(const std::string& entry) {
    CLock lock(m_lock);
    return m_changed.wait_for(lock.Std(), kPatience, [&]() REQUIRES(m_lock) {
        return std::find(m_log.begin(), m_log.end(), entry) != m_log.end();
    });
}

bool FakeHost::WaitForCount(const std::string& entry, std::size_t count) {
    CLock lock(m_lock);
    return m_changed.wait_for(lock.Std(), kPatience, [&]() REQUIRES(m_lock) {
        return static_cast<std::size_t>(std::count(m_log.begin(), m_log.end(), entry)) >= count;
    });
}

void FakeHost::ClearLog() {
    CLock lock(m_lock);
    m_log.clear();
}

LONG FakeHost::ErrorLevel() const {
    CLock lock(m_lock);
    return m_errorLevel;
}

WString FakeHost::ErrorString() const {
    CLock lock(m_lock);
    return m_errorString;
}

PrinterWindow::PrinterWindow(CPrinterStatus& status, COutputEngine& engine)
    : m_status(status), m_engine(engine) {
    m_holdWork = [this] {
        CLock lock(m_lock);
        m_changed.wait(lock.Std(), [this]() REQUIRES(m_lock) { return !m_held; });
    };
    m_thread = std::thread([this] { Loop(); });
    CLock lock(m_lock);
    m_changed.wait(lock.Std(), [this]() REQUIRES(m_lock) { return m_ready; });
}

PrinterWindow::~PrinterWindow() {
    // A thread still held would never reach WM_CLOSE, and the join would hang.
    Release();
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_thread.join();
}

void PrinterWindow::Loop() {
    HWND window = CreateServiceWindow(kWindowClass, &WindowProc, static_cast<PrinterWindow*>(this));
    {
        CLock lock(m_lock);
        m_window = window;
        m_ready = true;
    }
    m_changed.notify_all();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
}

LRESULT PrinterWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // User data is the port client facet, as the printer's window holds it.
    auto* client = static_cast<IPortPrinterClient*>(ServiceWindowObject(window, message, lParam));
    auto* self = static_cast<PrinterWindow*>(client);
    if (self) {
        switch (message) {
            case WM_PORT_DATA:
                self->m_status.DrainPortInput();
                {
                    CLock lock(self->m_lock);
                    ++self->m_drains;
                }
                self->m_changed.notify_all();
                return 0;
            case WM_ERROR_RESPONSE:
                self->m_engine.HandleErrorResponse(static_cast<LONG>(wParam));
                return 0;
            case WM_RUN:
                (*reinterpret_cast<const std::function<void()>*>(lParam))();
                return 0;
            case WM_CLOSE:
                DestroyServiceWindow(window, kWindowClass);
                PostQuitMessage(0);
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PrinterWindow::HandleStatusByte(CPort& port, BYTE status) {
    m_status.HandleStatusByte(port, status);
}

// SendMessageW returns after the handler has run, so work may live on the caller's stack. While
// the window is held this blocks until another thread calls Release.
void PrinterWindow::Run(const std::function<void()>& work) {
    SendMessageW(m_window, WM_RUN, 0, reinterpret_cast<LPARAM>(&work));
}

void PrinterWindow::Hold() {
    {
        CLock lock(m_lock);
        m_held = true;
    }
    PostMessageW(m_window, WM_RUN, 0, reinterpret_cast<LPARAM>(&m_holdWork));
}

void PrinterWindow::Release() {
    {
        CLock lock(m_lock);
        m_held = false;
    }
    m_changed.notify_all();
}

int PrinterWindow::Drains(int atLeast) {
    CLock lock(m_lock);
    m_changed.wait_for(lock.Std(), kPatience,
                       [&]() REQUIRES(m_lock) { return m_drains >= atLeast; });
    return m_drains;
}

void PrinterWindow::Answer(LONG response) {
    PostMessageW(m_window, WM_ERROR_RESPONSE, static_cast<WPARAM>(response), 0);
}

void OutputEngineTest::SetUp() {
    ASSERT_TRUE(m_printer.StartTcp()) << m_printer.LastError();
    m_port = std::make_unique<CLan>(u"127.0.0.1", m_printer.TcpPort());
    m_window = std::make_unique<PrinterWindow>(m_status, m_engine);
    m_host.port = m_port.get();
    m_host.window = m_window->Get();
    m_engine.Reset();
    m_status.Reset();
    m_status.SetSensorCapabilities({true, true, true});
    ASSERT_TRUE(m_port->Attach(m_window->Get(), PORT_CLIENT_PRINTER));
    // A TCP connect can succeed before the peer has accepted, so the printer's side is awaited
    // too.
    ASSERT_TRUE(m_printer.WaitForConnections(1, kPatience));
}

void OutputEngineTest::TearDown() {
    m_window->Release();
    m_engine.StopOutputThread();
    m_port->DetachPrinterWindow(m_window->Get());
    // A test may end with the port already closed, as after a missing reply on Bluetooth.
    if (m_port->OpenCount() > 0)
        m_port->Close();
    m_window.reset();
    m_printer.Stop();
}

// A failed assertion here leaves only this helper; the calling test runs on.
void OutputEngineTest::GoAsync() {
    m_host.asyncMode = true;
    ASSERT_TRUE(m_engine.StartOutputThread());
}

bool OutputEngineTest::WaitForRequests(std::size_t count) {
    return m_printer.WaitForCommands("status-request", count, kPatience);
}

std::size_t OutputEngineTest::Occurrences(const Bytes& bytes) const {
    // One snapshot, so the begin and end iterators belong to the same buffer while more bytes may
    // still arrive.
    const Bytes received = m_printer.Received();
    std::size_t count = 0;
    for (auto at = received.begin();
         (at = std::search(at, received.end(), bytes.begin(), bytes.end())) != received.end();
         ++at) {
        ++count;
    }
    return count;
}

// The line feed keeps one job from matching inside another: "JOB 1" would also be found in "JOB
// 10".
Bytes OutputEngineTest::Job(int n) {
    const std::string text = "JOB " + std::to_string(n) + "\n";
    return Bytes(text.begin(), text.end());
}

}  // namespace qlpos::test
