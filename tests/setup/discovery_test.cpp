// Port discovery against a fake device tree: serial ttys entered in the serial device map,
// and USB printers of this maker with and without a serial number among another maker's.
#include <filesystem>
#include <fstream>

#include <sstream>

#include "platform/comm/comm.h"
#include "setup/cli.h"
#include "setup/model_table.h"
#include "setup/port_discovery.h"
#include "sim/virtual_printer.h"
#include "tests/setup/setup_fixture.h"

namespace qlpos::test {
namespace {

// Builds a small copy of /dev and /sys under a temporary root and points the platform layer at it
// with SetDeviceRoot, so that discovery sees only devices the test has made. Serial ports take two
// steps: FillSerialCommMap enters the ttys in the registry map, and FindSerialPorts or the
// discover command reads that map, so a test creates its ttys before filling it. USB printers are
// looked up by product id and serial number without the map. The device path cases need no tree
// and use no fixture.
class Discovery : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        m_root = m_models.Path() / "root";
        std::filesystem::create_directories(m_root / "dev/usb");
        SetDeviceRoot(m_root);
    }
    void TearDown() override {
        // The root is process-wide state, so it is cleared before the base fixture goes.
        SetDeviceRoot({});
        SetupTest::TearDown();
    }

    // The node in dev alone is enough for adapters and rfcomm. A ttyS counts only with a type file
    // in sysfs, which uart adds.
    void Tty(const std::string& name, bool uart = false) {
        std::ofstream(m_root / "dev" / name);
        if (uart) {
            std::filesystem::create_directories(m_root / "sys/class/tty" / name);
            std::ofstream(m_root / "sys/class/tty" / name / "type") << "4\n";
        }
    }
    // Lays a printer out as sysfs does: minor 2 becomes device 1-3 with interface 1-3:1.0 and the
    // node lp2. An empty serial leaves the file out altogether, as for a device that reports none.
    void UsbPrinter(int minor, const std::string& vendor, const std::string& product,
                    const std::string& serial) {
        const std::string bus = "1-" + std::to_string(minor + 1);
        const auto device = m_root / "sys/bus/usb/devices" / bus;
        std::filesystem::create_directories(device / (bus + ":1.0"));
        std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "idProduct") << product << "\n";
        if (!serial.empty())
            std::ofstream(device / "serial") << serial << "\n";
        const auto entry = m_root / "sys/class/usbmisc" / ("lp" + std::to_string(minor));
        std::filesystem::create_directories(entry);
        // The link leads to the interface, while the id files lie one directory above it, so a
        // reader has to follow the link and then go up.
        std::filesystem::create_directory_symlink(device / (bus + ":1.0"), entry / "device");
        std::ofstream(m_root / "dev/usb" / ("lp" + std::to_string(minor)));
    }

    std::filesystem::path m_root;
};

TEST_F(Discovery, SerialPortsOfEveryKindAreEnteredAndListed) {
    Tty("ttyS0", true);
    Tty("ttyS1");  // no UART behind it
    Tty("ttyUSB0");
    Tty("ttyACM2");
    Tty("rfcomm0");
    ASSERT_EQ(FillSerialCommMap(), ERROR_SUCCESS);
    std::vector<std::string> listed;
    for (const setup::SerialPort& port : setup::FindSerialPorts())
        listed.push_back(WideToUtf8(port.comName) + " " +
                         std::filesystem::path(WideToUtf8(port.path)).filename().string());
    // Only the pairing of names matters, not the order of the list. ttyS1 is given no number, so
    // ttyUSB0 is COM2.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"COM1 ttyS0", "COM2 ttyUSB0", "COM3 ttyACM2",
                                                "COM4 rfcomm0"}));
}

// discover lists the ports that are there, with the USB adapter sysfs names; a port unplugged
// since keeps its COM name in the map but is not offered.
TEST_F(Discovery, DiscoverListsOnlyThePortsThatAreThereWithTheirAdapters) {
    Tty("ttyS0", true);
    Tty("ttyUSB0");
    Tty("ttyACM0");
    const auto adapter = m_root / "sys/devices/pci0000:00/usb1/1-2";
    std::filesystem::create_directories(adapter / "1-2:1.0/ttyUSB0");
    std::ofstream(adapter / "idVendor") << "0403\n";
    std::ofstream(adapter / "manufacturer") << "FTDI\n";
    std::ofstream(adapter / "product") << "FT232R USB UART\n";
    std::filesystem::create_directories(m_root / "sys/class/tty/ttyUSB0");
    // Here the link ends two levels below the adapter's own directory: from ttyUSB0 up to 1-2:1.0
    // and then to 1-2, where the manufacturer and product texts are.
    std::filesystem::create_directory_symlink(adapter / "1-2:1.0/ttyUSB0",
                                              m_root / "sys/class/tty/ttyUSB0/device");
    ASSERT_EQ(FillSerialCommMap(), ERROR_SUCCESS);
    // Removed only after the map was filled, so COM3 is still entered there when discover looks
    // for the node.
    std::filesystem::remove(m_root / "dev/ttyACM0");  // unplugged
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(setup::RunCommandLine({"discover"}, out, err), 0) << err.str();
    const std::string dev = (m_root / "dev").lexically_normal().string();
    EXPECT_EQ(out.str(), "serial\t" + dev + "/ttyS0\tCOM1\t\n" + "serial\t" + dev +
                             "/ttyUSB0\tCOM2\tFTDI FT232R USB UART\n");
}

