#include "service/ports/lan_address.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/sync/mutex.h"

namespace {

// One lookup on a thread of its own, shared by that thread and its caller: the caller may stop
// waiting and go, the thread then frees what it found.
struct CLookup {
    std::string name;
    std::string service;
    CMutex lock;
    std::condition_variable finished;
    bool done GUARDED_BY(lock) = false;
    bool abandoned GUARDED_BY(lock) = false;
    int result GUARDED_BY(lock) = EAI_FAIL;
    addrinfo* list GUARDED_BY(lock) = nullptr;
};

// A lookup that outlives its caller runs this library's code after it: the library then stays
// loaded for the rest of the process, so that unloading it cannot pull the code from under
// the thread.
void KeepLibraryLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ResolvePrinterAddress), &info) != 0 &&
        info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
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

// getaddrinfo cannot be given a limit, so it runs on a thread of its own and the caller waits
// for it at most limitMs. (getaddrinfo_a would do the same with the resolver's own threads,
// but those are made where no thread checker sees them.)
std::vector<CPrinterAddress> LookUp(const std::string& host, const std::string& service,
                                    DWORD limitMs) {
    auto lookup = std::make_shared<CLookup>();
    lookup->name = host;
    lookup->service = service;
    {
        CLock lock(lookup->lock);
        try {
            std::thread([lookup] {
                addrinfo hints{};
                hints.ai_family = AF_UNSPEC;
                hints.ai_socktype = SOCK_STREAM;
                hints.ai_protocol = IPPROTO_TCP;
                hints.ai_flags = AI_NUMERICSERV;
                addrinfo* list = nullptr;
                const int result =
                    getaddrinfo(lookup->name.c_str(), lookup->service.c_str(), &hints, &list);
                CLock done(lookup->lock);
                if (lookup->abandoned) {
                    if (result == 0)
                        freeaddrinfo(list);
                    return;
                }
                lookup->result = result;
                lookup->list = result == 0 ? list : nullptr;
                lookup->done = true;
                lookup->finished.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            return {};
        }
    }
    CLock wait(lookup->lock);
    if (!lookup->finished.wait_for(wait.Std(), std::chrono::milliseconds(limitMs),
                                   [&]() REQUIRES(lookup->lock) { return lookup->done; })) {
        lookup->abandoned = true;
        wait.Unlock();
        KeepLibraryLoaded();
        return {};
    }
    std::vector<CPrinterAddress> addresses;
    if (lookup->result == 0)
        addresses = Collect(lookup->list);
    if (lookup->list != nullptr)
        freeaddrinfo(lookup->list);
    lookup->list = nullptr;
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

std::string AddressText(const CPrinterAddress& printer) {
    char host[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    getnameinfo(printer.get(), printer.length, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    return printer.family() == AF_INET6 ? "[" + std::string(host) + "]:" + service
                                        : std::string(host) + ":" + service;
}
