// One status round trip (ESC v out, one status byte back) through CLan and CSerial, each next to
// the same exchange on a bare socket and a bare pseudo-terminal, in one run. The printer is an
// echo thread that answers every ESC v with 0x30. Through a port the reply travels the real
// way: the reader thread wakes, reads, appends to the ring and hands the byte to the printer
// client, which takes it out of the ring and wakes the benchmark thread. Each prints the median
// of every hop of its round trip in microseconds: send_to_peer (the write and the printer's
// wake), peer, then for the bare ones reply_to_caller (the caller's wake and read), for the
// ports reader_wake (the reader woken, its read and append) and handoff_to_caller (the reply
// handed over on the reader and the benchmark thread woken).
#include <benchmark/benchmark.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "bench/echo_peer.h"
#include "bench/hop_log.h"
#include "bench/turns.h"
#include "platform/base/reply_spin.h"
#include "platform/window/window.h"
#include "service/ports/lan.h"
#include "service/ports/serial.h"

namespace {

using qlpos::bench::CBareSocketLink;
using qlpos::bench::CEchoPrinter;
using qlpos::bench::CHopLog;
using qlpos::bench::CLoopback;
using qlpos::bench::kStatusReply;
using qlpos::bench::ReportHops;
using qlpos::bench::RunBareSocketRoundTrips;
using qlpos::bench::TakeTurns;

constexpr BYTE kStatusRequest[] = {0x1B, 0x76};

// The printer service object's part: takes the status byte and wakes the waiting thread, which
// looks for its reply for a moment before it blocks, as the printer's synchronous send does
// (reply_spin.h).
class WaitingPrinter : public IPortPrinterClient {
  public:
    void HandleStatusByte(CPort& port, BYTE status) override {
        hops.Mark(CHopLog::kReaderHandOff);
        if (status == kStatusReply && port.PeekRing(0) == status)
            port.PopRingByte();
        m_replies.fetch_add(1);
        m_replies.notify_one();
    }
    // Waits until the reply after seen has come; the number of replies then.
    int WaitPast(int seen) {
        SpinForReply([&] { return m_replies.load() != seen; });
        m_replies.wait(seen);
        return m_replies.load();
    }
    int Replies() const { return m_replies.load(); }

    CHopLog hops;

  private:
    std::atomic<int> m_replies{0};
};

// A window carrying the printer client as its user data, as the printer's window does.
class ClientWindow {
  public:
    explicit ClientWindow(IPortPrinterClient* client) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PortRoundTripBench";
        RegisterClassW(&wc);
        m_hwnd = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(client));
    }
    ~ClientWindow() {
        DestroyWindow(m_hwnd);
        UnregisterClassW(u"PortRoundTripBench", nullptr);
    }
    HWND Get() const { return m_hwnd; }

  private:
    HWND m_hwnd = nullptr;
};

// Times ESC v written through an attached port and its reply handed to printer, with the echoing
// peer on peerFd; detaches and closes the port afterwards.
void RunPortRoundTrips(benchmark::State& state, CPort& port, WaitingPrinter& printer, int peerFd) {
    CHopLog& hops = printer.hops;
    {
        CEchoPrinter echo(peerFd, &hops);
        int seen = printer.Replies();
        for (auto _ : state) {
            hops.Mark(CHopLog::kSendStarts);
            port.Write(kStatusRequest, sizeof kStatusRequest);
            seen = printer.WaitPast(seen);
            hops.Mark(CHopLog::kCallerBack);
        }
    }
    port.DetachPrinter();
    port.Close();
    ReportHops(state, hops,
               {{"send_to_peer", CHopLog::kSendStarts, CHopLog::kRequestRead},
                {"peer", CHopLog::kRequestRead, CHopLog::kReplyWritten},
                {"reader_wake", CHopLog::kReplyWritten, CHopLog::kReaderHandOff},
                {"handoff_to_caller", CHopLog::kReaderHandOff, CHopLog::kCallerBack}});
}

