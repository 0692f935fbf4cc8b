// The comm layer's system calls, replaceable one by one: every call that the device-file,
// serial-port and Winsock stand-ins make on a device or socket goes through one table of named
// entries, in the manner of SQLite's xSetSystemCall / xGetSystemCall / xNextSystemCall. Tests
// put a function of their own in an entry to make a chosen call short, fail, block, or find
// the device gone; the layer itself never changes the table.
//
// What goes through the table: opening, checking, locking and closing a device; reading,
// writing and waiting on it (ppoll); its ioctls and terminal attributes; creating, connecting,
// shutting down and closing sockets, sending, receiving and their options. What does not: the
// wake-up eventfds that end a blocked call (the layer's own plumbing, which a fault in "read"
// or "write" must not break) and the directory walks of the USB and serial enumeration (the
// device root, SetDeviceRoot, stands in for them).
//
// Contract of an entry: the same arguments, result and errno as the system call it stands
// for, restarted by the layer on EINTR like the real one. ppoll is handed the device's
// descriptor first and the wake-up's second; a replacement that blocks must still return
// when the wake-up becomes readable, or CloseHandle and CancelIoEx cannot end the call.
//
// Threads: the table may be changed from any thread while calls run; a call uses the entry it
// loaded as it started. Calling an entry costs one atomic pointer load.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <typeinfo>

#include "platform/base/wintypes.h"

namespace qlpos::comm {

// The signatures, with the variadic calls fixed to the form the layer uses.
using OpenCall = int (*)(const char* path, int flags);
using CloseCall = int (*)(int fd);
using ReadCall = ssize_t (*)(int fd, void* buffer, size_t size);
using WriteCall = ssize_t (*)(int fd, const void* buffer, size_t size);
using PpollCall = int (*)(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask);
using PollCall = int (*)(pollfd* fds, nfds_t count, int timeoutMs);
using IoctlCall = int (*)(int fd, unsigned long request, void* argument);
using FstatCall = int (*)(int fd, struct stat* info);
using FlockCall = int (*)(int fd, int operation);
using IsattyCall = int (*)(int fd);
using TcgetattrCall = int (*)(int fd, termios* attributes);
using TcsetattrCall = int (*)(int fd, int when, const termios* attributes);
using TcflushCall = int (*)(int fd, int queue);
using SocketCall = int (*)(int domain, int type, int protocol);
using ConnectCall = int (*)(int fd, const sockaddr* address, socklen_t length);
using SendCall = ssize_t (*)(int fd, const void* buffer, size_t size, int flags);
using RecvCall = ssize_t (*)(int fd, void* buffer, size_t size, int flags);
using ShutdownCall = int (*)(int fd, int how);
using SetsockoptCall = int (*)(int fd, int level, int name, const void* value, socklen_t length);
using GetsockoptCall = int (*)(int fd, int level, int name, void* value, socklen_t* length);

// The entries: name and type, in table order. The table, its defaults and the tests' hooks are
// all made from this one list.
#define QLPOS_COMM_SYSTEM_CALLS(X) \
    X(open, OpenCall)              \
    X(close, CloseCall)            \
    X(read, ReadCall)              \
    X(write, WriteCall)            \
    X(ppoll, PpollCall)            \
    X(poll, PollCall)              \
    X(ioctl, IoctlCall)            \
    X(fstat, FstatCall)            \
    X(flock, FlockCall)            \
    X(isatty, IsattyCall)          \
    X(tcgetattr, TcgetattrCall)    \
    X(tcsetattr, TcsetattrCall)    \
    X(tcflush, TcflushCall)        \
    X(socket, SocketCall)          \
    X(connect, ConnectCall)        \
    X(send, SendCall)              \
    X(recv, RecvCall)              \
    X(shutdown, ShutdownCall)      \
    X(setsockopt, SetsockoptCall)  \
    X(getsockopt, GetsockoptCall)

// Any entry's function, as the untyped calls below take and give it.
using SystemCallPtr = void (*)();

// Puts call in the entry of that name; a null call puts the default back, a null name puts
// every default back. ERROR_SUCCESS; ERROR_NOT_FOUND for a name not in the list;
// ERROR_INVALID_PARAMETER when type (the typed form's) is not the entry's type.
LONG SetSystemCall(const char* name, SystemCallPtr call, const std::type_info* type = nullptr);
// The entry's function now; null for a name not in the list.
SystemCallPtr GetSystemCall(const char* name);
// The entry's default, the system call itself; null for a name not in the list.
SystemCallPtr DefaultSystemCall(const char* name);
// The name after name in table order (the first for null); null after the last.
const char* NextSystemCall(const char* name);

// The typed forms: the function's type must be the entry's.
template <class R, class... A>
LONG SetSystemCall(const char* name, R (*call)(A...)) {
    return SetSystemCall(name, reinterpret_cast<SystemCallPtr>(call), &typeid(R(*)(A...)));
}
template <class Fn>
Fn GetSystemCall(const char* name) {
    return reinterpret_cast<Fn>(GetSystemCall(name));
}
template <class Fn>
Fn DefaultSystemCall(const char* name) {
    return reinterpret_cast<Fn>(DefaultSystemCall(name));
}

}  // namespace qlpos::comm
