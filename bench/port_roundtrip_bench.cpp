// One status round trip (ESC v out, one status byte back) through CLan and CSerial, each next to
// the same exchange on a bare socket and a bare pseudo-terminal, in one run. The printer is an
// echo thread that answers every ESC v with 0x30. Through a port the reply travels the real
// way: the reader thread wakes, reads, appends to the ring and hands the byte to the printer
// client, which takes it out of the ring and wakes the benchmark thread.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/window/window.h"
#include "service/ports/lan.h"
#include "service/ports/serial.h"

namespace {

constexpr BYTE kStatusRequest[] = {0x1B, 0x76};
constexpr BYTE kStatusReply = 0x30;

// The printer: answers each ESC v read from fd with one status byte, until stop is set.
class EchoPrinter {
  public:
    explicit EchoPrinter(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    ~EchoPrinter() {
        m_stop = true;
        m_thread.join();
    }

  private:
    void Run() {
        int pending = 0;
        while (!m_stop.load()) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            BYTE buffer[256];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == 0x76 && pending == 1) {
                    [[maybe_unused]] const ssize_t w = write(m_fd, &kStatusReply, 1);
                }
                pending = buffer[i] == 0x1B ? 1 : 0;
            }
        }
    }

    const int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The printer service object's part: takes the status byte and wakes the waiting thread.
class WaitingPrinter : public IPortPrinterClient {
  public:
    void HandleStatusByte(CPort& port, BYTE status) override {
        if (status == kStatusReply && port.PeekRing(0) == status)
            port.PopRingByte();
        m_replies.fetch_add(1);
        m_replies.notify_one();
    }
    // Waits until the reply after seen has come; the number of replies then.
    int WaitPast(int seen) {
        m_replies.wait(seen);
        return m_replies.load();
    }
    int Replies() const { return m_replies.load(); }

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

// A listening loopback socket and, once connected, the printer's end of the connection.
struct Loopback {
    int listener = -1;
    std::uint16_t port = 0;
    Loopback() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener, 4);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Loopback() { close(listener); }
    int Accept() const {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
};

void BM_BareSocket(benchmark::State& state) {
    Loopback loopback;
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(loopback.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const int server = loopback.Accept();
    {
        EchoPrinter printer(server);
        for (auto _ : state) {
            ::send(client, kStatusRequest, sizeof kStatusRequest, 0);
            BYTE reply = 0;
            ::recv(client, &reply, 1, 0);
            benchmark::DoNotOptimize(reply);
        }
    }
    close(server);
    close(client);
}

void BM_LanPort(benchmark::State& state) {
    Loopback loopback;
    WaitingPrinter printer;
    ClientWindow window(&printer);
    CLan port(u"127.0.0.1", loopback.port);
    if (!port.Attach(window.Get(), PORT_CLIENT_PRINTER)) {
        state.SkipWithError("CLan did not open");
        return;
    }
    const int server = loopback.Accept();
    {
        EchoPrinter echo(server);
        int seen = printer.Replies();
        for (auto _ : state) {
            port.Write(kStatusRequest, sizeof kStatusRequest);
            seen = printer.WaitPast(seen);
        }
        port.DetachPrinter();
        port.Close();
    }
    close(server);
}

void BM_BarePty(benchmark::State& state) {
    Pty pty;
    if (pty.master < 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    {
        EchoPrinter printer(pty.master);
        for (auto _ : state) {
            [[maybe_unused]] const ssize_t w = write(pty.slave, kStatusRequest, 2);
            BYTE reply = 0;
            [[maybe_unused]] const ssize_t r = read(pty.slave, &reply, 1);
            benchmark::DoNotOptimize(reply);
        }
    }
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
    {
        EchoPrinter echo(pty.master);
        int seen = printer.Replies();
        for (auto _ : state) {
            port.Write(kStatusRequest, sizeof kStatusRequest);
            seen = printer.WaitPast(seen);
        }
        port.DetachPrinter();
        port.Close();
    }
}

BENCHMARK(BM_BareSocket)->UseRealTime();
BENCHMARK(BM_LanPort)->UseRealTime();
BENCHMARK(BM_BarePty)->UseRealTime();
BENCHMARK(BM_SerialPort)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
