// The other ends that the comm tests and the port tests talk to: a pseudo-terminal whose
// master the test holds (raw, without XON/XOFF, so every byte passes), a fake sysfs tree of USB
// printers whose nodes are such pseudo-terminals, and a loopback TCP listener.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qlpos::test {

// Generous bound for "at once" on a shared two-core machine: a call that waited for any of the
// time-outs under test would take far longer than it takes to be scheduled.
inline constexpr std::chrono::milliseconds kPromptly{250};

using Bytes = std::vector<std::uint8_t>;

// Polls fd for events for up to timeout; true when it showed one of them.
inline bool WaitReadable(int fd, std::chrono::milliseconds timeout, short events = POLLIN) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & events) != 0;
}

// Reads from fd until count bytes came or timeout passed; what came.
inline Bytes ReadAtLeast(int fd, size_t count, std::chrono::milliseconds timeout) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(fd, left))
            break;
        std::uint8_t buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

// A printer that takes data at its own pace: reads from fd chunk bytes at a time with a pause
// after each, until total bytes came or nothing came for timeout; how many came.
inline size_t ReadSlowly(int fd, size_t total, size_t chunk, std::chrono::milliseconds pause,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    size_t got = 0;
    std::vector<std::uint8_t> buffer(chunk);
    while (got < total && WaitReadable(fd, timeout)) {
        const ssize_t n = read(fd, buffer.data(), std::min(chunk, total - got));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        poll(nullptr, 0, static_cast<int>(pause.count()));
    }
    return got;
}

// A pseudo-terminal. The slave stays open here too, so the master never sees a hang-up while
// the port under test is closed; both ends start raw.
class PtyPeer {
  public:
    PtyPeer() {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        m_slavePath = name;
        for (int fd : {m_master, m_slave}) {
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPeer() {
        CloseMaster();
        CloseSlave();
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool Ok() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    int Slave() const { return m_slave; }

    bool Send(const Bytes& bytes) const {
        return write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    Bytes Receive(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        return ReadAtLeast(m_master, count, timeout);
    }
    // Waits until the slave's input queue holds at least count bytes: the line discipline has
    // handled everything sent before them.
    bool WaitQueued(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int queued = 0;
            ioctl(m_slave, FIONREAD, &queued);
            if (queued >= count)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            WaitReadable(m_slave, std::chrono::milliseconds(10));
        }
    }
    // The printer going away: the port's end hangs up.
    void CloseMaster() {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }
    void CloseSlave() {
        if (m_slave >= 0)
            close(m_slave);
        m_slave = -1;
    }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// A sysfs tree of usblp printers, laid out as the kernel has it:
//   sys/devices/usb1/1-N/{idVendor,idProduct,serial}   the USB device
//   sys/devices/usb1/1-N/1-N:1.0/                       its printer interface
//   sys/class/usbmisc/lpN/device -> the interface       the class entry
//   dev/usb/lpN -> the node (a pseudo-terminal slave)
class FakeUsbTree {
  public:
    explicit FakeUsbTree(std::filesystem::path root) : m_root(std::move(root)) {}

    // Adds printer lpN; no serial file when serial is empty, no node when node is empty.
    void AddPrinter(int n, const std::string& vendor, const std::string& product,
                    const std::optional<std::string>& serial, const std::string& node) {
        namespace fs = std::filesystem;
        const fs::path device = m_root / "sys/devices/usb1" / ("1-" + std::to_string(n));
        const fs::path interface = device / ("1-" + std::to_string(n) + ":1.0");
        fs::create_directories(interface);
        if (!vendor.empty())
            std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "idProduct") << product << "\n";
        if (serial)
            std::ofstream(device / "serial") << *serial << "\n";
        const fs::path entry = m_root / "sys/class/usbmisc" / ("lp" + std::to_string(n));
        fs::create_directories(entry);
        fs::create_directory_symlink(fs::relative(interface, entry), entry / "device");
        if (!node.empty()) {
            fs::create_directories(m_root / "dev/usb");
            fs::create_symlink(node, m_root / "dev/usb" / ("lp" + std::to_string(n)));
        }
    }
    // Unplugs lpN: its class entry and node vanish.
    void RemovePrinter(int n) {
        std::filesystem::remove_all(m_root / "sys/class/usbmisc" / ("lp" + std::to_string(n)));
        std::filesystem::remove(m_root / "dev/usb" / ("lp" + std::to_string(n)));
    }
    const std::filesystem::path& Root() const { return m_root; }

  private:
    std::filesystem::path m_root;
};

// A TCP listener on 127.0.0.1 and an ephemeral port, with the given accept queue; accepts on
// demand.
class LoopbackListener {
  public:
    explicit LoopbackListener(int backlog = 8) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, backlog) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (m_fd >= 0)
            close(m_fd);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return m_port; }
    int Fd() const { return m_fd; }
    // The next connection, or -1 when none came within timeout. The caller closes it.
    int Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        if (!WaitReadable(m_fd, timeout))
            return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // True when a connection waits to be accepted.
    bool HasPending(std::chrono::milliseconds timeout) const { return WaitReadable(m_fd, timeout); }

  private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A printer that takes no more connections: a loopback listener with a backlog of 0 whose
// accept queue is filled by connections nobody accepts. The system then drops a new
// connection's request, so a connect waits as for a printer that is off or out of reach.
class FullListener {
  public:
    FullListener() : m_listener(0) {
        if (m_listener.Port() == 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_listener.Port());
        // Connections until one is left waiting: the queue is then full.
        for (int i = 0; i < 16 && !m_full; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (client < 0)
                return;
            m_clients.push_back(client);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_full = !WaitReadable(client, std::chrono::milliseconds(200), POLLOUT);
        }
    }
    ~FullListener() {
        for (int client : m_clients)
            close(client);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // FALSE when the queue could not be filled (the test would prove nothing).
    bool Full() const { return m_full; }
    std::uint16_t Port() const { return m_listener.Port(); }

  private:
    LoopbackListener m_listener;
    std::vector<int> m_clients;
    bool m_full = false;
};

}  // namespace qlpos::test
