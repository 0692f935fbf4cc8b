// The socket addresses of a TCP/IP printer: the entry's address text (dotted IPv4, IPv6 or a
// host name) and port, looked up within a time limit so that a claim never waits on a name
// server longer than it is allowed to wait for the printer.
//
// Numbers are converted at once, without a lookup; text that is neither a number nor a host
// name is refused without one. A name is looked up on a thread of its own: the caller waits
// at most limitMs, and a lookup still running then is left to finish by itself (it frees what
// it finds, and the library stays loaded from then on). Every function may be called from any
// thread.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// One address to try: family, the address with the port, and its length.
struct CPrinterAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family() const { return address.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// The addresses of text with port, in the resolver's order (IPv6 and IPv4 as the system
// prefers them); empty when the text names none, or the lookup did not end within limitMs.
// "[::1]" is taken as "::1".
std::vector<CPrinterAddress> ResolvePrinterAddress(WStringView text, WORD port, DWORD limitMs);

// The address with its port as a person writes it: "192.168.0.20:9100", "[::1]:9100".
std::string AddressText(const CPrinterAddress& printer);
