// The output engine against the bare socket it sits on, in one run on loopback. The printer is
// a peer thread that answers every ESC v with one status byte (0x30).
// - BM_BareRoundTrip: a 21-byte job and ESC v sent on a plain socket, the reply read back.
// - BM_SyncSend: the same job through COutputEngine::SendAndWaitStatus on a CLan: the reply
//   travels the real way (reader thread, ring, CPrinterStatus::HandleStatusByte, the waiting
//   send woken on its condition).
// - BM_AsyncJobs: batches of jobs queued in AsyncMode; each is written with its ESC v by the
//   output thread, its reply drained by the printer's window thread, and completed there.
// Items per second compare jobs completed with bare round trips. Each of the three prints the
// median of every hop of its round trip (CHopLog) as counters in microseconds:
//   bare:  send_to_peer (the send and the printer's wake), peer, reply_to_caller (the
//          caller's wake and read);
//   sync:  send_to_peer (the engine's step before its Write, the Write, the printer's wake),
//          peer, reader_wake (the port's reader woken, its read and append), handoff_to_caller
//          (the reply handed over on the reader, the waiting send released and back);
//   async: complete_to_request (from a job's completion on the window thread to the printer
//          reading the next job: the output thread's wake, its next Write, the printer's
//          wake), peer, reader_wake, post_to_drain (WM_USER + 1 posted, the window thread
//          woken), drain_to_complete (the drain and the completion).
// - BM_SyncSendTurns, BM_AsyncJobTurns: the figures themselves, the engine and a bare socket
//   of its own taking turns in one run (turns.h): ratio is a synchronous send over a bare round
//   trip, rate_ratio the jobs completed per second over the bare round trips per second.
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
#include "bench/hop_log.h"
#include "bench/turns.h"
#include "platform/opos/opos.h"
#include "platform/window/window.h"
#include "service/ports/lan.h"
#include "service/printer/output/idle_status.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/printer_status.h"

namespace {

using qlpos::bench::CBareSocketLink;
using qlpos::bench::CEchoPrinter;
using qlpos::bench::CHopLog;
using qlpos::bench::CLoopback;
using qlpos::bench::Hop;
using qlpos::bench::ReportHops;
using qlpos::bench::RunBareSocketRoundTrips;
using qlpos::bench::TakeBlockTurns;
using qlpos::bench::TakeTurns;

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
            hops.Mark(CHopLog::kCompleted);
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
    CHopLog hops;
};

constexpr UINT WM_QUIT_LOOP = WM_USER + 30;

// The printer's hidden window on a thread of its own that keeps dispatching, as the
// application's thread does: status replies hand over on the reader, drains on WM_USER + 1.
class PrinterWindow : public IPortPrinterClient {
  public:
    PrinterWindow(CPrinterStatus& status, CHopLog& hops) : m_status(status), m_hops(hops) {
        m_thread = std::thread([this] { Loop(); });
        CLock lock(m_lock);
        m_ready.wait(lock.Std(), [this]() REQUIRES(m_lock) { return m_window != nullptr; });
    }
    ~PrinterWindow() {
        PostMessageW(m_window, WM_QUIT_LOOP, 0, 0);
        m_thread.join();
    }
    HWND Get() const {
        CLock lock(m_lock);
        return m_window;
    }
    void HandleStatusByte(CPort& port, BYTE status) override {
        m_hops.Mark(CHopLog::kReaderHandOff);
        m_status.HandleStatusByte(port, status);
    }

  private:
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<PrinterWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_PORT_DATA) {
            self->m_hops.Mark(CHopLog::kDrainStarts);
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
            CLock lock(m_lock);
            m_window = window;
        }
        m_ready.notify_all();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        UnregisterClassW(u"OutputEngineBench", nullptr);
    }

    CPrinterStatus& m_status;
    CHopLog& m_hops;
    mutable CMutex m_lock;
    std::condition_variable m_ready;
    HWND m_window GUARDED_BY(m_lock) = nullptr;
    std::thread m_thread;
};

// The engine, its status monitoring and window on a CLan to an echoing peer.
struct EngineOnLoopback {
    CLoopback loopback;
    BenchHost host;
    COutputEngine engine{host};
    CPrinterStatus status{host, engine};
    PrinterWindow window{status, host.hops};
    CLan port{u"127.0.0.1", loopback.Port()};
    int server = -1;
    std::unique_ptr<CEchoPrinter> echo;

