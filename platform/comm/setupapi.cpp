// The USB printer enumeration: the usblp class driver's printers found in sysfs under the
// device root, presented as Windows device interfaces of the USB printing class.
#include "platform/comm/setupapi.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/comm/internal.h"

using namespace qlpos::comm_internal;

namespace {

// Finds USB printers in sysfs and serves them through handle-based calls in the SetupAPI style.
// SetupDiGetClassDevsW stores one enumeration in a DevInfoSet behind a handle;
// SetupDiEnumDeviceInterfaces marks the caller's structure with a member number, and
// SetupDiGetDeviceInterfaceDetailW turns that number into a device path, so the calls must come in
// that order. SetupDiDestroyDeviceInfoList then removes the handle. FindUsbPrinterNode works
// without a set: it enumerates again and maps a device path back to its node.
constexpr WCHAR kInterfaceSuffix[] = u"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

struct UsbPrinter {
    unsigned minor;      // N of lpN
    WString devicePath;  // \\?\usb#vid_...
    std::string node;    // ROOT/dev/usb/lpN
};

// The list is const, so member numbers handed out for a set keep their meaning and threads can
// read it without a lock.
class DevInfoSet : public HandleObject {
  public:
    explicit DevInfoSet(std::vector<UsbPrinter> list) : printers(std::move(list)) {}
    const std::vector<UsbPrinter> printers;
};

// The first line of a sysfs attribute, without its line end; "" when it cannot be read.
std::string ReadAttribute(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // std::getline has already removed the newline; this trims a carriage return and padding
    // spaces, which would otherwise make an id fail the four-character test or a serial number
    // look unusable.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool IsHexId(const std::string& text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Windows gives a device whose serial number would break its device path a made-up id.
bool UsableSerial(const std::string& serial) {
    // Accepts 1 to 126 characters from 0x21 to 0x7E. '#' is excluded because it separates the
    // parts of the device path.
    return !serial.empty() && serial.size() <= 126 &&
           std::all_of(serial.begin(), serial.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte > 0x20 && byte < 0x7F && c != '#' && c != ',' && c != '\\';
           });
}

// A made-up instance id from the interface's place on the bus (FNV-1a of its sysfs name).
std::string MadeUpInstanceId(const std::string& placeOnBus) {
    // The arithmetic is modulo 2^32 by design, so the same name always gives the same id. An empty
    // name leaves the starting value, giving "6&811c9dc5&0".
    std::uint32_t hash = 2166136261u;
    for (const char c : placeOnBus) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The result is always 12 characters, since the hash is padded to 8 digits, so it fits with
    // its terminator.
    char text[24];
    std::snprintf(text, sizeof text, "6&%08x&0", hash);
    return text;
}

// Builds the list anew from the file system on each call. An entry that fails a check is skipped
// without ending the scan, and an unreadable usbmisc directory gives an empty list.
std::vector<UsbPrinter> EnumerateUsbPrinters() {
    const std::filesystem::path root = GetDeviceRoot();
    std::vector<UsbPrinter> printers;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(root / "sys/class/usbmisc", error)) {
        const std::string name = entry.path().filename().string();
        // Allows "lp" plus one to four digits, lp0 to lp9999, so the std::stoul further down
        // cannot throw.
        if (name.size() < 3 || name.size() > 6 || name.compare(0, 2, "lp") != 0 ||
            !std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code linkError;
        // The link must be resolved before taking the parent: parent_path works on the text of the
        // path, and the unresolved one would lead back to the lpN directory rather than to the USB
        // device.
        const auto interfaceDir = std::filesystem::canonical(entry.path() / "device", linkError);
        if (linkError)
            continue;
        // The ids belong to the USB device, the interface's parent.
        std::filesystem::path deviceDir = interfaceDir.parent_path();
        // Falls back to the linked directory itself when its parent holds no idVendor; the id
        // checks below then decide whether the entry counts.
        if (!std::filesystem::exists(deviceDir / "idVendor", linkError))
            deviceDir = interfaceDir;
        const std::string vendor = ReadAttribute(deviceDir / "idVendor");
        const std::string product = ReadAttribute(deviceDir / "idProduct");
        if (!IsHexId(vendor) || !IsHexId(product))
            continue;
        const std::filesystem::path node = root / "dev/usb" / name;
        if (!std::filesystem::exists(node, linkError))
            continue;
        const std::string serial = ReadAttribute(deviceDir / "serial");
        // The hash input is the interface directory's own name, such as "1-2:1.0", not its full
        // path.
        const std::string instance =
            UsableSerial(serial) ? serial : MadeUpInstanceId(interfaceDir.filename().string());
        const WString path = u"\\\\?\\usb#vid_" + Utf8ToWide(vendor) + u"&pid_" +
                             Utf8ToWide(product) + u"#" + Utf8ToWide(instance) + kInterfaceSuffix;
        printers.push_back({static_cast<unsigned>(std::stoul(name.substr(2))), path,
                            node.lexically_normal().string()});
    }
    // Directory order is unspecified; sorting by number makes member indexes predictable, with lp2
    // before lp10.
    std::sort(printers.begin(), printers.end(),
              [](const UsbPrinter& a, const UsbPrinter& b) { return a.minor < b.minor; });
    return printers;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Sets the error itself on failure, so callers just return FALSE. The returned shared pointer
// keeps the set alive for the rest of the call, even if another thread destroys the handle
// meanwhile.
std::shared_ptr<DevInfoSet> LookUpSet(HDEVINFO set) {
    auto found = LookUp<DevInfoSet>(HandleId(set));
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

}  // namespace

namespace qlpos::comm_internal {

std::string FindUsbPrinterNode(WStringView devicePath) {
    for (const UsbPrinter& printer : EnumerateUsbPrinters()) {
        // Should two printers have equal paths, the one with the lowest number wins.
        if (EqualsNoCase(printer.devicePath, devicePath))
            return printer.node;
    }
    return {};
}

}  // namespace qlpos::comm_internal

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, HWND__*, DWORD flags) {
    if (classGuid == nullptr || (flags & DIGCF_DEVICEINTERFACE) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<UsbPrinter> printers;
    // Another class still gets a valid handle, to an empty set; the caller sees
    // ERROR_NO_MORE_ITEMS on the first enumeration and has to destroy the set as usual.
    if (*classGuid == GUID_DEVINTERFACE_USBPRINT)
        printers = EnumerateUsbPrinters();
    return reinterpret_cast<HDEVINFO>(
        InsertHandle(std::make_shared<DevInfoSet>(std::move(printers))));
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA*, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, SP_DEVICE_INTERFACE_DATA* interfaceData) {
    const auto found = LookUpSet(set);
    if (!found)
        return FALSE;
    if (interfaceClassGuid == nullptr || interfaceData == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // With two printers, indexes 0 and 1 succeed and index 2 ends the caller's loop. A different
    // class ends it at once.
    if (*interfaceClassGuid != GUID_DEVINTERFACE_USBPRINT || memberIndex >= found->printers.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    interfaceData->InterfaceClassGuid = GUID_DEVINTERFACE_USBPRINT;
    interfaceData->Flags = SPINT_ACTIVE;
    // Which member this is, for the detail query; 0 stays "none".
    interfaceData->Reserved = std::uintptr_t{memberIndex} + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA* interfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfo) {
    const auto found = LookUpSet(set);
    if (!found)
        return FALSE;
    if (interfaceData == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    const std::uintptr_t member = interfaceData->Reserved;
    // Reserved holds index + 1, so 1 up to the list size is valid; 0 means the structure was not
    // filled by the enumeration.
    if (member == 0 || member > found->printers.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const WString& path = found->printers[member - 1].devicePath;
    // Counts from the offset of DevicePath, not from the structure's size, which includes padding.
    // A 68-character path needs 4 + 69 * 2 = 142 bytes, terminator included.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                           (path.size() + 1) * sizeof(WCHAR));
    // Written before the buffer checks, so that a size-first call learns the size although it
    // returns FALSE.
    if (requiredSize != nullptr)
        *requiredSize = needed;
    if (detail == nullptr)
        return Fail(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (detailSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Checked and filled before the path is copied, so a wrong cbSize here leaves the caller's
    // path buffer untouched.
    if (deviceInfo != nullptr) {
        if (deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA))
            return Fail(ERROR_INVALID_USER_BUFFER);
        deviceInfo->ClassGuid = GUID_DEVINTERFACE_USBPRINT;
        deviceInfo->DevInst = static_cast<DWORD>(member);
        deviceInfo->Reserved = member;
    }
    // The path runs on past the declared one-character array, into the caller's buffer.
    auto* out =
        reinterpret_cast<BYTE*>(detail) + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    // The typed lookup comes first, so RemoveHandle is reached only for a handle that resolves to
    // a device set. Destroying the same set twice fails with ERROR_INVALID_HANDLE.
    if (!LookUpSet(set) || !RemoveHandle(HandleId(set)))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
