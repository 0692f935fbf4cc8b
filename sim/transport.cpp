/*
 * Carries bytes between the virtual printer and its host over descriptors that the caller polls.
 * The Open functions build a transport, bring it up and return null with *error set if that fails;
 * the destructor then releases what was already opened. The TCP kind alternates between listening
 * without a client and serving one, and Accept, PeerGone and Drop move it between the two. The
 * pseudo-terminal and USB kinds share PtyPair: they hold a master once opened, so they have
 * nothing to accept, and they hang up by closing the pair and opening a new one. The USB kind also
 * links that pair into a directory tree, which it builds on plugging and removes on unplugging.
 */
#include "sim/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace qlpos::sim {
namespace {

// Reads errno, so it must run before any other call that can change it, such as a close during
// cleanup.
std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Setting -1 makes a second call harmless: Drop followed by the destructor cannot close a number
// that the kernel has since given to another file.
void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// A pseudo-terminal pair whose line discipline passes every byte through untouched: no
// echo, no CR/LF translation, and no IXON, which would swallow 0x11 and 0x13 in card data and
// flood bytes. The slave stays open here so that the master never sees a hang-up (and never
// spins on POLLHUP) while no client has the slave open.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string path;

    // Expects a closed pair, since openpty overwrites both descriptors. The terminal settings
    // belong to the pair, so they also hold for a host that opens the slave by its path later.
    bool Open(std::string* error) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            *error = SystemError("openpty");
            return false;
        }
        termios settings{};
        if (tcgetattr(slave, &settings) == 0) {
            cfmakeraw(&settings);
            // cfmakeraw clears IXON on Linux but leaves IXOFF and IXANY alone, so they are cleared
            // here.
            settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
            tcsetattr(slave, TCSANOW, &settings);
        }
        // The I/O loop must get EAGAIN from the master instead of blocking when the host does not
        // read.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // A child process that inherited these would keep the pair open, and closing it here would
        // then not hang up.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        char name[128] = {};
        if (ttyname_r(slave, name, sizeof name) != 0) {
            *error = SystemError("ttyname_r");
            Close();
            return false;
        }
        path = name;
        return true;
    }

    void Close() {
        CloseFd(master);
        CloseFd(slave);
        path.clear();
    }
};

class CTcpTransport final : public CTransport {
  public:
    ~CTcpTransport() override {
        // A printer switched off stops listening as its connection goes: a host that
        // reconnects the moment it sees the close finds nobody, instead of a connection that
        // the listener's close resets a moment later.
        CloseFd(m_listener);
        CloseFd(m_client);
    }

    bool Listen(std::string_view host, std::uint16_t port, std::string* error) {
        std::string address(host);
        // inet_pton takes numeric addresses only, so this one name is translated by hand.
        if (address == "localhost")
            address = "127.0.0.1";
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        socketAddress.sin_port = htons(port);
        if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1) {
            *error = "not an IPv4 address: " + std::string(host);
            return false;
        }
        // A test stand-in has no business on a real network.
        if ((ntohl(socketAddress.sin_addr.s_addr) >> 24) != 127) {
            *error = "only loopback addresses (127.x.x.x) are served: " + std::string(host);
            return false;
        }
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_listener < 0) {
            *error = SystemError("socket");
            return false;
        }
        const int on = 1;
        // Lets a restarted printer bind the same port while old connections are still in
        // TIME_WAIT.
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(m_listener, reinterpret_cast<const sockaddr*>(&socketAddress),
                 sizeof socketAddress) != 0) {
            *error = SystemError("bind");
            return false;
        }
        if (listen(m_listener, 8) != 0) {
            *error = SystemError("listen");
            return false;
        }
        socklen_t length = sizeof socketAddress;
        // With port 0 the system chose the port at bind; reading the address back puts the real
        // number into the endpoint text.
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&socketAddress), &length);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &socketAddress.sin_addr, text, sizeof text);
        m_endpoint =
            "tcp " + std::string(text) + ":" + std::to_string(ntohs(socketAddress.sin_port));
        return true;
    }

    // Hidden while a client is served: a second client waiting in the backlog would otherwise make
    // every poll return at once.
    int ListenFd() const override { return m_client < 0 ? m_listener : -1; }

    bool Accept() override {
        if (m_client >= 0)
            return false;
        // On Linux an accepted socket does not inherit the listener's flags, so both are asked for
        // again.
        m_client = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (m_client < 0)
            return false;
        const int on = 1;
        // Replies can be a single status byte; without this the kernel may hold such a small
        // segment back to merge it with later ones.
        setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return true;
    }

    int ConnectionFd() const override { return m_client; }
    void PeerGone() override { CloseFd(m_client); }
    // The listener stays open, so the endpoint is unchanged and the next client can be accepted.
    bool Drop() override {
        if (m_client < 0)
            return false;
        CloseFd(m_client);
        return true;
    }
    std::string Endpoint() const override { return m_endpoint; }

    ssize_t Write(const BYTE* data, std::size_t size) override {
        // Writing to a peer that has gone gives EPIPE here instead of a SIGPIPE that would end the
        // process.
        return send(m_client, data, size, MSG_NOSIGNAL);
    }

  private:
    int m_listener = -1;
    int m_client = -1;  // the one client served at a time; later ones wait in the backlog
    std::string m_endpoint;
};

class CPtyTransport final : public CTransport {
  public:
    ~CPtyTransport() override { m_pair.Close(); }

    bool Open(std::string* error) { return m_pair.Open(error); }

