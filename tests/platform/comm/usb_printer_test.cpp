// USB printers in a fake sysfs tree: which printers are listed and under which device paths,
// the size-first detail query, and the opened node: reads that wait, cancellation, unplugging.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "platform/comm/setupapi.h"
#include "tests/platform/comm/comm_peers.h"
#include "tests/support/fixtures.h"

namespace {

using namespace std::chrono_literals;
using qlpos::test::Bytes;
using qlpos::test::FakeUsbTree;
using qlpos::test::PtyPeer;
using Clock = std::chrono::steady_clock;

using qlpos::test::kPromptly;
// The tests build a fake device tree in a temporary directory, point the platform at it, and then
// list and open printers with the calls a Windows program makes. A pseudo-terminal stands behind
// each device node, so the test plays the printer from its far end. The fixture sets the device
// root before a test and clears it afterwards, and its listing helper walks the whole SetupAPI
// sequence. The paths it returns have the form that CreateFileW takes in the later tests. Error
// codes are read straight after the call that failed, before another call can replace them.
constexpr char16_t kSuffix[] = u"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// True when path is prefix, then an instance id "6&" + 8 hexadecimal digits + "&0", then the
// interface class.
bool IsMadeUpPath(const std::u16string& path, const std::u16string& prefix) {
    const std::u16string tail = u"&0" + std::u16string(kSuffix);
    // The length is compared first, because compare and substr throw when their start lies past
    // the end of a shorter path. The 10 is 2 characters for "6&" plus 8 digits; the tail adds 41
    // more.
    if (path.size() != prefix.size() + 10 + tail.size() ||
        path.compare(0, prefix.size(), prefix) != 0 || path.compare(prefix.size(), 2, u"6&") != 0 ||
        path.substr(prefix.size() + 10) != tail)
        return false;
    const std::u16string hex = path.substr(prefix.size() + 2, 8);
    // Upper-case digits do not pass, so an id spelled with A to F fails the check.
    return std::all_of(hex.begin(), hex.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// Points the platform at a fake device tree for the test's lifetime.
class UsbPrinterTest : public ::testing::Test {
  protected:
    UsbPrinterTest() : tree(dir.Path()) { SetDeviceRoot(dir.Path()); }
    // The destructor body runs before the members are destroyed, so the platform lets go of the
    // directory before it is removed.
    ~UsbPrinterTest() override { SetDeviceRoot({}); }

    // The device paths listed now, in order, through the Win32 sequence of calls.
    std::vector<std::u16string> ListDevicePaths() {
        std::vector<std::u16string> paths;
        HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        // EXPECT and not ASSERT: the fatal macros return without a value, which a function
        // returning a vector cannot do.
        EXPECT_NE(set, INVALID_HANDLE_VALUE);
        // The loop has no bound of its own. It ends when the enumeration fails, and the error code
        // then tells the end of the list from a real failure.
        for (DWORD i = 0;; ++i) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, i, &data)) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
                break;
            }
            EXPECT_EQ(data.Flags, SPINT_ACTIVE);
            DWORD size = 0;
            // The first query is meant to fail: with no buffer it delivers the number of bytes the
            // second query needs.
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            // Eight-byte elements give the structure its alignment, and the byte count is rounded
            // up to whole elements: 140 bytes become 18 elements, or 144 bytes.
            std::vector<std::uint64_t> storage((size + 7) / 8);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
            // This is the size of the fixed structure, not of the buffer, whose length goes in as
            // a separate argument.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            EXPECT_TRUE(
                SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr));
            // The path is copied here, since the buffer it lies in ends with this pass of the
            // loop.
            paths.emplace_back(detail->DevicePath);
        }
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
        return paths;
    }

    // Declared before the tree: members are built in this order and destroyed in reverse, so the
    // directory exists for as long as the tree does.
    qlpos::test::TempDir dir;
    FakeUsbTree tree;
};

