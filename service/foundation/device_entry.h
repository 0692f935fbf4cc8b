// Reading the device entries of the registry store: the string rule every entry value is
// read by, and the connection settings of a printer entry, from which the process's shared
// port is made. The service objects read entries only at OpenService and never write them.
// Every function may be called from any thread.
#pragma once

#include "platform/registry/registry.h"

// Connection kinds of a printer entry's Interface value.
constexpr DWORD CONNECTION_SERIAL = 0;  // also a Bluetooth serial link
constexpr DWORD CONNECTION_USB = 1;
constexpr DWORD CONNECTION_LAN = 2;

// The class key of printer entries; a drawer's or MSR's ConnPrinter names a subkey of it.
inline constexpr const OLECHAR* kPrinterClassKey =
    u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter";

// The connection settings of a printer entry. Only the fields of its kind are read; the
// strings go to the port classes unparsed (a missing one is "").
struct DeviceConnection {
    DWORD kind = CONNECTION_SERIAL;  // Interface
    WString portName;                // Port: "COM1", "\\.\COM12" or a device path
    WString baudRate;                // BaudRate
    WString dataBits;                // DataBit
    WString parity;                  // Parity: "None", "Odd", "Even"
    WString stopBits;                // StopBit: "1", "1.5", "2"
    WString usbProductId;            // UsbPID: four hexadecimal digits
    WString usbSerialNumber;         // UsbSN
    WString ipAddress;               // IPAddr: dotted IPv4
    DWORD ipPort = 0;                // IPPort; 0 when missing, which no connect accepts
};

// A REG_SZ value: its byte count is asked first, then the bytes are read and the text ends
// after byte count / 2 characters or at the first NUL, so data without a (complete)
// terminator reads in full. "" when the value is missing, unreadable or of another type.
WString ReadRegString(HKEY key, LPCWSTR name);
// A REG_DWORD value, or fallback when it is missing or not a 4-byte REG_DWORD.
DWORD ReadRegDword(HKEY key, LPCWSTR name, DWORD fallback);

// Interface and then the fields of that kind. OPOS_E_NOSERVICE (connection untouched) for a
// kind other than 0, 1, 2, and for an entry without a readable Interface: the setup utility
// always writes it, so an entry lacking it is treated like one naming an unknown kind.
LONG ReadDeviceConnection(HKEY printerKey, DeviceConnection* connection);

// The connection of the printer entry a drawer or MSR names by its ConnPrinter value:
// OPOS_E_NOEXIST when there is no such entry, else as ReadDeviceConnection.
LONG ReadConnPrinterConnection(WStringView connPrinter, DeviceConnection* connection);

// CapPowerReporting of the printer model of the printer entry connPrinter names ([COMMON] of
// the model file its IniPath names); 0 when there is no such entry, file or key. A drawer and
// a card reader are powered and reached through that printer and report power as it does.
LONG ReadConnPrinterPowerReporting(WStringView connPrinter);
