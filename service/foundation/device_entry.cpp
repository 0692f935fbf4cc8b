#include "service/foundation/device_entry.h"

#include <algorithm>
#include <vector>

#include "platform/opos/opos.h"
#include "platform/profile/profile.h"

WString ReadRegString(HKEY key, LPCWSTR name) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return WString();
    }
    std::vector<BYTE> bytes(size);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return WString();  // changed or removed between the two reads
    }
    // size now holds the second read's count, so a value that shrank in between gets its new
    // length. An odd last byte is dropped: 7 bytes give 3 characters.
    WString text(size / 2, u'\0');
    std::copy_n(bytes.data(), text.size() * 2, reinterpret_cast<BYTE*>(text.data()));
    // Without a NUL, find returns npos, the largest size, and min keeps the full length.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return text;
}

DWORD ReadRegDword(HKEY key, LPCWSTR name, DWORD fallback) {
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A longer value fails for lack of room, but a shorter one succeeds, hence the check of size.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return fallback;
    }
    return value;
}

LONG ReadDeviceConnection(HKEY printerKey, DeviceConnection* connection) {
    // Matches no case below, so a missing Interface ends in default.
    constexpr DWORD kMissing = 0xFFFFFFFFu;
    // Replaces the caller's struct as a whole on success, which resets fields of other kinds to
    // their defaults.
    DeviceConnection read;
    read.kind = ReadRegDword(printerKey, u"Interface", kMissing);
    switch (read.kind) {
        case CONNECTION_SERIAL:
            read.portName = ReadRegString(printerKey, u"Port");
            read.baudRate = ReadRegString(printerKey, u"BaudRate");
            read.dataBits = ReadRegString(printerKey, u"DataBit");
            read.parity = ReadRegString(printerKey, u"Parity");
            read.stopBits = ReadRegString(printerKey, u"StopBit");
            break;
        case CONNECTION_USB:
            read.usbProductId = ReadRegString(printerKey, u"UsbPID");
            read.usbSerialNumber = ReadRegString(printerKey, u"UsbSN");
            break;
        case CONNECTION_LAN:
            read.ipAddress = ReadRegString(printerKey, u"IPAddr");
            read.ipPort = ReadRegDword(printerKey, u"IPPort", 0);
            break;
        default:
            return OPOS_E_NOSERVICE;
    }
    *connection = std::move(read);
    return OPOS_SUCCESS;
}

namespace {

// Opens the printer entry connPrinter names for reading; FALSE when there is none.
bool OpenConnPrinter(WStringView connPrinter, CRegKey* printer) {
    if (connPrinter.empty())
        return false;  // would open the class key itself
    WString path = kPrinterClassKey;
    path += u'\\';
    path.append(connPrinter);
    return printer->Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

}  // namespace

LONG ReadConnPrinterConnection(WStringView connPrinter, DeviceConnection* connection) {
    CRegKey printer;
    if (!OpenConnPrinter(connPrinter, &printer))
        return OPOS_E_NOEXIST;
    return ReadDeviceConnection(printer.Get(), connection);
}

LONG ReadConnPrinterPowerReporting(WStringView connPrinter) {
    CRegKey printer;
    if (!OpenConnPrinter(connPrinter, &printer))
        return OPOS_PR_NONE;
    const WString model = ReadRegString(printer.Get(), u"IniPath");
    return static_cast<LONG>(
        GetPrivateProfileIntW(u"COMMON", u"CapPowerReporting", OPOS_PR_NONE, model.c_str()));
}
