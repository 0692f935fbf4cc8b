#include "setup/port_discovery.h"

#include <filesystem>

#include "platform/comm/comm.h"
#include "platform/comm/setupapi.h"
#include "platform/registry/registry.h"
#include "platform/ui/control_state.h"
#include "setup/registry_io.h"

namespace setup {

std::vector<SerialPort> FindSerialPorts() {
    std::vector<SerialPort> ports;
    CRegKey map;
    if (map.Open(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_READ) != ERROR_SUCCESS)
        return ports;
    // A value too large for the buffers is skipped; any other failure (no more items, the
    // key deleted meanwhile) ends the loop.
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        DWORD nameLength = 256;
        BYTE data[256];
        DWORD dataSize = sizeof data - 2;
        DWORD type = 0;
        const LONG result =
            RegEnumValueW(map.Get(), index, name, &nameLength, nullptr, &type, data, &dataSize);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        WString comName(dataSize / 2, u'\0');
        for (size_t i = 0; i < comName.size(); ++i)
            comName[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        comName.resize(std::min(comName.size(), comName.find(u'\0')));
        SerialPort port;
        port.path = WString(name, nameLength);
        port.comName = comName;
        const std::string path = WideToUtf8(port.path);
        std::error_code error;
        port.present = std::filesystem::exists(path, error);
        const SerialPortAdapter adapter = DescribeSerialPort(path);
        port.manufacturer = Utf8ToWide(adapter.manufacturer);
        port.product = Utf8ToWide(adapter.product);
        ports.push_back(std::move(port));
    }
    return ports;
}

WString SerialPortLabel(const SerialPort& port) {
    WString label = port.comName + u" (" + port.path;
    const WString adapter = port.manufacturer.empty() ? port.product
                            : port.product.empty()    ? port.manufacturer
                                                      : port.manufacturer + u" " + port.product;
    if (!adapter.empty())
        label += u", " + adapter;
    return label + u")";
}

namespace {

// The 4 characters after field (e.g. "vid_") within part, or "" when part lacks them.
WString Field(WStringView part, WStringView field) {
    // The sum on the left avoids the unsigned wrap a subtraction would give when part is shorter
    // than field. The first match decides: "vid_" in "vid_3E8B&pid_0001" leaves "3E8B&pid_0001",
    // cut at "&" to "3E8B".
    for (size_t at = 0; at + field.size() <= part.size(); ++at) {
        if (CompareNoCase(part.substr(at, field.size()), field) == 0) {
            const WStringView rest = part.substr(at + field.size());
            const size_t end = rest.find(u'&');
            const WStringView id = rest.substr(0, end);
            return id.size() == 4 ? WString(id) : WString();
        }
    }
    return {};
}

}  // namespace

std::optional<UsbIdentity> ParseUsbDevicePath(WStringView path) {
    const size_t first = path.find(u'#');
    if (first == WStringView::npos)
        return std::nullopt;
    const size_t second = path.find(u'#', first + 1);
    if (second == WStringView::npos)
        return std::nullopt;
    const size_t third = path.find(u'#', second + 1);
    if (third == WStringView::npos)
        return std::nullopt;
    const WStringView ids = path.substr(first + 1, second - first - 1);
    UsbIdentity identity;
    identity.vendorId = Field(ids, u"vid_");
    identity.productId = Field(ids, u"pid_");
    if (identity.vendorId.empty() || identity.productId.empty())
        return std::nullopt;
    identity.serialNumber = WString(path.substr(second + 1, third - second - 1));
    identity.devicePath = WString(path);
    return identity;
}

std::vector<UsbIdentity> FindUsbPrinters() {
    std::vector<UsbIdentity> printers;
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return printers;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, index,
                                         &interfaceData))
            break;
        // The first call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
        // leaving the size in required. Failures here leave by break, not return, so that the
        // device set is still destroyed.
        DWORD required = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required,
                                              nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            break;
        // 64-bit elements give the structure its alignment; the byte count is rounded up, so 90
        // bytes take 12 elements.
        std::vector<std::uint64_t> buffer((required + 7) / 8);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // SetupAPI wants the size of the fixed structure here, not that of the buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, required, nullptr,
                                              nullptr))
            break;
        // The path fills the buffer past the declared array, up to its terminator.
        const auto* chars = reinterpret_cast<const char16_t*>(detail->DevicePath);
        const size_t room =
            (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / 2;
        WStringView path(chars, room);
        path = path.substr(0, path.find(u'\0'));
        // path only points into buffer, which dies with this pass; the identity holds copies.
        if (auto identity = ParseUsbDevicePath(path))
            printers.push_back(std::move(*identity));
    }
    SetupDiDestroyDeviceInfoList(set);
    return printers;
}

std::optional<UsbIdentity> FindUsbPrinter(WStringView productId, WStringView serialNumber) {
    if (productId.empty())
        return std::nullopt;
    // The returned vector lives until the loop ends and nobody else uses it, so the match can be
    // moved out.
    for (UsbIdentity& printer : FindUsbPrinters()) {
        if (CompareNoCase(printer.vendorId, kUsbVendorId) != 0 ||
            CompareNoCase(printer.productId, productId) != 0)
            continue;
        if (!serialNumber.empty() && CompareNoCase(printer.serialNumber, serialNumber) != 0)
            continue;
        return std::move(printer);
    }
    return std::nullopt;
}

}  // namespace setup