    bool Start() {
        host.port = &port;
        host.window = window.Get();
        if (!port.Attach(window.Get(), PORT_CLIENT_PRINTER))
            return false;
        server = loopback.Accept();
        echo = std::make_unique<CEchoPrinter>(server, &host.hops);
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

// The job with its ESC v, as the engine writes it.
struct BareMessage {
    BYTE bytes[sizeof kJob + 2];
    BareMessage() {
        std::copy(std::begin(kJob), std::end(kJob), bytes);
        bytes[sizeof kJob] = 0x1B;
        bytes[sizeof kJob + 1] = 0x76;
    }
};

// Queues a batch of jobs and waits until they are completed.
void RunJobBatch(EngineOnLoopback& setup, int& target) {
    for (int i = 0; i < kBatch; ++i)
        setup.engine.SubmitOutput(kJob, sizeof kJob);
    target += kBatch;
    for (int seen = setup.host.completed.load(); seen < target; seen = setup.host.completed.load())
        setup.host.completed.wait(seen);
}

void BM_BareRoundTrip(benchmark::State& state) {
    const BareMessage message;
    CHopLog hops;
    RunBareSocketRoundTrips(state, message.bytes, sizeof message.bytes, &hops);
    state.SetItemsProcessed(state.iterations());
    ReportHops(state, hops,
               {{"send_to_peer", CHopLog::kSendStarts, CHopLog::kRequestRead},
                {"peer", CHopLog::kRequestRead, CHopLog::kReplyWritten},
                {"reply_to_caller", CHopLog::kReplyWritten, CHopLog::kCallerBack}});
}

void BM_SyncSend(benchmark::State& state) {
    EngineOnLoopback setup;
    if (!setup.Start()) {
        state.SkipWithError("CLan did not open");
        return;
    }
    CHopLog& hops = setup.host.hops;
    for (auto _ : state) {
        hops.Mark(CHopLog::kSendStarts);
        const LONG rc = setup.engine.SendAndWaitStatus(kJob, sizeof kJob);
        hops.Mark(CHopLog::kCallerBack);
        if (rc != OPOS_SUCCESS) {
            state.SkipWithError("send failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    setup.echo.reset();  // its marks are all in
    ReportHops(state, hops,
               {{"send_to_peer", CHopLog::kSendStarts, CHopLog::kRequestRead},
                {"peer", CHopLog::kRequestRead, CHopLog::kReplyWritten},
                {"reader_wake", CHopLog::kReplyWritten, CHopLog::kReaderHandOff},
                {"handoff_to_caller", CHopLog::kReaderHandOff, CHopLog::kCallerBack}});
}

void BM_AsyncJobs(benchmark::State& state) {
    EngineOnLoopback setup;
    setup.host.asyncMode = true;
    if (!setup.Start() || !setup.engine.StartOutputThread()) {
        state.SkipWithError("engine did not start");
        return;
    }
    int target = 0;
    for (auto _ : state)
        RunJobBatch(setup, target);
    state.SetItemsProcessed(state.iterations() * kBatch);
    setup.echo.reset();
    const CHopLog& hops = setup.host.hops;
    ReportHops(state, hops,
               {{"complete_to_request", CHopLog::kCompleted, CHopLog::kRequestRead, 1},
                {"peer", CHopLog::kRequestRead, CHopLog::kReplyWritten},
                {"reader_wake", CHopLog::kReplyWritten, CHopLog::kReaderHandOff},
                {"post_to_drain", CHopLog::kReaderHandOff, CHopLog::kDrainStarts},
                {"drain_to_complete", CHopLog::kDrainStarts, CHopLog::kCompleted}});
}

void BM_SyncSendTurns(benchmark::State& state) {
    const BareMessage message;
    CBareSocketLink bare;
    EngineOnLoopback setup;
    if (!bare.Connected() || !setup.Start()) {
        state.SkipWithError("loopback did not connect");
        return;
    }
    TakeTurns(
        state, 100, [&] { bare.RoundTrip(message.bytes, sizeof message.bytes); },
        [&] { setup.engine.SendAndWaitStatus(kJob, sizeof kJob); });
}

void BM_AsyncJobTurns(benchmark::State& state) {
    const BareMessage message;
    CBareSocketLink bare;
    EngineOnLoopback setup;
    setup.host.asyncMode = true;
    if (!bare.Connected() || !setup.Start() || !setup.engine.StartOutputThread()) {
        state.SkipWithError("engine did not start");
        return;
    }
    int target = 0;
    TakeBlockTurns(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i)
                bare.RoundTrip(message.bytes, sizeof message.bytes);
        },
        [&] { RunJobBatch(setup, target); });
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
BENCHMARK(BM_SyncSendTurns)->UseRealTime();
BENCHMARK(BM_AsyncJobTurns)->UseRealTime();
BENCHMARK(BM_IdlePolling)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
