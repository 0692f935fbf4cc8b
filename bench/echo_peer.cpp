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

// m_thread is the last member declared, so the stop flag, descriptor and log are initialised
// before Run starts using them.
CEchoPrinter::CEchoPrinter(int fd, CHopLog* hops)
    : m_fd(fd), m_hops(hops), m_thread([this] { Run(); }) {}

CEchoPrinter::~CEchoPrinter() {
    m_stop = true;
    m_thread.join();
}

void CEchoPrinter::Run() {
    bool escape = false;
    while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms timeout lets the loop notice m_stop when nothing arrives, so on an idle line
        // the destructor's join waits about that long at most.
        if (poll(&p, 1, 50) <= 0)
            continue;
        BYTE buffer[4096];
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            if (escape && buffer[i] == kStatusCommand) {
                // Both marks come before the write: once the byte is out, the caller may finish
                // its round trip before this thread runs again.
                if (m_hops) {
                    m_hops->Mark(CHopLog::kRequestRead);
                    m_hops->Mark(CHopLog::kReplyWritten);
                }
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
    // sin_port was left 0, so bind had the system choose a free port; getsockname reads that
    // choice back.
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

CBareSocketLink::CBareSocketLink(CHopLog* hops) : m_hops(hops) {
    m_client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_loopback.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The listen backlog lets connect finish before Accept is called, so one thread can set up
    // both ends in turn. After a failure m_printer stays null, which Connected reports.
    if (::connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    // Each send waits for its reply, so Nagle would hold nothing back; off all the same, so
    // the figure never depends on it.
    SetNoDelay(m_client);
    m_server = m_loopback.Accept();
    m_printer = std::make_unique<CEchoPrinter>(m_server, hops);
}

CBareSocketLink::~CBareSocketLink() {
    // The echo thread is joined before its descriptor is closed, as it would otherwise go on
    // polling a closed or reused number.
    m_printer.reset();
    if (m_server >= 0)
        close(m_server);
    if (m_client >= 0)
        close(m_client);
}

// message should hold exactly one ESC v: without one, recv waits with no timeout, and the reply to
// a second would be taken by the next round trip as its own.
void CBareSocketLink::RoundTrip(const BYTE* message, std::size_t size) {
    if (m_hops)
        m_hops->Mark(CHopLog::kSendStarts);
    ::send(m_client, message, size, 0);
    BYTE reply = 0;
    ::recv(m_client, &reply, 1, 0);
    if (m_hops)
        m_hops->Mark(CHopLog::kCallerBack);
    benchmark::DoNotOptimize(reply);
}

void RunBareSocketRoundTrips(benchmark::State& state, const BYTE* message, std::size_t size,
                             CHopLog* hops) {
    CBareSocketLink link(hops);
    if (!link.Connected()) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state)
        link.RoundTrip(message, size);
}

}  // namespace qlpos::bench
