/*
 * Checks connection text and takes it apart by walking its characters, leaving only IPv6 to
 * inet_pton. IsPrinterAddress accepts text that passes one of three form tests. SplitTcpEndpoint
 * only separates address from port: outside brackets it judges neither piece, so a caller still
 * has to run IsPrinterAddress and ParsePortNumber on them. Nothing is kept between calls.
 */
#include "setup/connection_text.h"

#include <arpa/inet.h>

#include <string>

namespace setup {

namespace {

bool Digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool Letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool DottedIpv4(WStringView text) {
    int parts = 0;
    for (;;) {
        const size_t dot = text.find(u'.');
        const WStringView part = text.substr(0, dot);
        // Three characters at most keep value at 999 or less, so it cannot overflow. The empty
        // test catches "10..0.1" and a closing dot.
        if (part.empty() || part.size() > 3)
            return false;
        int value = 0;
        for (const char16_t c : part) {
            if (!Digit(c))
                return false;
            value = value * 10 + (c - u'0');
        }
        if (value > 255)
            return false;
        ++parts;
        if (dot == WStringView::npos)
            return parts == 4;
        text.remove_prefix(dot + 1);
    }
}

bool Ipv6(WStringView text) {
    if (text.find(u':') == WStringView::npos || text.size() > 45)
        return false;
    std::string narrow;
    for (const char16_t c : text) {
        // inet_pton takes plain chars, so wider characters are refused first: the cast would turn
        // U+0131 into "1".
        if (c >= 0x80)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    in6_addr address{};
    return inet_pton(AF_INET6, narrow.c_str(), &address) == 1;
}

bool HostName(WStringView text) {
    // One closing dot is allowed, as in "printer.local."; a second one leaves an empty label and
    // fails below.
    if (!text.empty() && text.back() == u'.')
        text.remove_suffix(1);
    if (text.empty() || text.size() > 253)
        return false;
    WStringView last;
    for (;;) {
        const size_t dot = text.find(u'.');
        const WStringView label = text.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        for (const char16_t c : label) {
            if (!Letter(c) && !Digit(c) && c != u'-')
                return false;
        }
        last = label;
        if (dot == WStringView::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    // The loop has refused empty labels, so last has a first character.
    return !Digit(last.front());
}

}  // namespace

bool IsDevicePath(WStringView port) {
    return !port.empty() && port.front() == u'/';
}

bool IsPrinterAddress(WStringView text) {
    return DottedIpv4(text) || Ipv6(text) || HostName(text);
}

std::optional<TcpEndpoint> SplitTcpEndpoint(WStringView text) {
    TcpEndpoint endpoint;
    if (!text.empty() && text.front() == u'[') {
        const size_t close = text.find(u']');
        if (close == WStringView::npos)
            return std::nullopt;
        endpoint.address = WString(text.substr(1, close - 1));
        const WStringView rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != u':')
                return std::nullopt;
            endpoint.port = WString(rest.substr(1));
        }
        return Ipv6(endpoint.address) ? std::optional(endpoint) : std::nullopt;
    }
    const size_t colon = text.find(u':');
    if (colon != WStringView::npos && text.find(u':', colon + 1) == WStringView::npos) {
        endpoint.address = WString(text.substr(0, colon));
        endpoint.port = WString(text.substr(colon + 1));
    } else {
        endpoint.address = WString(text);
    }
    return endpoint;
}

std::optional<int> ParsePortNumber(WStringView text) {
    // Five digits reach 99999 at most, so value cannot overflow; "65536" is left to the range
    // test.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const char16_t c : text) {
        if (!Digit(c))
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

}  // namespace setup
