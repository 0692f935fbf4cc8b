// The echoing printer and loopback listener the port benchmarks share.
#include "bench/echo_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qlpos::bench {

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kStatusCommand = 0x76;  // 'v' after ESC

void SetNoDelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// m_thread is the last member declared, so m_fd and m_stop are already initialized when the new
// thread enters Run; declared earlier, the thread could read m_stop before it is set.
CEchoPrinter::CEchoPrinter(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}

// Run looks at m_stop between polls, so on a quiet descriptor the join takes up to about 50 ms.
// The descriptor must stay open until this returns.
CEchoPrinter::~CEchoPrinter() {
    m_stop = true;
    m_thread.join();
}

void CEchoPrinter::Run() {
    // Kept outside the read loop so that an ESC ending one read pairs with a v starting the next.
    // The bytes 1B 1B 76 get one reply, and so do 1B 76 76, because the first v clears the flag.
    bool escape = false;
    while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        BYTE buffer[4096];
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            if (escape && buffer[i] == kStatusCommand) {
                [[maybe_unused]] const ssize_t w = write(m_fd, &kStatusReply, 1);
            }
            escape = buffer[i] == kEsc;
        }
    }
}

CLoopback::CLoopback() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(m_listener, 4);
    // Port 0 in the bind lets the system choose; this call overwrites address with the port
    // chosen, in network byte order.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
}

CLoopback::~CLoopback() {
    close(m_listener);
}

int CLoopback::Accept() const {
    const int fd = ::accept(m_listener, nullptr, nullptr);
    SetNoDelay(fd);
    return fd;
}

void RunBareSocketRoundTrips(benchmark::State& state, const BYTE* message, std::size_t size) {
    CLoopback loopback;
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(loopback.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        close(client);
        return;
    }
    // Each send waits for its reply, so Nagle would hold nothing back; off all the same, so
    // the figure never depends on it.
    SetNoDelay(client);
    // The connect above succeeds before this accept because the listener's backlog completes the
    // handshake, so one thread can do both ends.
    const int server = loopback.Accept();
    {
        // The inner scope joins the printer thread before its socket is closed below.
        CEchoPrinter printer(server);
        for (auto _ : state) {
            ::send(client, message, size, 0);
            BYTE reply = 0;
            ::recv(client, &reply, 1, 0);
            benchmark::DoNotOptimize(reply);
        }
    }
    close(server);
    close(client);
}

}  // namespace qlpos::bench
