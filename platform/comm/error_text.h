// The system's words for a failed call, as FormatMessage gives them on Windows: the text of the
// errno value behind a Win32 error code or a Winsock code ("Connection refused"), for the trace
// and for tools that tell a person why a device did not open. Any thread.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// The text of code (an ERROR_* value of GetLastError or a WSAE* value of WSAGetLastError):
// strerror of the errno value it stands for, or "error N" for a code without one.
std::string SystemErrorText(DWORD code);