void ReportBareHops(benchmark::State& state, const CHopLog& hops) {
    ReportHops(state, hops,
               {{"send_to_peer", CHopLog::kSendStarts, CHopLog::kRequestRead},
                {"peer", CHopLog::kRequestRead, CHopLog::kReplyWritten},
                {"reply_to_caller", CHopLog::kReplyWritten, CHopLog::kCallerBack}});
}

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = name;
        for (int fd : {master, slave}) {
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~Pty() {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
};

void BM_BareSocket(benchmark::State& state) {
    CHopLog hops;
    RunBareSocketRoundTrips(state, kStatusRequest, sizeof kStatusRequest, &hops);
    ReportBareHops(state, hops);
}

void BM_LanPort(benchmark::State& state) {
    CLoopback loopback;
    WaitingPrinter printer;
    ClientWindow window(&printer);
    CLan port(u"127.0.0.1", loopback.Port());
    if (!port.Attach(window.Get(), PORT_CLIENT_PRINTER)) {
        state.SkipWithError("CLan did not open");
        return;
    }
    const int server = loopback.Accept();
    RunPortRoundTrips(state, port, printer, server);
    close(server);
}

void BM_BarePty(benchmark::State& state) {
    Pty pty;
    if (pty.master < 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    CHopLog hops;
    {
        CEchoPrinter printer(pty.master, &hops);
        for (auto _ : state) {
            hops.Mark(CHopLog::kSendStarts);
            [[maybe_unused]] const ssize_t w = write(pty.slave, kStatusRequest, 2);
            BYTE reply = 0;
            [[maybe_unused]] const ssize_t r = read(pty.slave, &reply, 1);
            hops.Mark(CHopLog::kCallerBack);
            benchmark::DoNotOptimize(reply);
        }
    }
    ReportBareHops(state, hops);
}

void BM_SerialPort(benchmark::State& state) {
    Pty pty;
    if (pty.master < 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    WaitingPrinter printer;
    ClientWindow window(&printer);
    CSerial port(Utf8ToWide(pty.path), u"115200", u"8", u"None", u"1");
    if (!port.Attach(window.Get(), PORT_CLIENT_PRINTER)) {
        state.SkipWithError("CSerial did not open");
        return;
    }
    RunPortRoundTrips(state, port, printer, pty.master);
}

// The figures themselves: each port beside a bare link of its own, taking turns in one run
// (turns.h); ratio is a round trip through the port over a bare one.
void BM_LanTurns(benchmark::State& state) {
    CBareSocketLink bare;
    CLoopback loopback;
    WaitingPrinter printer;
    ClientWindow window(&printer);
    CLan port(u"127.0.0.1", loopback.Port());
    if (!bare.Connected() || !port.Attach(window.Get(), PORT_CLIENT_PRINTER)) {
        state.SkipWithError("loopback did not connect");
        return;
    }
    const int server = loopback.Accept();
    {
        CEchoPrinter echo(server);
        int seen = printer.Replies();
        TakeTurns(
            state, 100, [&] { bare.RoundTrip(kStatusRequest, sizeof kStatusRequest); },
            [&] {
                port.Write(kStatusRequest, sizeof kStatusRequest);
                seen = printer.WaitPast(seen);
            });
    }
    port.DetachPrinter();
    port.Close();
    close(server);
}

void BM_SerialTurns(benchmark::State& state) {
    Pty barePty;
    Pty pty;
    if (barePty.master < 0 || pty.master < 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    WaitingPrinter printer;
    ClientWindow window(&printer);
    CSerial port(Utf8ToWide(pty.path), u"115200", u"8", u"None", u"1");
    if (!port.Attach(window.Get(), PORT_CLIENT_PRINTER)) {
        state.SkipWithError("CSerial did not open");
        return;
    }
    {
        CEchoPrinter bareEcho(barePty.master);
        CEchoPrinter echo(pty.master);
        int seen = printer.Replies();
        TakeTurns(
            state, 100,
            [&] {
                [[maybe_unused]] const ssize_t w = write(barePty.slave, kStatusRequest, 2);
                BYTE reply = 0;
                [[maybe_unused]] const ssize_t r = read(barePty.slave, &reply, 1);
                benchmark::DoNotOptimize(reply);
            },
            [&] {
                port.Write(kStatusRequest, sizeof kStatusRequest);
                seen = printer.WaitPast(seen);
            });
    }
    port.DetachPrinter();
    port.Close();
}

BENCHMARK(BM_BareSocket)->UseRealTime();
BENCHMARK(BM_LanPort)->UseRealTime();
BENCHMARK(BM_BarePty)->UseRealTime();
BENCHMARK(BM_SerialPort)->UseRealTime();
BENCHMARK(BM_LanTurns)->UseRealTime();
BENCHMARK(BM_SerialTurns)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
