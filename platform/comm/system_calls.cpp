// The table of the comm layer's system calls: the defaults, the entries and their named access.
#include "platform/comm/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/comm/internal.h"

namespace qlpos::comm {

namespace {

// The defaults: the system calls, in the fixed forms of the list.
int DefaultOpen(const char* path, int flags) {
    // No mode argument is passed, so flags must not include O_CREAT or O_TMPFILE, which need one.
    return ::open(path, flags);
}
int DefaultClose(int fd) {
    return ::close(fd);
}
ssize_t DefaultRead(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}
ssize_t DefaultWrite(int fd, const void* buffer, size_t size) {
    return ::write(fd, buffer, size);
}
int DefaultPpoll(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask) {
    // A null limit waits with no time-out, and a null mask leaves the thread's signal mask as it
    // is.
    return ::ppoll(fds, count, limit, mask);
}
int DefaultPoll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}
int DefaultIoctl(int fd, unsigned long request, void* argument) {
    // ioctl is variadic. The argument travels as a pointer here, so a replacement needs only this
    // one form.
    return ::ioctl(fd, request, argument);
}
int DefaultFstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}
int DefaultFlock(int fd, int operation) {
    return ::flock(fd, operation);
}
int DefaultIsatty(int fd) {
    return ::isatty(fd);
}
int DefaultTcgetattr(int fd, termios* attributes) {
    return ::tcgetattr(fd, attributes);
}
int DefaultTcsetattr(int fd, int when, const termios* attributes) {
    return ::tcsetattr(fd, when, attributes);
}
int DefaultTcflush(int fd, int queue) {
    return ::tcflush(fd, queue);
}
int DefaultSocket(int domain, int type, int protocol) {
    return ::socket(domain, type, protocol);
}
int DefaultConnect(int fd, const sockaddr* address, socklen_t length) {
    return ::connect(fd, address, length);
}
ssize_t DefaultSend(int fd, const void* buffer, size_t size, int flags) {
    return ::send(fd, buffer, size, flags);
}
ssize_t DefaultRecv(int fd, void* buffer, size_t size, int flags) {
    return ::recv(fd, buffer, size, flags);
}
int DefaultShutdown(int fd, int how) {
    return ::shutdown(fd, how);
}
int DefaultSetsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return ::setsockopt(fd, level, name, value, length);
}
int DefaultGetsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    return ::getsockopt(fd, level, name, value, length);
}

// The default of each entry by its name: Default + the name with a capital first letter is
// spelled out here once, as the macro cannot change case.
struct Defaults {
    // Each member must carry the exact name used in QLPOS_COMM_SYSTEM_CALLS, because the macros
    // below paste that name after "kDefaults.". An entry added to the list without a member here
    // does not compile.
    OpenCall open = DefaultOpen;
    CloseCall close = DefaultClose;
    ReadCall read = DefaultRead;
    WriteCall write = DefaultWrite;
    PpollCall ppoll = DefaultPpoll;
    PollCall poll = DefaultPoll;
    IoctlCall ioctl = DefaultIoctl;
    FstatCall fstat = DefaultFstat;
    FlockCall flock = DefaultFlock;
    IsattyCall isatty = DefaultIsatty;
    TcgetattrCall tcgetattr = DefaultTcgetattr;
    TcsetattrCall tcsetattr = DefaultTcsetattr;
    TcflushCall tcflush = DefaultTcflush;
    SocketCall socket = DefaultSocket;
    ConnectCall connect = DefaultConnect;
    SendCall send = DefaultSend;
    RecvCall recv = DefaultRecv;
    ShutdownCall shutdown = DefaultShutdown;
    SetsockoptCall setsockopt = DefaultSetsockopt;
    GetsockoptCall getsockopt = DefaultGetsockopt;
};
// Must stay constexpr: g_systemCalls is constinit and reads its starting values from here.
constexpr Defaults kDefaults;

// One entry as the named calls see it.
struct NamedEntry {
    const char* name;
    // Points at a typeid object, which lives as long as the program, so the pointer never dangles.
    const std::type_info* type;
    SystemCallPtr (*get)();
    // A null call stores the default, so null itself is never put in the table.
    void (*set)(SystemCallPtr call);
    SystemCallPtr byDefault;
};

