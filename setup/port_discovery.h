// Finding the ports a printer can be set up on: the serial ports of the serial device map
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, filled from the system's serial devices when the
// program starts) and this maker's USB printers among the present USB printing interfaces.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/wintypes.h"

namespace setup {

// The maker's USB vendor id.
constexpr const char16_t* kUsbVendorId = u"3E8B";

// A serial port of the device map: the device path (the value's name) and its COM name,
// whether the device is there now (the map keeps a port's name while it is unplugged), and
// the USB adapter's maker and product where sysfs knows them.
struct SerialPort {
    WString path;
    WString comName;
    bool present = false;
    WString manufacturer;
    WString product;
};
// In enumeration order; values that are not REG_SZ are skipped. None without the map.
std::vector<SerialPort> FindSerialPorts();
// How the window's port list shows a port: "COM3 (/dev/ttyUSB0, FTDI FT232R USB UART)".
WString SerialPortLabel(const SerialPort& port);

// What a USB printer's device path says about it.
struct UsbIdentity {
    WString vendorId;
    WString productId;
    WString serialNumber;
    WString devicePath;
};
// Splits "\\?\usb#vid_VVVV&pid_PPPP#SERIAL#{class}" by its fields' names; nullopt for a path
// of another form (a missing vid_ or pid_ field, ids that are not 4 characters, fewer than
// three "#").
std::optional<UsbIdentity> ParseUsbDevicePath(WStringView path);
// Every present USB printer (of any maker) in the system's enumeration order, with the
// paths that could not be parsed left out.
std::vector<UsbIdentity> FindUsbPrinters();
// The first present printer of this maker with productId and, when serialNumber is not
// empty, that serial number (both compared ignoring case); nullopt when none, or when
// productId is empty.
std::optional<UsbIdentity> FindUsbPrinter(WStringView productId, WStringView serialNumber);

}  // namespace setup