TEST_F(UsbPrinterTest, PresentPrintersAreListedInOrderWithTheirIdsAsSysfsSpellsThem) {
    PtyPeer a, b;
    ASSERT_TRUE(a.Ok() && b.Ok());
    // Added as 3, 0, 1 and expected as 0, 1, 3. Sorting by path would put 04b8 first, so neither
    // the order of adding nor that of the text passes.
    tree.AddPrinter(3, "3e8b", "0202", "SN-300", b.SlavePath());
    tree.AddPrinter(0, "3e8b", "0a1f", "A0001", a.SlavePath());
    tree.AddPrinter(1, "04b8", "0e15", "X9", a.SlavePath());
    tree.AddPrinter(2, "", "0202", "NOVENDOR", a.SlavePath());  // ids unreadable: not present
    tree.AddPrinter(4, "3e8b", "0202", "NONODE", "");           // no device node: not present
    EXPECT_EQ(ListDevicePaths(),
              (std::vector<std::u16string>{
                  u"\\\\?\\usb#vid_3e8b&pid_0a1f#A0001" + std::u16string(kSuffix),
                  u"\\\\?\\usb#vid_04b8&pid_0e15#X9" + std::u16string(kSuffix),
                  u"\\\\?\\usb#vid_3e8b&pid_0202#SN-300" + std::u16string(kSuffix),
              }));
}

TEST_F(UsbPrinterTest, PrintersWithoutAUsableSerialGetAStableMadeUpInstanceId) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    // Four ways to have no usable serial: none at all, an empty one, one holding the # that
    // separates the parts of a path, and one holding a space.
    tree.AddPrinter(0, "3e8b", "0202", std::nullopt, peer.SlavePath());
    tree.AddPrinter(1, "3e8b", "0202", "", peer.SlavePath());
    tree.AddPrinter(2, "3e8b", "0202", "BAD#SERIAL", peer.SlavePath());
    tree.AddPrinter(3, "3e8b", "0202", "WITH SPACE", peer.SlavePath());
    const auto first = ListDevicePaths();
    // Fatal, because the elements are indexed below.
    ASSERT_EQ(first.size(), 4u);
    for (const auto& path : first) {
        SCOPED_TRACE(WideToUtf8(path));
        EXPECT_TRUE(IsMadeUpPath(path, u"\\\\?\\usb#vid_3e8b&pid_0202#"));
    }
    // Each printer's id comes from its own place on the bus, and stays.
    EXPECT_NE(first[0], first[1]);
    // A second listing builds its set anew, so equal results show that the ids are derived again
    // and not drawn at random.
    EXPECT_EQ(ListDevicePaths(), first);
}

