// The handle table, device objects and their wake-ups, CreateFileW, CloseHandle, CancelIoEx.
#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <unordered_map>

#include "platform/comm/internal.h"
#include "platform/sync/mutex.h"

namespace qlpos::comm_internal {

namespace {

// The table holds one reference to each open object and calls in flight hold their own, so taking
// an entry out never frees an object that is in use. The lock guards the map alone; ids come from
// the atomic counter.
struct HandleTable {
    CMutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> objects GUARDED_BY(lock);
    std::atomic<std::uintptr_t> nextId{0x100};
};

// Never destroyed: threads still closing handles during exit must find it intact.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

// fetch_add returns the value before the step, so the first id is 0x100 and the next 0x104, and
// two threads inserting at once cannot draw the same one.
std::uintptr_t InsertHandle(std::shared_ptr<HandleObject> obj) {
    // Steps of 4 as Windows hands them out; 2^62 handles never wrap round to a used id.
    const std::uintptr_t id = Table().nextId.fetch_add(4);
    CLock lock(Table().lock);
    Table().objects.emplace(id, std::move(obj));
    return id;
}

// The shared_ptr is copied under the lock, so the caller's object stays alive even if another
// thread removes the id right afterwards.
std::shared_ptr<HandleObject> LookUpHandle(std::uintptr_t id) {
    CLock lock(Table().lock);
    const auto it = Table().objects.find(id);
    return it == Table().objects.end() ? nullptr : it->second;
}

// When two threads close the same id, only the one that finds the entry gets past the lookup,
// which is what keeps OnClose to a single call.
bool RemoveHandle(std::uintptr_t id) {
    std::shared_ptr<HandleObject> obj;
    {
        CLock lock(Table().lock);
        const auto it = Table().objects.find(id);
        if (it == Table().objects.end())
            return false;
        // Moved out before the erase, so that a last reference is dropped after OnClose and not
        // under the table lock.
        obj = std::move(it->second);
        Table().objects.erase(it);
    }
    // Outside the lock: waking waiters must not hold up every other handle's calls.
    obj->OnClose();
    return true;
}

// pred runs with the table locked and in the middle of the iteration, so it must be quick and must
// not add or remove handles itself. OnClose follows once the lock is released, as in RemoveHandle.
void RemoveHandlesIf(const std::function<bool(HandleObject&)>& pred) {
    std::vector<std::shared_ptr<HandleObject>> removed;
    {
        CLock lock(Table().lock);
        for (auto it = Table().objects.begin(); it != Table().objects.end();) {
            if (pred(*it->second)) {
                removed.push_back(std::move(it->second));
                it = Table().objects.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& obj : removed)
        obj->OnClose();
}

// Based on the steady clock, so setting the system time does not move a deadline. With ms 0 the
// deadline has passed by the time WaitForDevice looks at it, and the wait times out without
// polling.
Deadline DeadlineAfter(std::uint64_t ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// A failed eventfd leaves fd at -1 without an exception; CreateFileW checks for that before it
// hands out a handle.
Waker::Waker() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    if (fd >= 0)
        close(fd);
}

// The eventfd stays readable until it is drained, so a wake sent just before the waiter enters
// ppoll is not lost.
void Waker::Wake() {
    const std::uint64_t one = 1;
    // Only fails when the counter is saturated, which leaves it readable anyway.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

// One read resets the counter to 0 however many wakes were added. Without it the next ppoll would
// return at once, again and again. On an empty counter the non-blocking read simply fails.
void Waker::Drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
}

DeviceObject::DeviceObject(int fd_, DeviceKind kind_, bool exclusiveTty_)
    : fd(fd_), kind(kind_), exclusiveTty(exclusiveTty_) {}

// Runs when the last reference goes, which may be well after CloseHandle. Until then the
// descriptor number cannot be reused under a call still working on it.
DeviceObject::~DeviceObject() {
    // The exclusive flag belongs to the terminal, not to this descriptor: a peer that keeps the
    // terminal open would otherwise keep every later open out.
    if (exclusiveTty)
        g_systemCalls.ioctl.load()(fd, TIOCNXCL, nullptr);
    g_systemCalls.close.load()(fd);
}

// closed is set before the wakes because a woken waiter drains its eventfd and then reads the
// flag; the other way round it could see false and go back to sleep. The descriptor itself stays
// open here.
void DeviceObject::OnClose() {
    closed.store(true);
    reads.Wake();
    writes.Wake();
    commEvents.Wake();
}

// An id that belongs to another type of object fails the cast in LookUp and gets the same error as
// an unknown id.
std::shared_ptr<DeviceObject> LookUpDevice(HANDLE handle) {
    auto device = LookUp<DeviceObject>(HandleId(handle));
    if (!device)
        SetLastError(ERROR_INVALID_HANDLE);
    return device;
}

// The caller holds waker.busy and passes the generation it read when its call began. A wake left
// over from an earlier cancel is harmless: it is drained, the generation still matches, and the
// loop polls again.
WaitResult WaitForDevice(DeviceObject& device, Waker& waker, std::uint64_t generation, short events,
                         short* revents, const Deadline& deadline, std::uint64_t maskStart,
                         bool watchMask, bool* maskChanged) {
    for (;;) {
        pollfd fds[2] = {{device.fd, events, 0}, {waker.fd, POLLIN, 0}};
        timespec limit{};
        timespec* limitPtr = nullptr;
        if (deadline) {
            // Worked out afresh on each pass, so interruptions and stale wakes do not lengthen the
            // wait. With 1500 ms left, tv_sec is 1 and tv_nsec 500000000.
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return WaitResult::TimedOut;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            limit.tv_sec = static_cast<time_t>(ns / 1000000000);
            limit.tv_nsec = static_cast<long>(ns % 1000000000);
            limitPtr = &limit;
        }
        // A null limit waits without end. A return of 0 falls through the checks below, and the
        // next pass finds the deadline reached.
        const int ready = g_systemCalls.ppoll.load()(fds, 2, limitPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        // Drained before the flags are read: a cancel that comes in after the drain makes the
        // eventfd readable again, whereas draining last could swallow its wake.
        if (fds[1].revents != 0)
            waker.Drain();
        // Checked ahead of the device's own events, so a close or cancel wins even when data is
        // ready; that data stays unread.
        if (device.closed.load() || waker.generation.load() != generation)
            return WaitResult::Aborted;
        // A mask change also ends the wait as Aborted; maskChanged lets the caller tell it from a
        // cancel.
        if (watchMask && device.maskGeneration.load() != maskStart) {
            if (maskChanged != nullptr)
                *maskChanged = true;
            return WaitResult::Aborted;
        }
        // POLLHUP and POLLERR are reported even when not asked for, so Ready does not promise that
        // a read or write will succeed; callers inspect *revents.
        if (fds[0].revents != 0) {
            *revents = fds[0].revents;
            return WaitResult::Ready;
        }
    }
}

bool IsGoneError(int error) {
    return error == EIO || error == ENODEV || error == ENXIO || error == EPIPE ||
           error == ESHUTDOWN;
}

// The gone-device values are tested first and share one code. ENXIO and ENODEV mean a lost device
// here but a missing one in OpenError, so the two mappings are not interchangeable.
DWORD DeviceError(int error) {
    if (IsGoneError(error))
        return ERROR_DEVICE_NOT_CONNECTED;
    switch (error) {
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ENOTTY:
            return ERROR_INVALID_FUNCTION;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// CreateFileW uses this for failures of fstat and flock too. EBUSY, which a terminal under
// TIOCEXCL gives, becomes the same "access denied" as a serial port locked through flock.
DWORD OpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

bool EqualsNoCase(WStringView a, WStringView b) {
    if (a.size() != b.size())
        return false;
    // Independent of the locale: 'C' (67) becomes 67 - 65 + 97 = 99, 'c', while an accented letter
    // matches only itself.
    const auto lower = [](WCHAR c) {
        return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
    };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace qlpos::comm_internal

using namespace qlpos::comm_internal;

namespace {

bool StartsWithNoCase(WStringView text, WStringView prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// "COM" and a decimal number from 1 (any case); the number in *number.
bool ParseComName(WStringView name, unsigned* number) {
    // The length limits leave one to three digits, so value stays below 1000 and cannot overflow,
    // and name[3] is read only once it is known to exist. "COM12" gives 12; "COM07" and "COM1000"
    // are refused.
    if (!StartsWithNoCase(name, u"COM") || name.size() < 4 || name.size() > 6 || name[3] == u'0')
        return false;
    unsigned value = 0;
    for (const WCHAR c : name.substr(3)) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    *number = value;
    return true;
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// Resolves the name to a Linux path, opens it, sorts it into a DeviceKind, locks it, and only then
// enters it in the handle table, so a failure at any step leaves no handle behind.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, const void*,
                   DWORD creationDisposition, DWORD, HANDLE) {
    if (fileName == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (creationDisposition != OPEN_EXISTING)
        return Fail(ERROR_INVALID_PARAMETER);
    const WStringView name(fileName);
    if (name.empty())
        return Fail(ERROR_PATH_NOT_FOUND);

    std::string path;
    bool usbPrinter = false;
    if (StartsWithNoCase(name, u"\\\\?\\usb#")) {
        path = FindUsbPrinterNode(name);
        usbPrinter = true;
    } else {
        const bool deviceNamespace = StartsWithNoCase(name, u"\\\\.\\");
        const WStringView rest = deviceNamespace ? name.substr(4) : name;
        unsigned number = 0;
        // An absolute Linux path is taken as it stands, with or without the "\\.\" prefix.
        if (!rest.empty() && rest[0] == u'/') {
            path = WideToUtf8(rest);
        } else if (ParseComName(rest, &number)) {
            // Only COM1 to COM9 are DOS device names; higher ports exist only in the device
            // namespace, which is why callers spell them "\\.\COM12".
            if (deviceNamespace || number <= 9)
                path = FindSerialCommPath(rest);
        }
    }
    // Covers names of no known form, "COM12" without its prefix, and lookups that found no device.
    if (path.empty())
        return Fail(ERROR_FILE_NOT_FOUND);

    // O_NONBLOCK makes idle reads and full writes fail with EAGAIN, which the transfer loops
    // depend on to reach their cancellable wait. O_NOCTTY keeps a serial port from becoming the
    // process's controlling terminal.
    int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const bool reading = (desiredAccess & GENERIC_READ) != 0;
    const bool writing = (desiredAccess & GENERIC_WRITE) != 0;
    flags |= reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    const int fd = g_systemCalls.open.load()(path.c_str(), flags);
    if (fd < 0)
        return Fail(OpenError(errno));

    struct stat info {};
    if (g_systemCalls.fstat.load()(fd, &info) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        g_systemCalls.close.load()(fd);
        return Fail(OpenError(error));
    }
    const bool tty = g_systemCalls.isatty.load()(fd) != 0;
    // A node found through a USB printer path stays a Stream even if it is a terminal, so comm
    // time-outs do not apply to it.
    DeviceKind kind = S_ISREG(info.st_mode) ? DeviceKind::Regular : DeviceKind::Stream;
    if (tty && !usbPrinter)
        kind = DeviceKind::Serial;

    // flock keeps out every other open that asks (this process's included, and root's);
    // TIOCEXCL also keeps out terminal programs that know nothing of flock.
    const bool exclusive = shareMode == 0;
    // Any non-zero share mode takes a shared lock, so such opens coexist, while share mode 0
    // conflicts with both sorts. LOCK_NB makes a conflict fail at once instead of waiting.
    if (g_systemCalls.flock.load()(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        g_systemCalls.close.load()(fd);
        if (error != EWOULDBLOCK)
            return Fail(OpenError(error));
        // Windows answers "access denied" for a COM port in use, "sharing violation" otherwise.
        return Fail(kind == DeviceKind::Serial ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
    }
    // Stays false when the ioctl fails, which is not an error here; the destructor then leaves the
    // terminal's flag alone.
    bool exclusiveTty = false;
    if (exclusive && tty)
        exclusiveTty = g_systemCalls.ioctl.load()(fd, TIOCEXCL, nullptr) == 0;

    // The object owns fd from here on, so the failure return below needs no close of its own.
    auto device = std::make_shared<DeviceObject>(fd, kind, exclusiveTty);
    if (kind == DeviceKind::Serial)
        InitSerialState(*device);
    if (device->reads.fd < 0 || device->writes.fd < 0 || device->commEvents.fd < 0)
        return Fail(ERROR_TOO_MANY_OPEN_FILES);
    return reinterpret_cast<HANDLE>(InsertHandle(std::move(device)));
}

// The typed lookup refuses ids of other kinds of object before anything is removed. A second close
// of the same handle fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle) {
    if (!LookUp<DeviceObject>(HandleId(handle)) || !RemoveHandle(HandleId(handle))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Marks running calls as cancelled and returns without waiting for them to end. A non-null
// overlapped matches nothing, as overlapped transfers are refused from the start.
BOOL CancelIoEx(HANDLE handle, LPOVERLAPPED overlapped) {
    const auto device = LookUpDevice(handle);
    if (!device)
        return FALSE;
    bool any = false;
    if (overlapped == nullptr) {
        for (Waker* waker : {&device->reads, &device->writes, &device->commEvents}) {
            if (waker->inFlight.load() > 0) {
                any = true;
                // Bumped before the wake, so the woken call finds the change: one that began at
                // generation 7 now reads 8 and returns Aborted. Calls that start later record 8
                // and are unaffected.
                waker->generation.fetch_add(1);
                waker->Wake();
            }
        }
    }
    if (!any) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

// Without the self-check, Close would end the very handle that is about to be taken over.
CHandle& CHandle::operator=(CHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.Detach();
    }
    return *this;
}

// Gives up ownership without closing; the caller must now close the handle.
HANDLE CHandle::Detach() {
    const HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return handle;
}

void CHandle::Attach(HANDLE handle) {
    Close();
    m_handle = handle;
}

void CHandle::Close() {
    if (*this)
        CloseHandle(m_handle);
    // Forgetting the value keeps a later Close from passing the same handle to CloseHandle again.
    m_handle = INVALID_HANDLE_VALUE;
}
