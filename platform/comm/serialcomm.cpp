// COM names: their resolution through HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, the filling of that
// key from the serial ports present, and the device root they are looked for under.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>
#include <tuple>

#include "platform/comm/internal.h"
#include "platform/registry/registry.h"
#include "platform/sync/mutex.h"

namespace {

// Maps COM names to device paths through a registry key whose value names are the paths and whose
// data are the COM names. FillSerialCommMap scans the device root for ports and adds those not yet
// listed, leaving existing entries alone; FindSerialCommPath then searches the key by COM name.
// DescribeSerialPort works apart from the registry and reads a USB port's maker and product from
// sysfs. The scan and the description both start from GetDeviceRoot, whose override is shared
// under g_rootLock.
constexpr WCHAR kSerialCommKey[] = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";

CMutex g_rootLock;
std::filesystem::path g_root GUARDED_BY(g_rootLock);  // empty: the default

// A REG_SZ's text: byte count / 2 characters, ended early by a terminator.
WString StringData(const std::vector<BYTE>& data) {
    // An odd last byte is dropped by the division. The low byte comes first: 0x43 0x00 gives 'C'.
    WString text(data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    const auto end = text.find(u'\0');
    if (end != WString::npos)
        text.resize(end);
    return text;
}

// The number of a "COMn" name, or 0.
unsigned ComNumber(WStringView name) {
    if (name.size() < 4 || !qlpos::comm_internal::EqualsNoCase(name.substr(0, 3), u"COM"))
        return 0;
    unsigned value = 0;
    for (const WCHAR c : name.substr(3)) {
        // Checking the value before the multiplication keeps it far from overflow. "COM12" gives 1
        // and then 12; a sign, a space or a letter after the prefix gives 0.
        if (c < u'0' || c > u'9' || value > 100000)
            return 0;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    return value;
}

// A UART node exists for every possible port; the kernel knows whether a chip answers.
bool UartPresent(const std::filesystem::path& root, const std::string& name) {
    std::ifstream type(root / "sys/class/tty" / name / "type");
    int kind = 0;
    // A missing or unreadable type file fails the extraction and counts as no chip.
    return type >> kind && kind != 0;
}

struct Candidate {
    int kindOrder;
    unsigned number;
    std::string path;
    // Orders by kind and then by number, not by text, so ttyS2 comes before ttyS10 and both before
    // ttyUSB0. New COM numbers are handed out in this order.
    bool operator<(const Candidate& other) const {
        return std::tie(kindOrder, number) < std::tie(other.kindOrder, other.number);
    }
};

std::vector<Candidate> PresentPorts(const std::filesystem::path& root) {
    static const char* const kKinds[] = {"ttyS", "ttyUSB", "ttyACM", "rfcomm"};
    std::vector<Candidate> ports;
    std::error_code error;
    // With the error code given, a missing dev directory yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(root / "dev", error)) {
        const std::string name = entry.path().filename().string();
        for (int kind = 0; kind < 4; ++kind) {
            const std::string prefix = kKinds[kind];
            // Requires one to six characters after the prefix. Together with the digit check
            // below, this means std::stoul can neither throw nor overflow.
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
                name.size() > prefix.size() + 6)
                continue;
            const std::string digits = name.substr(prefix.size());
            if (!std::all_of(digits.begin(), digits.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            if (kind == 0 && !UartPresent(root, name))
                continue;
            // The normal form gives each port one spelling, which FillSerialCommMap compares with
            // the value names in the key.
            ports.push_back({kind, static_cast<unsigned>(std::stoul(digits)),
                             (root / "dev" / name).lexically_normal().string()});
        }
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

}  // namespace

std::filesystem::path GetDeviceRoot() {
    {
        CLock lock(g_rootLock);
        // A root set by SetDeviceRoot wins over the environment variable, and that over "/". An
        // empty variable counts as unset.
        if (!g_root.empty())
            return g_root;
    }
    const char* fromEnvironment = std::getenv("QLPOS_DEVICE_ROOT");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return fromEnvironment;
    return "/";
}

// An empty path removes the override, and GetDeviceRoot goes back to the environment or "/".
void SetDeviceRoot(const std::filesystem::path& root) {
    CLock lock(g_rootLock);
    g_root = root;
}

namespace qlpos::comm_internal {

std::string FindSerialCommPath(WStringView comName) {
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSerialCommKey, KEY_READ) != ERROR_SUCCESS)
        return {};
    for (const WString& name : key.ValueNames()) {
        DWORD type = 0;
        std::vector<BYTE> data;
        // A value that cannot be read or is not a string is skipped and does not end the search.
        if (key.QueryValue(name.c_str(), &type, &data) != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The data is compared and the value's name returned, because the key maps path to COM
        // name. The first match wins, and an empty string means none was found.
        if (EqualsNoCase(StringData(data), comName))
            return WideToUtf8(name);
    }
    return {};
}

}  // namespace qlpos::comm_internal

LONG FillSerialCommMap() {
    const std::vector<Candidate> ports = PresentPorts(GetDeviceRoot());
    CRegKey key;
    LONG result = key.Create(HKEY_LOCAL_MACHINE, kSerialCommKey);
    if (result != ERROR_SUCCESS)
        return result;
    std::vector<WString> listed;
    std::set<unsigned> used;
    // Every listed value counts, even one whose port is absent now, so an unplugged port keeps its
    // COM number. Data that is no COM name adds 0, which does no harm because numbering starts at
    // 1.
    for (const WString& name : key.ValueNames()) {
        listed.push_back(name);
        DWORD type = 0;
        std::vector<BYTE> data;
        if (key.QueryValue(name.c_str(), &type, &data) == ERROR_SUCCESS && type == REG_SZ)
            used.insert(ComNumber(StringData(data)));
    }
    unsigned next = 1;
    for (const Candidate& port : ports) {
        const WString path = Utf8ToWide(port.path);
        const bool known = std::any_of(listed.begin(), listed.end(), [&](const WString& name) {
            return qlpos::comm_internal::EqualsNoCase(name, path);
        });
        if (known)
            continue;
        // Takes the lowest free number: with COM1 and COM3 in use, two new ports become COM2 and
        // COM4.
        while (used.count(next) != 0)
            ++next;
        used.insert(next);
        result = key.SetStringValue(path.c_str(), u"COM" + Utf8ToWide(std::to_string(next)));
        // Stops at the first failed write; entries written before it remain, and a later call
        // finds them listed and skips them.
        if (result != ERROR_SUCCESS)
            return result;
    }
    return ERROR_SUCCESS;
}

namespace {

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // A missing file leaves the line empty, so the adapter's field is empty too.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

}  // namespace

SerialPortAdapter DescribeSerialPort(const std::string& devicePath) {
    SerialPortAdapter adapter;
    const std::filesystem::path root = GetDeviceRoot();
    const std::filesystem::path path = std::filesystem::path(devicePath).lexically_normal();
    // Only a node directly in the root's dev directory is described; another path gets an empty
    // adapter. Normalising first resolves any ".." before the comparison.
    if (path.parent_path() != (root / "dev").lexically_normal())
        return adapter;
    std::error_code error;
    // The tty's device is the USB interface (ttyUSB, ttyACM) or a port below it; the USB
    // device that holds the maker's and product's names is a level or two up.
    std::filesystem::path device =
        std::filesystem::canonical(root / "sys/class/tty" / path.filename() / "device", error);
    // Looks at the resolved directory and up to three parents. For a ttyUSB port below its
    // interface, level 0 is the port, level 1 the interface and level 2 the USB device with
    // idVendor. A failed canonical, as for a port without a device link, skips the loop and leaves
    // the names empty.
    for (int level = 0; !error && level < 4 && !device.empty(); ++level) {
        if (std::filesystem::exists(device / "idVendor", error)) {
            adapter.manufacturer = FirstLine(device / "manufacturer");
            adapter.product = FirstLine(device / "product");
            break;
        }
        device = device.parent_path();
    }
    return adapter;
}
