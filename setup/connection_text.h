// What the setup accepts as a printer's connection: a serial port given by COM name or by
// device path, and a TCP/IP printer's address (IPv4, IPv6 or a host name) and port. Both the
// window's fields and the command line check their text here.
#pragma once

#include <optional>

#include "platform/base/wintypes.h"

namespace setup {

constexpr const char16_t* kPromptAddress = u"Enter an IPv4 or IPv6 address or a host name.";
constexpr const char16_t* kPromptPortNumber = u"Enter a port number from 1 to 65535.";

// A port named by its device path ("/dev/ttyUSB0", "/dev/serial/by-id/..."): taken whole,
// where a COM name has at most 10 characters.
bool IsDevicePath(WStringView port);

// Dotted IPv4 with four numbers of 0 to 255, an IPv6 address (without brackets), or a host
// name: labels of letters, digits and hyphens of which the last does not begin with a digit,
// so that a mistyped number such as "10.0.0.256" or "999.999.1x" is no name.
bool IsPrinterAddress(WStringView text);

// "ADDRESS", "ADDRESS:PORT", "[IPV6]" or "[IPV6]:PORT" (an IPv6 address without brackets
// has no port): the address as the entry stores it, and the port text when one was given.
struct TcpEndpoint {
    WString address;
    std::optional<WString> port;
};
std::optional<TcpEndpoint> SplitTcpEndpoint(WStringView text);

// A port number of 1 to 65535 in decimal, nothing else around it.
std::optional<int> ParsePortNumber(WStringView text);

}  // namespace setup
