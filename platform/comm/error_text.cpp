/*
 * Turns a Win32 or Winsock error code into readable text by mapping it back to an errno value and
 * asking strerror_r for the words. SystemErrorText hands the code to ErrnoOf, which tries the
 * ERROR_* values first and the WSAE* values second. A code found in neither switch comes back as 0
 * and is shown as a number instead. No state is kept between calls.
 */
#include "platform/comm/error_text.h"

#include <errno.h>
#include <string.h>

#include "platform/comm/winsock.h"

namespace {

// The errno value a code is made from (the reverse of the platform's mappings); 0 when none.
int ErrnoOf(DWORD code) {
    // Several errno values can share one Win32 code, so the way back settles on one: DeviceError
    // turns EIO into ERROR_DEVICE_NOT_CONNECTED, which becomes ENODEV here, and the text then
    // speaks of the device, not of an I/O error.
    switch (static_cast<LONG>(code)) {
        case ERROR_FILE_NOT_FOUND:
            return ENOENT;
        case ERROR_PATH_NOT_FOUND:
            return ENOTDIR;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_FUNCTION:
            return ENOTTY;
        case ERROR_GEN_FAILURE:
            return EIO;
        case ERROR_SHARING_VIOLATION:
            return EBUSY;
        case ERROR_NOT_SUPPORTED:
            return EOPNOTSUPP;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_OPERATION_ABORTED:
            return ECANCELED;
        case ERROR_DEVICE_NOT_CONNECTED:
            return ENODEV;
        case ERROR_TIMEOUT:
            return ETIMEDOUT;
        default:
            break;
    }
    switch (static_cast<int>(code)) {
        case WSAEINTR:
            return EINTR;
        case WSAENOTSOCK:
            return ENOTSOCK;
        case WSAEACCES:
            return EACCES;
        case WSAEFAULT:
            return EFAULT;
        case WSAEINVAL:
            return EINVAL;
        case WSAEMFILE:
            return EMFILE;
        case WSAEWOULDBLOCK:
            return EWOULDBLOCK;
        case WSAEINPROGRESS:
            return EINPROGRESS;
        case WSAEAFNOSUPPORT:
            return EAFNOSUPPORT;
        case WSAEADDRINUSE:
            return EADDRINUSE;
        case WSAEADDRNOTAVAIL:
            return EADDRNOTAVAIL;
        case WSAENETDOWN:
            return ENETDOWN;
        case WSAENETUNREACH:
            return ENETUNREACH;
        case WSAENETRESET:
            return ENETRESET;
        case WSAECONNABORTED:
            return ECONNABORTED;
        case WSAECONNRESET:
            return ECONNRESET;
        case WSAENOBUFS:
            return ENOBUFS;
        case WSAENOTCONN:
            return ENOTCONN;
        case WSAESHUTDOWN:
            return ESHUTDOWN;
        case WSAETIMEDOUT:
            return ETIMEDOUT;
        case WSAECONNREFUSED:
            return ECONNREFUSED;
        case WSAEHOSTUNREACH:
            return EHOSTUNREACH;
        default:
            return 0;
    }
}

}  // namespace

std::string SystemErrorText(DWORD code) {
    // No errno value is 0, so 0 can mark a missing mapping; ERROR_NOT_FOUND from CancelIoEx, for
    // one, ends up as its number.
    const int error = ErrnoOf(code);
    if (error == 0)
        return "error " + std::to_string(code);
    // On the stack, so threads share nothing; the return value copies the text before the buffer
    // goes away.
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}
