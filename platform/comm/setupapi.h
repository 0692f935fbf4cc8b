// The SetupAPI stand-in for USB printers: enumeration of the present device interfaces of the
// USB printing class, each with a Windows-style device path that CreateFileW opens.
//
// The printers are those bound to the kernel's usblp class driver, found under the device root
// (comm.h, GetDeviceRoot):
//   ROOT/sys/class/usbmisc/lpN/device  the USB interface directory (a symbolic link to it), whose
//                                      parent directory is the USB device, holding idVendor and
//                                      idProduct (4 hexadecimal digits) and serial (optional)
//   ROOT/dev/usb/lpN                   the device node
// A printer without its node, or whose ids cannot be read, is not present. Each present printer
// is listed as
//   \\?\usb#vid_VVVV&pid_PPPP#SERIAL#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}
// with the ids as sysfs spells them (lower-case hexadecimal) and SERIAL its serial number; a
// printer without one, or whose serial number holds characters a device path cannot (controls,
// spaces, '#', ',', '\', non-ASCII), gets a made-up instance id "6&HHHHHHHH&0" (a hash of its
// interface's place on the bus), which stays the same while it stays in the same USB port.
// Printers are listed in order of N.
//
// CreateFileW on such a path (any case) finds the printer again and opens its node; ReadFile
// then waits until the printer sends something and can be ended by CancelIoEx or CloseHandle
// from another thread; an unplugged printer fails every ReadFile and WriteFile with
// ERROR_DEVICE_NOT_CONNECTED.
//
// Errors as the Win32 calls report them: ERROR_NO_MORE_ITEMS at the end of the list,
// ERROR_INSUFFICIENT_BUFFER with the needed size from the size-first detail query,
// ERROR_INVALID_USER_BUFFER for a wrong cbSize, ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER.
// All functions may be called from any thread; a set is a snapshot taken by
// SetupDiGetClassDevsW and does not change.
#pragma once

#include "platform/automation/guid.h"
#include "platform/base/wintypes.h"
#include "platform/comm/comm.h"

using HDEVINFO = HANDLE;

struct HWND__;

constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;
constexpr DWORD SPINT_ACTIVE = 0x00000001;

// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}: the USB printing device interface class.
constexpr GUID GUID_DEVINTERFACE_USBPRINT = {
    0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    std::uintptr_t Reserved;
};

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DATA), set by the caller
    GUID InterfaceClassGuid;
    DWORD Flags;
    std::uintptr_t Reserved;
};

struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W), set by the caller
    WCHAR DevicePath[1];
};

// A snapshot of the present interfaces of classGuid (DIGCF_DEVICEINTERFACE is required;
// DIGCF_PRESENT is implied, only present devices are ever listed). Any class but
// GUID_DEVINTERFACE_USBPRINT gives an empty set. INVALID_HANDLE_VALUE on failure.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND__* parent,
                              DWORD flags);
// The interface at memberIndex of the set: FALSE with ERROR_NO_MORE_ITEMS past the last one.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 SP_DEVICE_INTERFACE_DATA* interfaceData);
// The interface's device path. Size first: with detail null (and detailSize 0), or a buffer
// smaller than needed, FALSE with ERROR_INSUFFICIENT_BUFFER and the size in *requiredSize.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA* interfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfo);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
