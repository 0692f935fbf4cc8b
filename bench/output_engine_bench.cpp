// The output engine against the bare socket it sits on, in one run on loopback. The printer is
// a peer thread that answers every ESC v with one status byte (0x30).
// - BM_BareRoundTrip: a 21-byte job and ESC v sent on a plain socket, the reply read back.
// - BM_SyncSend: the same job through COutputEngine::SendAndWaitStatus on a CLan: the reply
//   travels the real way (reader thread, ring, CPrinterStatus::HandleStatusByte, the waiting
//   send woken on its condition).
// - BM_AsyncJobs: batches of jobs queued in AsyncMode; each is written with its ESC v by the
//   output thread, its reply drained by the printer's window thread, and completed there.
// Items per second compare jobs completed with bare round trips.
// - BM_IdlePolling/INTERVAL: an enabled printer left idle for a while, asked for its status every
//   INTERVAL ms (0: not at all): the bytes it costs the link and the CPU time it costs the process
//   (every thread, the peer's included; getrusage around the idle period), both per minute.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/echo_peer.h"
#include "platform/opos/opos.h"
#include "platform/window/window.h"
#include "service/ports/lan.h"
#include "service/printer/output/idle_status.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/printer_status.h"

namespace {

using qlpos::bench::CEchoPrinter;
using qlpos::bench::CLoopback;
using qlpos::bench::RunBareSocketRoundTrips;

// A receipt line as the print path would hand it over: 21 bytes, no ESC.
constexpr BYTE kJob[] = {'T', 'O', 'T', 'A', 'L', ' ', ' ', ' ', ' ',  ' ', ' ',
                         ' ', ' ', ' ', '1', '2', '.', '3', '4', '\r', '\n'};
constexpr int kBatch = 64;

// The printer object as far as the engine needs one; counts completed jobs.
class BenchHost : public IOutputHost {
  public:
    CPort* OutputPort() override { return port.load(); }
    std::shared_ptr<void> RetainOutputPort() override { return nullptr; }
    HWND OutputWindow() override { return window.load(); }
    bool IsClaimed() override { return true; }
    bool IsDeviceEnabled() override { return true; }
    bool IsAsyncMode() override { return asyncMode.load(); }
    bool IsBluetooth() override { return false; }
    DWORD LinkBytesPerSecond() override { return 0; }
    LONG GetState() override { return state.load(); }
    void SetState(LONG value) override { state = value; }
    bool GetFlagWhenIdle() override { return false; }
    void SetFlagWhenIdle(bool) override {}
    void SetOutputError(LONG, WStringView) override {}
    LONG GetResultCode() override { return resultCode.load(); }
    void SetResultCode(LONG value) override { resultCode = value; }
    void SetResultCodeExtended(LONG) override {}
    void QueueEvent(EventRecord record) override {
        if (record.kind == EventKind::OutputComplete) {
            completed.fetch_add(1);
            completed.notify_all();
        }
    }
    void RemoveOutputErrorEvents() override {}
    bool ReportPrinterAnswer(bool) override { return false; }

    std::atomic<CPort*> port{nullptr};
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> asyncMode{false};
    std::atomic<LONG> state{OPOS_S_IDLE};
    std::atomic<LONG> resultCode{OPOS_SUCCESS};
    std::atomic<int> completed{0};
};

constexpr UINT WM_QUIT_LOOP = WM_USER + 30;

// The printer's hidden window on a thread of its own that keeps dispatching, as the
// application's thread does: status replies hand over on the reader, drains on WM_USER + 1.
class PrinterWindow : public IPortPrinterClient {
  public:
    explicit PrinterWindow(CPrinterStatus& status) : m_status(status) {
        m_thread = std::thread([this] { Loop(); });
        std::unique_lock lock(m_lock);
        m_ready.wait(lock, [this] { return m_window != nullptr; });
    }
    ~PrinterWindow() {
        PostMessageW(m_window, WM_QUIT_LOOP, 0, 0);
        m_thread.join();
    }
    HWND Get() const { return m_window; }
    void HandleStatusByte(CPort& port, BYTE status) override {
        m_status.HandleStatusByte(port, status);
    }