TEST_F(Discovery, AValueTooLargeOrNotTextIsSkippedAndTheRestListed) {
    CRegKey map;
    // Writes the map by hand. No such node exists in the tree, yet COM9 is returned:
    // FindSerialPorts goes by the map, and leaving out absent ports is up to discover.
    ASSERT_EQ(map.Create(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), ERROR_SUCCESS);
    map.SetStringValue(u"/dev/a-long", WString(200, u'C'));
    map.SetDWORDValue(u"/dev/b-number", 3);
    map.SetStringValue(u"/dev/c-port", u"COM9");
    const auto ports = setup::FindSerialPorts();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].comName, u"COM9");
}

TEST_F(Discovery, TheFirstPrinterOfTheModelOrTheOneWithTheSerialIsFound) {
    UsbPrinter(0, "1234", "7b51", "OTHER1");  // another maker, same product id
    UsbPrinter(1, "3e8b", "7B51", "");        // no serial number: a made-up instance id
    UsbPrinter(2, "3e8b", "7b51", "QL0042");
    // An empty serial number accepts the first printer whose vendor and product match. That is
    // lp1, recognised by the "6&" of its instance id; lp0 is passed over for its vendor.
    const auto any = setup::FindUsbPrinter(u"7B51", u"");
    ASSERT_TRUE(any);
    EXPECT_EQ(any->serialNumber.rfind(u"6&", 0), 0u) << WideToUtf8(any->serialNumber);
    // Ids and serial numbers match without regard to case, but the result keeps the device's
    // spelling, QL0042.
    const auto unit = setup::FindUsbPrinter(u"7b51", u"ql0042");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->serialNumber, u"QL0042");
    EXPECT_FALSE(setup::FindUsbPrinter(u"7B51", u"OTHER1")) << "the vendor id differs";
    EXPECT_FALSE(setup::FindUsbPrinter(u"7B52", u""));
    EXPECT_FALSE(setup::FindUsbPrinter(u"", u"")) << "a model without a product id";
}

// The virtual printer on USB as it comes by default is a QLP-D70 to the setup utility, whose
// model file the installation has: discover lists it and "add-printer QLP-D70 --usb" finds it.
TEST_F(Discovery, TheVirtualPrinterOnUsbIsFoundAsTheModelItDrawsByDefault) {
    sim::CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartUsb(m_root, sim::UsbIdentity{})) << printer.LastError();
    const WString productId = setup::UsbProductIdForModel(u"QLP-D70");
    const auto found = setup::FindUsbPrinter(productId, u"");
    // Stopped before the first assertion on the result, because a failing ASSERT_TRUE leaves the
    // test at once.
    printer.Stop();
    ASSERT_TRUE(found) << "no printer of product id " << WideToUtf8(productId);
    EXPECT_EQ(CompareNoCase(found->vendorId, setup::kUsbVendorId), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(SourceDir() / "models" / "QLP-D70.ini"));
}

TEST(UsbDevicePath, IsSplitByItsFieldsWithinItsBounds) {
    struct Case {
        const char16_t* path;
        bool parsed;
        const char16_t* vendor;
        const char16_t* product;
        const char16_t* serial;
    };
    // The second path has an interface part after the product id, which is skipped, and a serial
    // containing "&", which is kept whole. Letter case is passed through unchanged. The refused
    // paths lack a field, are empty, or have a vendor id of two digits instead of four.
    const Case cases[] = {
        {u"\\\\?\\usb#vid_3e8b&pid_7b51#QL1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", true, u"3e8b",
         u"7b51", u"QL1"},
        {u"\\\\?\\USB#VID_3E8B&PID_7B51&MI_00#7&1#{x}", true, u"3E8B", u"7B51", u"7&1"},
        {u"usb#vid_3e8b&pid_7b51#", false, u"", u"", u""},
        {u"#", false, u"", u"", u""},
        {u"", false, u"", u"", u""},
        {u"usb#vid_3e&pid_7b51#S#{x}", false, u"", u"", u""},
        {u"usb#pid_7b51#S#{x}", false, u"", u"", u""},
    };
    for (const Case& c : cases) {
        const auto identity = setup::ParseUsbDevicePath(c.path);
        ASSERT_EQ(identity.has_value(), c.parsed) << WideToUtf8(c.path);
        if (!identity)
            continue;
        EXPECT_EQ(identity->vendorId, c.vendor);
        EXPECT_EQ(identity->productId, c.product);
        EXPECT_EQ(identity->serialNumber, c.serial);
    }
}

}  // namespace
}  // namespace qlpos::test