    int ConnectionFd() const override { return m_pair.master; }
    void PeerGone() override {}
    // The master is the only way to hang up on the slave's users, and a closed master cannot
    // be reopened: the next connection is a new pair under a new path.
    bool Drop() override {
        m_pair.Close();
        std::string error;
        return m_pair.Open(&error);
    }
    std::string Endpoint() const override { return "pty " + m_pair.path; }

  private:
    PtyPair m_pair;
};

bool WriteAttribute(const std::filesystem::path& file, const std::string& value) {
    std::ofstream out(file, std::ios::trunc);
    out << value << '\n';
    return static_cast<bool>(out);
}

// With minor 0 and bus port 1-1 the tree is sys/bus/usb/devices/1-1 with its interface folder
// 1-1:1.0, sys/class/usbmisc/lp0 with a device link to that interface, and dev/usb/lp0 linking to
// the slave.
class CUsbTransport final : public CTransport {
  public:
    CUsbTransport(std::filesystem::path root, UsbIdentity identity)
        : m_root(std::move(root)), m_identity(std::move(identity)) {}
    ~CUsbTransport() override { Unplug(); }

    int ConnectionFd() const override { return m_pair.master; }
    void PeerGone() override {}
    bool Drop() override {
        Unplug();
        return Plug();
    }
    std::string Endpoint() const override { return "usb " + m_root.string(); }

    bool Plug() override {
        std::string error;
        return PlugIn(&error);
    }

    // Builds the tree from the attributes up to the node, which comes last, so whoever finds the
    // node finds its description too. Returns true without touching anything when already plugged
    // in.
    bool PlugIn(std::string* error) {
        if (m_pair.master >= 0)
            return true;
        if (!m_pair.Open(error))
            return false;
        const std::string lp = "lp" + std::to_string(m_identity.minor);
        const std::filesystem::path device = DeviceDir();
        const std::filesystem::path interface = device / (m_identity.busPort + ":1.0");
        const std::filesystem::path classEntry = m_root / "sys/class/usbmisc" / lp;
        const std::filesystem::path node = m_root / "dev/usb" / lp;
        std::error_code failure;
        std::filesystem::create_directories(interface, failure);
        if (!failure)
            std::filesystem::create_directories(classEntry, failure);
        if (!failure)
            std::filesystem::create_directories(node.parent_path(), failure);
        // Interface class 07 is the USB code for printers.
        bool written = !failure && WriteAttribute(device / "idVendor", m_identity.vendorId) &&
                       WriteAttribute(device / "idProduct", m_identity.productId) &&
                       WriteAttribute(interface / "bInterfaceClass", "07");
        if (written && !m_identity.serial.empty())
            written = WriteAttribute(device / "serial", m_identity.serial);
        if (written) {
            // A link left by an earlier run would make the creation fail. The target is relative
            // to the lp folder: three levels up from sys/class/usbmisc/lp0 is sys, so the tree
            // works under any root.
            std::filesystem::remove(classEntry / "device", failure);
            std::filesystem::create_directory_symlink(
                std::filesystem::path("../../../bus/usb/devices") / m_identity.busPort /
                    interface.filename(),
                classEntry / "device", failure);
        }
        if (written && !failure) {
            std::filesystem::remove(node, failure);
            std::filesystem::create_symlink(m_pair.path, node, failure);
        }
        if (!written || failure) {
            *error = "cannot build the USB tree under " + m_root.string() +
                     (failure ? ": " + failure.message() : std::string());
            // Takes down whatever part of the tree was built and closes the pair, so a later Plug
            // starts afresh.
            Unplug();
            return false;
        }
        return true;
    }

    // The node goes first, so an enumeration running meanwhile never finds a printer without
    // one; then the hang-up, which the host sees as the device gone.
    bool Unplug() override {
        // Noted before the pair closes. The removals run even when nothing was plugged in, because
        // PlugIn also uses this to clear a half-built tree.
        const bool wasPlugged = m_pair.master >= 0;
        const std::string lp = "lp" + std::to_string(m_identity.minor);
        std::error_code ignored;
        std::filesystem::remove(m_root / "dev/usb" / lp, ignored);
        std::filesystem::remove_all(m_root / "sys/class/usbmisc" / lp, ignored);
        std::filesystem::remove_all(DeviceDir(), ignored);
        m_pair.Close();
        return wasPlugged;
    }

  private:
    std::filesystem::path DeviceDir() const {
        return m_root / "sys/bus/usb/devices" / m_identity.busPort;
    }

    std::filesystem::path m_root;
    UsbIdentity m_identity;
    PtyPair m_pair;
};

}  // namespace

ssize_t CTransport::Write(const BYTE* data, std::size_t size) {
    return write(ConnectionFd(), data, size);
}

ssize_t CTransport::Read(BYTE* buffer, std::size_t size) {
    return read(ConnectionFd(), buffer, size);
}

std::unique_ptr<CTransport> OpenTcpTransport(std::string_view host, std::uint16_t port,
                                             std::string* error) {
    auto transport = std::make_unique<CTcpTransport>();
    if (!transport->Listen(host, port, error))
        return nullptr;
    return transport;
}

std::unique_ptr<CTransport> OpenPtyTransport(std::string* error) {
    auto transport = std::make_unique<CPtyTransport>();
    if (!transport->Open(error))
        return nullptr;
    return transport;
}

std::unique_ptr<CTransport> OpenUsbTransport(const std::filesystem::path& root,
                                             const UsbIdentity& identity, std::string* error) {
    auto transport = std::make_unique<CUsbTransport>(root, identity);
    if (!transport->PlugIn(error))
        return nullptr;
    return transport;
}

}  // namespace qlpos::sim
