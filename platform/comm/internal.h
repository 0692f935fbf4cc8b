// Shared inside platform/comm: the handle table behind HANDLE, HDEVINFO and SOCKET, the open
// device object with its wake-ups, the errno mapping and the cancellable wait.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/comm/comm.h"
#include "platform/comm/system_calls.h"
#include "platform/sync/mutex.h"

namespace qlpos::comm_internal {

// The system calls the layer makes on devices and sockets (system_calls.h). Every call site
// loads its entry at the call: g_systemCalls.read.load()(fd, buffer, size).
struct SystemCallTable {
#define QLPOS_TABLE_ENTRY(entry, Type) std::atomic<comm::Type> entry;
    QLPOS_COMM_SYSTEM_CALLS(QLPOS_TABLE_ENTRY)
#undef QLPOS_TABLE_ENTRY
};
extern SystemCallTable g_systemCalls;

// Anything a handle id can stand for. Closing takes the object out of the table and calls
// OnClose once; the object itself lives on while calls in flight still hold it.
class HandleObject {
  public:
    virtual ~HandleObject() = default;
    virtual void OnClose() {}
};

// Adds obj under a fresh id (never 0, never reused).
std::uintptr_t InsertHandle(std::shared_ptr<HandleObject> obj);
// The object behind id while it is in the table, else null.
std::shared_ptr<HandleObject> LookUpHandle(std::uintptr_t id);
// Takes id out of the table and calls OnClose; false when it was not there.
bool RemoveHandle(std::uintptr_t id);
// Takes every object that pred accepts out of the table and calls OnClose on each.
void RemoveHandlesIf(const std::function<bool(HandleObject&)>& pred);

template <class T>
std::shared_ptr<T> LookUp(std::uintptr_t id) {
    return std::dynamic_pointer_cast<T>(LookUpHandle(id));
}

inline std::uintptr_t HandleId(HANDLE handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// Deadline ms milliseconds from now.
Deadline DeadlineAfter(std::uint64_t ms);

// Ends waits of one kind (reads, writes, comm-event waits) on one device. The calls of a kind
// are serialised by busy, so one waiter at most drains the eventfd; a bump of generation while
// it waits tells it that it was cancelled, a bump before it began does not concern it.
struct Waker {
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Wake();  // makes the eventfd readable
    void Drain();

    int fd = -1;  // eventfd, non-blocking
    std::atomic<std::uint64_t> generation{0};
    std::atomic<int> inFlight{0};  // calls of this kind now running
    std::mutex busy;               // held for the whole of one call (guards no field)
};

enum class DeviceKind {
    Serial,   // a terminal opened as a COM port or by path: comm state and time-outs apply
    Stream,   // any other device node (a USB printer): reads wait for data
    Regular,  // a regular file: reads end at its end
};

// An open device.
class DeviceObject : public HandleObject {
  public:
    DeviceObject(int fd, DeviceKind kind, bool exclusiveTty);
    ~DeviceObject() override;
    void OnClose() override;

    const int fd;
    const DeviceKind kind;
    const bool exclusiveTty;  // TIOCEXCL was set and is taken back before the close
    std::atomic<bool> closed{false};
    Waker reads;
    Waker writes;
    Waker commEvents;
    std::atomic<std::uint64_t> maskGeneration{0};  // bumped by SetCommMask

    // Serial-port state.
    CMutex stateLock;
    DCB dcb GUARDED_BY(stateLock){};
    COMMTIMEOUTS timeouts GUARDED_BY(stateLock){};
    DWORD inQueue GUARDED_BY(stateLock) = 0;
    DWORD outQueue GUARDED_BY(stateLock) = 0;
    DWORD eventMask GUARDED_BY(stateLock) = 0;
    // Overrun, frame, parity, break, buffer overrun.
    std::uint64_t lastErrorCounts[5] GUARDED_BY(stateLock) = {};
};

// The device behind handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<DeviceObject> LookUpDevice(HANDLE handle);
// Sets up the comm state of a terminal just opened as a serial port.
void InitSerialState(DeviceObject& device);

enum class WaitResult { Ready, TimedOut, Aborted, Failed };

// Waits until fd shows one of events (stored with what else it shows in *revents), the
// deadline passes, or the call is ended: by CloseHandle, by a bump of waker.generation past
// generation, or (when maskGeneration is given) by a mask change past maskStart.
WaitResult WaitForDevice(DeviceObject& device, Waker& waker, std::uint64_t generation, short events,
                         short* revents, const Deadline& deadline, std::uint64_t maskStart = 0,
                         bool watchMask = false, bool* maskChanged = nullptr);

// errno of a failed call on a device, as the Win32 error a caller can act on.
DWORD DeviceError(int error);
// errno of a failed open.
DWORD OpenError(int error);
// True for the errno values that mean the device has gone away.
bool IsGoneError(int error);

// The Linux path behind a USB printer device path ("\\?\usb#..."), or "" when no present
// printer has that path (setupapi.cpp).
std::string FindUsbPrinterNode(WStringView devicePath);
// The Linux path that a COM name stands for through SERIALCOMM, or "" (serialcomm.cpp).
std::string FindSerialCommPath(WStringView comName);

// Case-insensitive comparison of ASCII letters, other characters exactly.
bool EqualsNoCase(WStringView a, WStringView b);

}  // namespace qlpos::comm_internal
