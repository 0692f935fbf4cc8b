// ReadFile and WriteFile: non-blocking descriptors, poll for the waits, the comm time-outs of
// serial ports, and the hang-up of a device that went away.
#include <errno.h>
#include <unistd.h>

#include "platform/comm/internal.h"
#include "platform/sync/mutex.h"

using namespace qlpos::comm_internal;

namespace {

// Holds the kind's lock for one call and registers it for CancelIoEx. The generation is taken
// before the call counts as in flight, so a CancelIoEx that sees it also ends it.
class CallScope {
  public:
    explicit CallScope(Waker& waker) : m_waker(waker), m_lock(waker.busy) {
        generation = waker.generation.load();
        waker.inFlight.fetch_add(1);
    }
    ~CallScope() { m_waker.inFlight.fetch_sub(1); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    std::uint64_t generation = 0;

  private:
    Waker& m_waker;
    std::lock_guard<std::mutex> m_lock;
};

BOOL Finish(DWORD* count, DWORD done, DWORD error) {
    *count = done;
    if (error == ERROR_SUCCESS)
        return TRUE;
    SetLastError(error);
    return FALSE;
}

// True when a terminal or device node reports the other end gone: a hang-up or error with
// nothing left to read.
bool HungUp(short revents) {
    return (revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLIN) == 0;
}

BOOL ReadRegular(DeviceObject& device, BYTE* buffer, DWORD toRead, DWORD* bytesRead) {
    for (;;) {
        const ssize_t got = g_systemCalls.read.load()(device.fd, buffer, toRead);
        if (got >= 0)
            return Finish(bytesRead, static_cast<DWORD>(got), ERROR_SUCCESS);
        if (errno != EINTR)
            return Finish(bytesRead, 0, DeviceError(errno));
    }
}

// A device that is not a serial port: wait until something is there, return what is.
BOOL ReadStream(DeviceObject& device, BYTE* buffer, DWORD toRead, DWORD* bytesRead) {
    CallScope call(device.reads);
    for (;;) {
        const ssize_t got = g_systemCalls.read.load()(device.fd, buffer, toRead);
        if (got > 0)
            return Finish(bytesRead, static_cast<DWORD>(got), ERROR_SUCCESS);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN)
            return Finish(bytesRead, 0, DeviceError(errno));
        // Nothing, or an empty read: a printer may send an empty packet, which a read reports as
        // 0 bytes; only a hang-up marks the end of the device.
        short revents = 0;
        switch (
            WaitForDevice(device, device.reads, call.generation, POLLIN, &revents, std::nullopt)) {
            case WaitResult::Ready:
                if (HungUp(revents) || (got == 0 && (revents & (POLLHUP | POLLERR)) != 0))
                    return Finish(bytesRead, 0, ERROR_DEVICE_NOT_CONNECTED);
                break;
            case WaitResult::Aborted:
                return Finish(bytesRead, 0, ERROR_OPERATION_ABORTED);
            case WaitResult::TimedOut:
            case WaitResult::Failed:
                return Finish(bytesRead, 0, ERROR_GEN_FAILURE);
        }
    }
}

// A serial port, under its comm time-outs.
BOOL ReadSerial(DeviceObject& device, BYTE* buffer, DWORD toRead, DWORD* bytesRead) {
    CallScope call(device.reads);
    COMMTIMEOUTS timeouts;
    {
        CLock lock(device.stateLock);
        timeouts = device.timeouts;
    }
    const DWORD interval = timeouts.ReadIntervalTimeout;
    const DWORD multiplier = timeouts.ReadTotalTimeoutMultiplier;
    const DWORD constant = timeouts.ReadTotalTimeoutConstant;
    // MAXDWORD interval with both totals 0: whatever is queued, at once.
    const bool immediate = interval == MAXDWORD && multiplier == 0 && constant == 0;
    // MAXDWORD interval and multiplier with a constant: what is queued, else the first bytes
    // to come within the constant.
    const bool firstBytes =
        interval == MAXDWORD && multiplier == MAXDWORD && constant != 0 && constant != MAXDWORD;
    Deadline total;
    if (firstBytes)
        total = DeadlineAfter(constant);
    else if (!immediate && (multiplier != 0 || constant != 0))
        total = DeadlineAfter(static_cast<std::uint64_t>(multiplier) * toRead + constant);
    const bool useInterval = interval != 0 && interval != MAXDWORD;

    DWORD done = 0;
    Deadline lastByte;
    while (done < toRead) {
        const ssize_t got = g_systemCalls.read.load()(device.fd, buffer + done, toRead - done);
        if (got > 0) {
            done += static_cast<DWORD>(got);
            if (useInterval)
                lastByte = DeadlineAfter(interval);
            if (firstBytes)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A terminal whose line or pseudo-terminal peer is gone reads 0 or fails with EIO.
        if (got == 0 || errno != EAGAIN) {
            const DWORD error = got == 0 ? ERROR_DEVICE_NOT_CONNECTED : DeviceError(errno);
            // What came before the hang-up is delivered; the next read reports it.
            return Finish(bytesRead, done, done > 0 ? ERROR_SUCCESS : error);
        }
        if (immediate)
            break;
        Deadline until = total;
        if (lastByte && (!until || *lastByte < *until))
            until = lastByte;
        short revents = 0;
        const WaitResult result =
            WaitForDevice(device, device.reads, call.generation, POLLIN, &revents, until);
        if (result == WaitResult::TimedOut)
            break;
        if (result == WaitResult::Aborted)
            return Finish(bytesRead, done, ERROR_OPERATION_ABORTED);
        if (result == WaitResult::Failed)
            return Finish(bytesRead, done, ERROR_GEN_FAILURE);
        if (HungUp(revents))
            return Finish(bytesRead, done, done > 0 ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED);
    }
    return Finish(bytesRead, done, ERROR_SUCCESS);
}

// What ReadFile and WriteFile check before moving a byte, in Windows' order: the count is
// zeroed first, then the handle is looked up, then overlapped calls and a missing buffer are
// refused. The device, or null with the error set.
std::shared_ptr<DeviceObject> StartTransfer(HANDLE handle, const void* buffer, DWORD size,
                                            DWORD* count, LPOVERLAPPED overlapped) {
    *count = 0;
    auto device = LookUpDevice(handle);
    if (device && (overlapped != nullptr || (buffer == nullptr && size > 0))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return device;
}

// WriteFile's work; a limit, when given, ends it with ERROR_TIMEOUT.
BOOL WriteDevice(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* bytesWritten,
                 LPOVERLAPPED overlapped, const Deadline& limit) {
    DWORD ignored = 0;
    if (bytesWritten == nullptr)
        bytesWritten = &ignored;
    const auto device = StartTransfer(handle, buffer, toWrite, bytesWritten, overlapped);
    if (!device)
        return FALSE;
    CallScope call(device->writes);
    Deadline deadline;
    if (device->kind == DeviceKind::Serial) {
        COMMTIMEOUTS t{};
        {
            CLock lock(device->stateLock);
            t = device->timeouts;
        }
        if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0)
            deadline =
                DeadlineAfter(static_cast<std::uint64_t>(t.WriteTotalTimeoutMultiplier) * toWrite +
                              t.WriteTotalTimeoutConstant);
    }
    const bool limitFirst = limit && (!deadline || *limit < *deadline);
    if (limitFirst)
        deadline = limit;
    const auto* bytes = static_cast<const BYTE*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        const ssize_t put = g_systemCalls.write.load()(device->fd, bytes + done, toWrite - done);
        if (put > 0) {
            done += static_cast<DWORD>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN)
            return Finish(bytesWritten, done, DeviceError(errno));
        short revents = 0;
        const WaitResult result =
            WaitForDevice(*device, device->writes, call.generation, POLLOUT, &revents, deadline);
        // A write time-out completes the write with what the device took, as serial drivers do;
        // the caller's limit fails it.
        if (result == WaitResult::TimedOut)
            return Finish(bytesWritten, done, limitFirst ? ERROR_TIMEOUT : ERROR_SUCCESS);
        if (result == WaitResult::Aborted)
            return Finish(bytesWritten, done, ERROR_OPERATION_ABORTED);
        if (result == WaitResult::Failed)
            return Finish(bytesWritten, done, ERROR_GEN_FAILURE);
        if ((revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLOUT) == 0)
            return Finish(bytesWritten, done, ERROR_DEVICE_NOT_CONNECTED);
    }
    return Finish(bytesWritten, done, ERROR_SUCCESS);
}

}  // namespace

BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* bytesRead,
              LPOVERLAPPED overlapped) {
    DWORD ignored = 0;
    if (bytesRead == nullptr)
        bytesRead = &ignored;
    const auto device = StartTransfer(handle, buffer, toRead, bytesRead, overlapped);
    if (!device)
        return FALSE;
    if (toRead == 0)
        return TRUE;
    auto* bytes = static_cast<BYTE*>(buffer);
    switch (device->kind) {
        case DeviceKind::Serial:
            return ReadSerial(*device, bytes, toRead, bytesRead);
        case DeviceKind::Stream:
            return ReadStream(*device, bytes, toRead, bytesRead);
        case DeviceKind::Regular:
            break;
    }
    return ReadRegular(*device, bytes, toRead, bytesRead);
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* bytesWritten,
               LPOVERLAPPED overlapped) {
    return WriteDevice(handle, buffer, toWrite, bytesWritten, overlapped, std::nullopt);
}

BOOL WriteFileWithin(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* bytesWritten,
                     DWORD limitMs) {
    return WriteDevice(handle, buffer, toWrite, bytesWritten, nullptr, DeadlineAfter(limitMs));
}
