// The virtual printer's connections to the host: a loopback TCP listener, a pseudo-terminal,
// and a fake USB printer (a sysfs-like tree whose device node is a pseudo-terminal). Only the
// printer's I/O thread calls a transport once it is started; none of them is thread-safe.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace qlpos::sim {

// Where a fake USB printer appears and what it says about itself.
struct UsbIdentity {
    std::string vendorId = "3e8b";     // as sysfs spells it: lower-case hexadecimal
    std::string productId = "7b51";    // a QLP-D70's, so that setup and discover know it
    std::string serial = "QLSIM0001";  // empty: the device has no serial attribute
    unsigned minor = 0;                // the N of lpN
    std::string busPort = "1-1";       // the device's folder name under bus/usb/devices
};

class CTransport {
  public:
    virtual ~CTransport() = default;

    // The descriptor to poll for a waiting client while there is no connection; -1 if none.
    virtual int ListenFd() const { return -1; }
    // Takes a waiting client as the connection. False when there was none.
    virtual bool Accept() { return false; }
    // The connection's descriptor (non-blocking), or -1 when there is none.
    virtual int ConnectionFd() const = 0;
    // The peer went away (end of stream or a hard error): release the connection. A transport
    // that cannot lose its peer (a pseudo-terminal keeps its own slave open) ignores it.
    virtual void PeerGone() = 0;
    // Hangs up on the peer and gets ready for the next one. The endpoint may change (a
    // pseudo-terminal gets a new slave path; a USB printer keeps its place in the tree).
    virtual bool Drop() = 0;
    // "tcp 127.0.0.1:PORT", "pty /dev/pts/N" or "usb ROOT".
    virtual std::string Endpoint() const = 0;
    virtual ssize_t Write(const BYTE* data, std::size_t size);
    virtual ssize_t Read(BYTE* buffer, std::size_t size);
    // Fake USB only: take the printer off the bus / put it back.
    virtual bool Unplug() { return false; }
    virtual bool Plug() { return false; }
};

// A listener on host:port (port 0: the system picks one). Null with *error set on failure.
std::unique_ptr<CTransport> OpenTcpTransport(std::string_view host, std::uint16_t port,
                                             std::string* error);
std::unique_ptr<CTransport> OpenPtyTransport(std::string* error);
std::unique_ptr<CTransport> OpenUsbTransport(const std::filesystem::path& root,
                                             const UsbIdentity& identity, std::string* error);

}  // namespace qlpos::sim