TEST_F(UsbPrinterTest, NoPrintersGiveAnEmptySetAndOtherClassesAreEmpty) {
    EXPECT_TRUE(ListDevicePaths().empty());  // not even sys/class/usbmisc exists
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    tree.AddPrinter(0, "3e8b", "0202", "S1", peer.SlavePath());
    const GUID other = {
        0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    // One printer is present by now, so an empty result comes from the class asked for. The set
    // itself is still valid; its emptiness shows at index 0.
    HDEVINFO set = SetupDiGetClassDevsW(&other, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &other, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(UsbPrinterTest, DetailQueryFollowsTheSizeFirstProtocolAndChecksItsBuffers) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    tree.AddPrinter(0, "3e8b", "0202", "S1", peer.SlavePath());
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    // A structure size that cannot be right is refused before an item is delivered; the same call
    // succeeds once the size is corrected.
    data.cbSize = 3;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &data));

    const std::u16string path = u"\\\\?\\usb#vid_3e8b&pid_0202#S1" + std::u16string(kSuffix);
    // Four bytes for the size field, then the path and its terminator at two bytes a character.
    // Here the path has 67 characters, so 4 + 68 * 2 = 140.
    const DWORD needed = static_cast<DWORD>(4 + (path.size() + 1) * 2);
    DWORD size = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, needed);

    // One element per byte needed, so far more room than required. The short buffer below is short
    // by its stated length alone, and nothing can be written out of bounds.
    std::vector<std::uint64_t> storage(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // The length passed is right, so the refusal can come from this field alone.
    detail->cbSize = 6;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // One byte too few, 139 for 140, pins the exact limit; the next call passes with the full
    // length.
    EXPECT_FALSE(
        SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    EXPECT_EQ(std::u16string(detail->DevicePath), path);

    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // The first call ended the set, so the same handle is now invalid and must not be accepted
    // twice.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Without DIGCF_DEVICEINTERFACE the request is refused outright, not answered with an empty
    // set.
    EXPECT_EQ(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_PRESENT),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

CHandle OpenPrinter(const std::u16string& path) {
    // The returned CHandle owns the file and tests false when the open failed. The share flags let
    // a second open succeed while the first is held.
    return CHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
}

TEST_F(UsbPrinterTest, DevicePathOpensItsNodeInAnyCaseAndSharesIt) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    tree.AddPrinter(0, "3e8b", "0202", "S1", peer.SlavePath());
    // The prefix, the ids and the interface class are all in upper case here, while the listing
    // spells them in lower case.
    CHandle first =
        OpenPrinter(u"\\\\?\\USB#VID_3E8B&PID_0202#S1#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}");
    ASSERT_TRUE(first) << GetLastError();
    CHandle second = OpenPrinter(u"\\\\?\\usb#vid_3e8b&pid_0202#S1" + std::u16string(kSuffix));
    ASSERT_TRUE(second) << GetLastError();
    const BYTE request[] = {0x1B, 0x76};
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(first.Get(), request, 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    // The bytes arriving at the far end prove that the path led to this printer's node.
    EXPECT_EQ(peer.Receive(2), (Bytes{0x1B, 0x76}));

    // The temporary handle is gone before the error is read, so destroying an empty one must leave
    // the error code alone.
    EXPECT_FALSE(OpenPrinter(u"\\\\?\\usb#vid_3e8b&pid_0202#S2" + std::u16string(kSuffix)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The path that opened a moment ago is now unknown although two handles are still open: each
    // open looks the printer up afresh.
    tree.RemovePrinter(0);
    EXPECT_FALSE(OpenPrinter(u"\\\\?\\usb#vid_3e8b&pid_0202#S1" + std::u16string(kSuffix)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(UsbPrinterTest, ReadWaitsForThePrinterAndCancelEndsIt) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    tree.AddPrinter(0, "3e8b", "0202", "S1", peer.SlavePath());
    CHandle printer = OpenPrinter(u"\\\\?\\usb#vid_3e8b&pid_0202#S1" + std::u16string(kSuffix));
    ASSERT_TRUE(printer);
    // Result and error are returned together, because the last error belongs to the thread that
    // made the call and the test's own thread could not read it.
    const auto read = [&] {
        BYTE buffer[1024];
        DWORD got = 0;
        const BOOL ok = ReadFile(printer.Get(), buffer, sizeof buffer, &got, nullptr);
        return std::make_pair(ok ? 0u : GetLastError(), Bytes(buffer, buffer + got));
    };

    auto reader = std::async(std::launch::async, read);
    // Still running after 30 ms: with no data the read waits and does not return an empty success.
    EXPECT_EQ(reader.wait_for(30ms), std::future_status::timeout);
    // Two bytes end a read that has room for 1024, so it returns what has arrived without filling
    // its buffer.
    ASSERT_TRUE(peer.Send({0x30, 0x31}));
    EXPECT_EQ(reader.get(), std::make_pair(0u, Bytes{0x30, 0x31}));

    reader = std::async(std::launch::async, read);
    Clock::time_point cancelled{};
    while (reader.wait_for(5ms) != std::future_status::ready) {
        // Holds the time of the latest cancel, so the delay checked below is not charged for
        // attempts made before the read had begun.
        cancelled = Clock::now();
        CancelIoEx(printer.Get(), nullptr);  // retried until the read is in flight
    }
    EXPECT_LT(Clock::now() - cancelled, kPromptly);
    EXPECT_EQ(reader.get().first, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST_F(UsbPrinterTest, UnpluggedPrinterFailsEveryReadAndWriteAtOnce) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    tree.AddPrinter(0, "3e8b", "0202", "S1", peer.SlavePath());
    CHandle printer = OpenPrinter(u"\\\\?\\usb#vid_3e8b&pid_0202#S1" + std::u16string(kSuffix));
    ASSERT_TRUE(printer);
    // With the peer's slave side closed, closing the master hangs up the terminal that the printer
    // handle still has open.
    peer.CloseSlave();
    peer.CloseMaster();
    BYTE buffer[16];
    DWORD got = 0;
    // Repeated to show that the failure lasts and does not turn into an end of file or a wait
    // after it was reported once.
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        EXPECT_FALSE(ReadFile(printer.Get(), buffer, sizeof buffer, &got, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
        EXPECT_EQ(got, 0u);
        EXPECT_FALSE(WriteFile(printer.Get(), buffer, 2, &got, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
        EXPECT_LT(Clock::now() - start, kPromptly);
    }
}

}  // namespace