// Makes one row from one list item: X(read, ReadCall) gives the name "read", the type of ReadCall,
// and two captureless lambdas bound to g_systemCalls.read. Functions are held as SystemCallPtr
// only in transit; set casts back to Type before storing, as calling through another type is
// undefined. The release store pairs with the acquire load, so whatever a test wrote before
// installing its function is visible to a thread that loads it.
#define QLPOS_NAMED_ENTRY(entry, Type)                                                      \
    NamedEntry{#entry, &typeid(Type),                                                       \
               [] {                                                                         \
                   return reinterpret_cast<SystemCallPtr>(                                  \
                       comm_internal::g_systemCalls.entry.load(std::memory_order_acquire)); \
               },                                                                           \
               [](SystemCallPtr call) {                                                     \
                   comm_internal::g_systemCalls.entry.store(                                \
                       call ? reinterpret_cast<Type>(call) : kDefaults.entry,               \
                       std::memory_order_release);                                          \
               },                                                                           \
               reinterpret_cast<SystemCallPtr>(kDefaults.entry)},

// Rows follow the list's order, which NextSystemCall walks.
const NamedEntry kEntries[] = {QLPOS_COMM_SYSTEM_CALLS(QLPOS_NAMED_ENTRY)};
#undef QLPOS_NAMED_ENTRY

const NamedEntry* FindEntry(const char* name) {
    // strcmp must not see null; this check also covers GetSystemCall and DefaultSystemCall, which
    // pass their name on unchecked.
    if (name == nullptr)
        return nullptr;
    for (const NamedEntry& entry : kEntries) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

}  // namespace

LONG SetSystemCall(const char* name, SystemCallPtr call, const std::type_info* type) {
    if (name == nullptr) {
        // Entries are reset one after another, not as one step, so a call running meanwhile may
        // meet some defaults and some replacements.
        for (const NamedEntry& entry : kEntries)
            entry.set(nullptr);
        return ERROR_SUCCESS;
    }
    const NamedEntry* entry = FindEntry(name);
    if (entry == nullptr)
        return ERROR_NOT_FOUND;
    // Checked before the store, so a refused call leaves the entry as it was. Types are compared,
    // not names: a ReadCall is refused for "close", while an IsattyCall fits, both being int
    // (*)(int). Without a type, the caller must get the signature right.
    if (call != nullptr && type != nullptr && *type != *entry->type)
        return ERROR_INVALID_PARAMETER;
    entry->set(call);
    return ERROR_SUCCESS;
}

SystemCallPtr GetSystemCall(const char* name) {
    const NamedEntry* entry = FindEntry(name);
    return entry ? entry->get() : nullptr;
}

// Reads the fixed row, not the table, so a replacement can forward to the system call through it
// without calling itself.
SystemCallPtr DefaultSystemCall(const char* name) {
    const NamedEntry* entry = FindEntry(name);
    return entry ? entry->byDefault : nullptr;
}

const char* NextSystemCall(const char* name) {
    if (name == nullptr)
        return kEntries[0].name;
    // Stops one short so that i + 1 stays in range: with 20 entries, i ends at 18 and can return
    // the name at 19. The last name, and an unknown one, fall through to null.
    for (size_t i = 0; i + 1 < std::size(kEntries); ++i) {
        if (std::strcmp(kEntries[i].name, name) == 0)
            return kEntries[i + 1].name;
    }
    return nullptr;
}

}  // namespace qlpos::comm

namespace qlpos::comm_internal {

// constinit fills the table before any dynamic initialiser runs, so even early calls find a
// function. Values are matched by position, so the table's members must keep the list's order.
constinit SystemCallTable g_systemCalls{
#define QLPOS_DEFAULT_ENTRY(entry, Type) {comm::kDefaults.entry},
    QLPOS_COMM_SYSTEM_CALLS(QLPOS_DEFAULT_ENTRY)
#undef QLPOS_DEFAULT_ENTRY
};

}  // namespace qlpos::comm_internal
