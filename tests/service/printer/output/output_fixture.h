// What the output engine and status tests share: a fake printer object behind IOutputHost that
// records State changes and queued events in one timeline, the printer's window on a thread of
// its own (status replies drained there, error answers handled there, and a gate that holds the
// window back so replies wait in the ring), and a fixture that runs the engine on a real CLan
// connected to the virtual printer over loopback.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/ports/lan.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/printer_status.h"
#include "sim/virtual_printer.h"
#include "tests/support/hex.h"

namespace qlpos::test {

// Generous: every wait ends as soon as its condition holds.
inline constexpr std::chrono::seconds kPatience{20};

using Bytes = std::vector<BYTE>;

// The status request the engine sends after each job.
inline const Bytes kStatusRequest = {0x1B, 0x76};

// One entry of the host's timeline: "state 3", "complete 1", "status 1001",
// "error 114/201/1", "remove-errors".
using Timeline = std::vector<std::string>;

class FakeHost final : public IOutputHost {
  public:
    CPort* OutputPort() override { return port.load(); }
    std::shared_ptr<void> RetainOutputPort() override;
    HWND OutputWindow() override { return window.load(); }
    bool IsClaimed() override { return claimed.load(); }
    bool IsDeviceEnabled() override { return enabled.load(); }
    bool IsAsyncMode() override { return asyncMode.load(); }
    bool IsBluetooth() override { return bluetooth.load(); }
    DWORD LinkBytesPerSecond() override { return linkBytesPerSecond.load(); }
    LONG GetState() override { return state.load(); }
    void SetState(LONG value) override;
    bool GetFlagWhenIdle() override { return flagWhenIdle.load(); }
    void SetFlagWhenIdle(bool flag) override { flagWhenIdle = flag; }
    void SetOutputError(LONG level, WStringView text) override;
    LONG GetResultCode() override { return resultCode.load(); }
    void SetResultCode(LONG value) override { resultCode = value; }
    void SetResultCodeExtended(LONG value) override { resultCodeExtended = value; }
    void QueueEvent(EventRecord record) override;
    void RemoveOutputErrorEvents() override;
    // Power reporting is the service object's; the timeline keeps to states and events, and
    // what power reporting would be told is only counted.
    bool ReportPrinterAnswer(bool answered) override {
        (answered ? answers : silences).fetch_add(1);
        return false;
    }

    Timeline Log() const;
    // The timeline without the State changes: the events only.
    Timeline Events() const;
    // Waits until the timeline holds an entry equal to entry. FALSE on time-out.
    bool WaitFor(const std::string& entry);
    // Waits until the timeline holds count entries equal to entry. FALSE on time-out.
    bool WaitForCount(const std::string& entry, std::size_t count);
    LONG ErrorLevel() const;
    WString ErrorString() const;
    // Forgets the timeline.
    void ClearLog();

    std::atomic<CPort*> port{nullptr};
    std::atomic<int> answers{0};   // ReportPrinterAnswer(TRUE) calls
    std::atomic<int> silences{0};  // ReportPrinterAnswer(FALSE) calls
    // Called with every queued event, after it was recorded (set before the engine runs).
    std::function<void(const EventRecord&)> onEvent;
    // What RetainOutputPort hands out (null: nothing).
    std::function<std::shared_ptr<void>()> retain;
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> claimed{true};
    std::atomic<bool> enabled{true};
    std::atomic<bool> asyncMode{false};
    std::atomic<bool> bluetooth{false};
    std::atomic<DWORD> linkBytesPerSecond{0};
    std::atomic<LONG> state{OPOS_S_IDLE};
    std::atomic<bool> flagWhenIdle{false};
    std::atomic<LONG> resultCode{OPOS_SUCCESS};
    std::atomic<LONG> resultCodeExtended{0};

  private:
    void Record(std::string entry);

    mutable CMutex m_lock;
    std::condition_variable m_changed;
    Timeline m_log GUARDED_BY(m_lock);
    LONG m_errorLevel GUARDED_BY(m_lock) = PTR_EL_NONE;
    WString m_errorString GUARDED_BY(m_lock);
};

// The printer's hidden window on its own thread, as the application's thread keeps it: its user
// data is the printer's port client (status replies for a waiting synchronous send), and it
// drains the ring on WM_USER + 1 and takes error answers on WM_USER + 2.
class PrinterWindow final : public IPortPrinterClient {
  public:
    PrinterWindow(CPrinterStatus& status, COutputEngine& engine);
    ~PrinterWindow();

    HWND Get() const { return m_window; }
    void HandleStatusByte(CPort& port, BYTE status) override;
    bool TakeStatusBesideCard(CPort&, BYTE status) override {
        return m_status.TakeStatusBesideCard(status);
    }
    // Runs work on the window thread and waits for it.
    void Run(const std::function<void()>& work);
    // Holds the window thread until Release: replies wait in the ring meanwhile.
    void Hold();
    void Release();
    // The application's answer to an error event, posted as the delivery thread posts it.
    void Answer(LONG response);
    // Drains of the ring (WM_USER + 1 handled) so far, once at least atLeast have happened.
    int Drains(int atLeast = 0);

  private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Loop();

    CPrinterStatus& m_status;
    COutputEngine& m_engine;
    CMutex m_lock;
    std::condition_variable m_changed;
    bool m_ready GUARDED_BY(m_lock) = false;
    bool m_held GUARDED_BY(m_lock) = false;
    int m_drains GUARDED_BY(m_lock) = 0;
    std::function<void()> m_holdWork;  // what Hold posts: wait on the window thread until Release
    HWND m_window = nullptr;
    std::thread m_thread;
};

// The engine on a CLan to the virtual printer, claimed and enabled, synchronous until a test
// switches AsyncMode on.
class OutputEngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Switches AsyncMode on and starts the output thread.
    void GoAsync();
    // Waits until the virtual printer has received count status requests.
    bool WaitForRequests(std::size_t count);
    // How often the virtual printer received bytes.
    std::size_t Occurrences(const Bytes& bytes) const;
    // A short job of distinct bytes: "JOB n" and a line feed.
    static Bytes Job(int n);

    sim::CVirtualPrinter m_printer;
    std::unique_ptr<CLan> m_port;
    FakeHost m_host;
    COutputEngine m_engine{m_host};
    CPrinterStatus m_status{m_host, m_engine};
    std::unique_ptr<PrinterWindow> m_window;
};

}  // namespace qlpos::test