  private:
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<PrinterWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_PORT_DATA) {
            self->m_status.DrainPortInput();
            return 0;
        }
        if (message == WM_QUIT_LOOP) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    void Loop() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = u"OutputEngineBench";
        RegisterClassW(&wc);
        HWND window = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                      nullptr, nullptr, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(static_cast<IPortPrinterClient*>(this)));
        {
            std::lock_guard lock(m_lock);
            m_window = window;
        }
        m_ready.notify_all();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        UnregisterClassW(u"OutputEngineBench", nullptr);
    }

    CPrinterStatus& m_status;
    std::mutex m_lock;
    std::condition_variable m_ready;
    HWND m_window = nullptr;  // guarded by m_lock until m_ready
    std::thread m_thread;
};

// The engine, its status monitoring and window on a CLan to an echoing peer.
struct EngineOnLoopback {
    CLoopback loopback;
    BenchHost host;
    COutputEngine engine{host};
    CPrinterStatus status{host, engine};
    PrinterWindow window{status};
    CLan port{u"127.0.0.1", loopback.Port()};
    int server = -1;
    std::unique_ptr<CEchoPrinter> echo;

    bool Start() {
        host.port = &port;
        host.window = window.Get();
        if (!port.Attach(window.Get(), PORT_CLIENT_PRINTER))
            return false;
        server = loopback.Accept();
        echo = std::make_unique<CEchoPrinter>(server);
        return true;
    }
    ~EngineOnLoopback() {
        engine.StopOutputThread();
        port.DetachPrinter();
        if (port.OpenCount() > 0)
            port.Close();
        echo.reset();
        if (server >= 0)
            close(server);
    }
};

void BM_BareRoundTrip(benchmark::State& state) {
    BYTE message[sizeof kJob + 2];
    std::copy(std::begin(kJob), std::end(kJob), message);
    message[sizeof kJob] = 0x1B;
    message[sizeof kJob + 1] = 0x76;
    RunBareSocketRoundTrips(state, message, sizeof message);
    state.SetItemsProcessed(state.iterations());
}

void BM_SyncSend(benchmark::State& state) {
    EngineOnLoopback setup;
    if (!setup.Start()) {
        state.SkipWithError("CLan did not open");
        return;
    }
    for (auto _ : state) {
        const LONG rc = setup.engine.SendAndWaitStatus(kJob, sizeof kJob);
        if (rc != OPOS_SUCCESS) {
            state.SkipWithError("send failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AsyncJobs(benchmark::State& state) {
    EngineOnLoopback setup;
    setup.host.asyncMode = true;
    if (!setup.Start() || !setup.engine.StartOutputThread()) {
        state.SkipWithError("engine did not start");
        return;
    }
    int target = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            setup.engine.SubmitOutput(kJob, sizeof kJob);
        target += kBatch;
        for (int seen = setup.host.completed.load(); seen < target;
             seen = setup.host.completed.load()) {
            setup.host.completed.wait(seen);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The process's CPU time so far (user and system, all threads), in microseconds.
long long ProcessCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void BM_IdlePolling(benchmark::State& state) {
    constexpr auto kIdlePeriod = std::chrono::seconds(12);
    EngineOnLoopback setup;
    CIdleStatusPoller poller{setup.host, setup.engine, setup.status};
    if (!setup.Start() || !poller.Start(static_cast<DWORD>(state.range(0)))) {
        state.SkipWithError("engine did not start");
        return;
    }
    double cpuMs = 0;
    double queries = 0;
    for (auto _ : state) {
        const long long cpuBefore = ProcessCpuMicroseconds();
        const unsigned long long queriesBefore = poller.Queries();
        std::this_thread::sleep_for(kIdlePeriod);  // the idle period measured
        cpuMs += static_cast<double>(ProcessCpuMicroseconds() - cpuBefore) / 1000.0;
        queries += static_cast<double>(poller.Queries() - queriesBefore);
    }
    poller.Stop();
    const double minutes = static_cast<double>(state.iterations()) *
                           std::chrono::duration<double>(kIdlePeriod).count() / 60.0;
    state.counters["cpu_ms_per_min"] = cpuMs / minutes;
    state.counters["bytes_sent_per_min"] = 2 * queries / minutes;  // ESC v
    state.counters["bytes_received_per_min"] = queries / minutes;  // the status byte
}

BENCHMARK(BM_BareRoundTrip)->UseRealTime();
BENCHMARK(BM_SyncSend)->UseRealTime();
BENCHMARK(BM_AsyncJobs)->UseRealTime();
BENCHMARK(BM_IdlePolling)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
