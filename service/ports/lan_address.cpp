#include "service/ports/lan_address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// One lookup with everything getaddrinfo_a reads and writes while it runs.
struct CLookup {
    std::string name;
    std::string service;
    addrinfo hints{};
    gaicb request{};
};

// Lookups that outlived their caller's limit and could not be cancelled: the resolver still
// writes into them, so they are freed only once it has finished. Those still running when the
// library is unloaded are left to the resolver (the list goes, not what it points to).
std::mutex g_abandonedLock;
std::vector<CLookup*> g_abandoned;  // guarded by g_abandonedLock

void Free(CLookup* lookup) {
    if (lookup->request.ar_result != nullptr)
        freeaddrinfo(lookup->request.ar_result);
    delete lookup;
}

void SweepAbandoned() {
    std::lock_guard lock(g_abandonedLock);
    auto& abandoned = g_abandoned;
    abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                   [](CLookup* lookup) {
                                       if (gai_error(&lookup->request) == EAI_INPROGRESS)
                                           return false;
                                       Free(lookup);
                                       return true;
                                   }),
                    abandoned.end());
}

// Every character outside ASCII becomes one that no address or host name holds.
std::string Narrow(WStringView text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const WCHAR c : text)
        narrow.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

// A host name as resolvers take it (labels of letters, digits and hyphens, none starting or
// ending with a hyphen): any other text is refused here instead of being sent to a name server.
bool HostNameSyntax(const std::string& name) {
    if (name.empty() || name.size() > 253)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        const size_t end = dot == std::string::npos ? name.size() : dot;
        if (end == start || end - start > 63 || name[start] == '-' || name[end - 1] == '-')
            return false;
        for (size_t i = start; i < end; ++i) {
            const char c = name[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-'))
                return false;
        }
        if (dot == std::string::npos || dot + 1 == name.size())
            return true;  // a final dot names the root
        start = dot + 1;
    }
}

std::vector<CPrinterAddress> Collect(const addrinfo* list) {
    std::vector<CPrinterAddress> addresses;
    for (const addrinfo* item = list; item != nullptr; item = item->ai_next) {
        if ((item->ai_family != AF_INET && item->ai_family != AF_INET6) ||
            item->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        CPrinterAddress address;
        std::memcpy(&address.address, item->ai_addr, item->ai_addrlen);
        address.length = item->ai_addrlen;
        addresses.push_back(address);
    }
    return addresses;
}

// A number needs no lookup and never waits.
bool Numeric(const std::string& host, const std::string& service,
             std::vector<CPrinterAddress>* addresses) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
        return false;
    *addresses = Collect(list);
    freeaddrinfo(list);
    return true;
}

std::vector<CPrinterAddress> LookUp(const std::string& host, const std::string& service,
                                    DWORD limitMs) {
    SweepAbandoned();
    auto lookup = std::make_unique<CLookup>();
    lookup->name = host;
    lookup->service = service;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_protocol = IPPROTO_TCP;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int state = gai_error(&lookup->request);
    while (state == EAI_INPROGRESS) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        const gaicb* const waiting[] = {&lookup->request};
        gai_suspend(waiting, 1, &wait);  // ends early on a signal or a finished lookup
        state = gai_error(&lookup->request);
    }
    if (state == EAI_INPROGRESS) {
        if (gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
            std::lock_guard lock(g_abandonedLock);
            g_abandoned.push_back(lookup.release());
            return {};
        }
        state = gai_error(&lookup->request);
    }
    std::vector<CPrinterAddress> addresses;
    if (state == 0)
        addresses = Collect(lookup->request.ar_result);
    Free(lookup.release());
    return addresses;
}

}  // namespace

std::vector<CPrinterAddress> ResolvePrinterAddress(WStringView text, WORD port, DWORD limitMs) {
    std::string host = Narrow(text);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty())
        return {};
    const std::string service = std::to_string(port);
    std::vector<CPrinterAddress> addresses;
    // Digits and dots are an IPv4 address in full dotted form or nothing: "10.1" is no
    // shorthand for 10.0.0.1 here, and no such text is sent to a name server.
    if (host.find_first_not_of("0123456789.") == std::string::npos) {
        CPrinterAddress address;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address.address);
        if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1)
            return {};
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        address.length = sizeof(sockaddr_in);
        return {address};
    }
    if (Numeric(host, service, &addresses))
        return addresses;
    if (!HostNameSyntax(host))
        return {};
    return LookUp(host, service, limitMs);
}
