// The printer wizard: page 1's checks and the Bluetooth box, page 2's groups by interface, the
// USB search on every activation, the IP port prompt, and the character set through Options.
#include <functional>

#include "platform/comm/comm.h"
#include "platform/ui/property_sheet.h"
#include "setup/dialogs.h"
#include "tests/setup/setup_fixture.h"

namespace qlpos::test {
namespace {

// Drives the printer setup wizard through scripted dialogs and checks what ends up in the registry
// and the model files. A test passes RunNew a script for the sheet; the script runs inside the
// owner's DoModal, and the test reads the stored entry, the messages and the save result
// afterwards. Device lookups are pointed at a made-up tree under the model folder, so that tree
// must exist before the wizard page that reads it is activated. The messages add up over a whole
// test, so tests that run the wizard in a loop look only at the last one.
class PrinterWizard : public SetupTest {
  protected:
    // Runs the wizard of a new printer of model; script drives the sheet.
    setup::SaveResult RunNew(const WString& model, DialogScript script) {
        // The sheet's script is registered before the owner's although the owner opens first, so
        // scripts are matched by dialog id and not by the order of these calls.
        m_user.Expect(IDD_SETUP_SHEET, std::move(script));
        // Capturing by reference is sound because the script runs within DoModal below, while
        // model is still alive. The result leaves through m_result, since a script returns
        // nothing.
        m_user.Expect(IDD_QUORELPOSSETUP_DIALOG, [&](CDialogDriver& user) {
            m_result = setup::RunPrinterSetup(user.Dialog(), model, u"", true);
            // Without this the owner would stay open after the wizard and DoModal would not
            // return.
            user.Close();
        });
        setup::CQuorelPOSSetupDlg owner;
        owner.DoModal();
        return m_result;
    }

    // A fake device tree with one USB printer of this maker (QLP-D70, 7B51) bound to usblp.
    void PlugUsbPrinter(const std::string& serial) {
        const auto root = m_models.Path() / "devices";
        const auto device = root / "sys/bus/usb/devices/1-1";
        // Creates the parent directories too, which the streams below rely on: an ofstream does
        // not create directories.
        std::filesystem::create_directories(device / "1-1:1.0");
        std::ofstream(device / "idVendor") << "3e8b\n";
        std::ofstream(device / "idProduct") << "7b51\n";
        std::ofstream(device / "serial") << serial << "\n";
        std::filesystem::create_directories(root / "sys/class/usbmisc/lp0");
        // The class entry links to the interface directory 1-1:1.0, while the ids and the serial
        // number lie one level up in 1-1. Creating the link throws when it already exists, so a
        // test can plug the printer in only once.
        std::filesystem::create_directory_symlink(device / "1-1:1.0",
                                                  root / "sys/class/usbmisc/lp0/device");
        std::filesystem::create_directories(root / "dev/usb");
        std::ofstream(root / "dev/usb/lp0");
        SetDeviceRoot(root);
    }
    void TearDown() override {
        // The root lies in m_models and is set outside the fixture, so it would otherwise stay in
        // force for later tests after the folder's owner is destroyed.
        SetDeviceRoot({});
        SetupTest::TearDown();
    }

    setup::SaveResult m_result;
};

TEST_F(PrinterWizard, PageOneChecksLengthsAndDisablesBluetoothOffSerial) {
    RunNew(u"QLP-D70", [](CDialogDriver& user) {
        EXPECT_EQ(user.Caption(), u"Quorel POS Printer Setup");
        EXPECT_EQ(user.Text(IDC_DEVICE_NAME), u"QLP-D70");
        EXPECT_FALSE(user.Visible(ID_WIZBACK) && user.Enabled(ID_WIZBACK));
        EXPECT_FALSE(user.Visible(IDHELP));
        EXPECT_EQ(user.Text(ID_WIZNEXT), u"Next");
        // Clicked while the default interface is still selected, because the box is disabled as
        // soon as USB is chosen.
        EXPECT_TRUE(user.Click(IDC_BLUETOOTH));
        EXPECT_TRUE(user.Click(IDC_IF_USB));
        EXPECT_FALSE(user.Enabled(IDC_BLUETOOTH));
        EXPECT_EQ(user.Checked(IDC_BLUETOOTH), BST_CHECKED) << "kept while disabled";
        EXPECT_TRUE(user.Click(IDC_IF_ETHERNET));
        // 21 letters, A to U; the field keeps the first 20 and drops the U.
        EXPECT_TRUE(user.Type(IDC_LDN, u"ABCDEFGHIJKLMNOPQRSTU"));
        EXPECT_EQ(user.Text(IDC_LDN), u"ABCDEFGHIJKLMNOPQRST") << "no more than 20 typed";
        EXPECT_TRUE(user.Type(IDC_LDN, u"FRONT"));
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_TRUE(user.Visible(IDC_IP_ADDRESS));
        EXPECT_FALSE(user.Visible(IDC_SERIAL_PORT));
        EXPECT_FALSE(user.Visible(IDC_USB_PORT));
        EXPECT_EQ(user.Text(IDC_IP_ADDRESS), u"192.168.0.1");
        EXPECT_TRUE(user.Type(IDC_IP_PORT, u"port"));
        // Finish is refused for the port "port", and the sheet stays open with its page usable, so
        // the same script can correct the fields and finish.
        EXPECT_TRUE(user.Click(ID_WIZFINISH));
        EXPECT_FALSE(user.Ended());
        EXPECT_TRUE(user.Type(IDC_IP_ADDRESS, u"10.0.0.7"));
        EXPECT_TRUE(user.Type(IDC_IP_PORT, u"9100"));
        EXPECT_TRUE(user.Click(ID_WIZFINISH));
    });
    // Exactly one message: neither the over-long typing above nor the second Finish added one.
    EXPECT_EQ(MessageTexts(), (std::vector<WString>{u"Enter an integer."}));
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Interface"), "2");
    // The check mark is stored although the chosen interface is Ethernet and the box was disabled.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Bluetooth"), "1");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"IPAddr"), "10.0.0.7");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"IPPort"), "9100");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"LDN"), "FRONT");
}

TEST_F(PrinterWizard, AModelNameLongerThanTheFieldCannotGetPastPageOne) {
    // The name has 24 characters and arrives as the model, not by typing, so the typing limit does
    // not cut it and the check on Next has to catch it.
    RunNew(u"QLP-D70-WITH-A-LONG-NAME", [](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_EQ(user.Focus(), IDC_DEVICE_NAME);
        EXPECT_TRUE(user.Visible(IDC_LDN)) << "still on page 1";
        EXPECT_TRUE(user.Click(IDCANCEL));
    });
    EXPECT_EQ(MessageTexts(), (std::vector<WString>{u"Enter no more than 20 characters."}));
}

// The ports of the device map, each with its device and the USB adapter's names from sysfs; a
// port typed as a device path is taken whole, a COM name has at most 10 characters.
TEST_F(PrinterWizard, PageTwoOffersTheSerialPortsOfTheDeviceMapWithTheirDevices) {
    const auto root = m_models.Path() / "devices";
    std::filesystem::create_directories(root / "dev");
    std::filesystem::create_directories(root / "sys/class/tty/ttyS0");
    std::ofstream(root / "sys/class/tty/ttyS0/type") << "4\n";
    std::ofstream(root / "dev/ttyS0");
    // The tty's device link leads to 1-2:1.0/ttyUSB0, two levels below the directory that holds
    // the adapter's names.
    const auto adapter = root / "sys/devices/pci0000:00/usb1/1-2";
    std::filesystem::create_directories(adapter / "1-2:1.0/ttyUSB0");
    std::ofstream(adapter / "idVendor") << "0403\n";
    std::ofstream(adapter / "manufacturer") << "FTDI\n";
    std::ofstream(adapter / "product") << "FT232R USB UART\n";
    std::filesystem::create_directories(root / "sys/class/tty/ttyUSB0");
    std::filesystem::create_directory_symlink(adapter / "1-2:1.0/ttyUSB0",
                                              root / "sys/class/tty/ttyUSB0/device");
    std::ofstream(root / "dev/ttyUSB0");
    SetDeviceRoot(root);
    // Must follow SetDeviceRoot, since the map is filled from the made-up tree: ttyS0 becomes COM1
    // and ttyUSB0 becomes COM2.
    ASSERT_EQ(FillSerialCommMap(), ERROR_SUCCESS);
    CRegKey map;
    ASSERT_EQ(map.Create(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), ERROR_SUCCESS);
    // A value that is not a string; the expected list has no item for it, so the page must pass
    // over it.
    map.SetDWORDValue(u"/dev/odd", 7);
    const WString dev = Utf8ToWide((root / "dev").lexically_normal().string());
    const std::vector<WString> ports = {u"COM1 (" + dev + u"/ttyS0)",
                                        u"COM2 (" + dev + u"/ttyUSB0, FTDI FT232R USB UART)"};

    struct Case {
        std::function<bool(CDialogDriver&)> choose;
        std::string stored;  // "" when Finish is refused
    };
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K7XYZ-if00-port0";
    // The list item is stored as its bare name, COM2, without the device text. Both device paths
    // are longer than 10 characters and still accepted, while COM12345678 has 11 and is refused.
    const Case cases[] = {
        {[&](CDialogDriver& user) { return user.Select(IDC_SERIAL_PORT, ports[1]); }, "COM2"},
        {[](CDialogDriver& user) { return user.Type(IDC_SERIAL_PORT, u"/dev/ttyACM17"); },
         "/dev/ttyACM17"},
        {[&](CDialogDriver& user) { return user.Type(IDC_SERIAL_PORT, Utf8ToWide(byId)); }, byId},
        {[](CDialogDriver& user) { return user.Type(IDC_SERIAL_PORT, u"COM12345678"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const setup::SaveResult saved = RunNew(u"QLP-T10", [&](CDialogDriver& user) {
            EXPECT_TRUE(user.Click(ID_WIZNEXT));
            EXPECT_EQ(user.Items(IDC_SERIAL_PORT), ports);
            EXPECT_EQ(user.Text(IDC_SERIAL_PORT), ports[0]) << "the default COM1";
            EXPECT_TRUE(user.Select(IDC_BAUD_RATE, u"115200"));
            EXPECT_TRUE(c.choose(user));
            EXPECT_TRUE(user.Click(ID_WIZFINISH));
            if (c.stored.empty()) {
                EXPECT_FALSE(user.Ended());
                // A refused Finish leaves the sheet open, so the script has to end it for the run
                // to return.
                EXPECT_TRUE(user.Click(IDCANCEL));
            }
        });
        if (c.stored.empty()) {
            EXPECT_FALSE(saved.saved);
            EXPECT_EQ(MessageTexts().back(), u"Enter no more than 10 characters.");
            continue;
        }
        // Read through the returned key, because each saved round gets an entry of its own instead
        // of overwriting QLP-T10.
        EXPECT_EQ(Value(PrinterPath(saved.key), u"Port"), c.stored);
        EXPECT_EQ(Value(PrinterPath(saved.key), u"BaudRate"), "115200");
    }
    // An entry's port shows as its own item, not as the first that begins with its name.
    m_user.Expect(IDD_SETUP_SHEET, [&](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_EQ(user.Text(IDC_SERIAL_PORT), ports[1]);
        EXPECT_TRUE(user.Click(IDCANCEL));
    });
    m_user.Expect(IDD_QUORELPOSSETUP_DIALOG, [&](CDialogDriver& user) {
        // With false the existing entry is opened. QLP-T10 is the first round's entry and holds
        // COM2, so the second item must show even though later rounds stored other ports.
        setup::RunPrinterSetup(user.Dialog(), u"QLP-T10", u"", false);
        user.Close();
    });
    setup::CQuorelPOSSetupDlg owner;
    owner.DoModal();
}

// The address field takes what the printer's port connects to, and refuses what cannot be an
// address or a port.
TEST_F(PrinterWizard, TheAddressFieldTakesHostNamesAndIpv6AndRefusesImpossibleOnes) {
    struct Case {
        const char16_t* address;
        const char16_t* port;
        const char16_t* prompt;  // null when saved
    };
    const Case cases[] = {
        {u"printer.local", u"9100", nullptr},
        {u"fe80::1", u"9100", nullptr},
        {u"10.0.0.7", u"65535", nullptr},
        {u"999.999.1x", u"9100", u"Enter an IPv4 or IPv6 address or a host name."},
        {u"10.0.0.256", u"9100", u"Enter an IPv4 or IPv6 address or a host name."},
        {u"10.0.0.7", u"99999", u"Enter a port number from 1 to 65535."},
        {u"10.0.0.7", u"0", u"Enter a port number from 1 to 65535."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.address) + ":" + WideToUtf8(c.port));
        const setup::SaveResult saved = RunNew(u"QLP-D70", [&](CDialogDriver& user) {
            EXPECT_TRUE(user.Click(IDC_IF_ETHERNET));
            EXPECT_TRUE(user.Click(ID_WIZNEXT));
            EXPECT_TRUE(user.Type(IDC_IP_ADDRESS, c.address));
            EXPECT_TRUE(user.Type(IDC_IP_PORT, c.port));
            EXPECT_TRUE(user.Click(ID_WIZFINISH));
            if (c.prompt) {
                EXPECT_FALSE(user.Ended());
                EXPECT_TRUE(user.Click(IDCANCEL));
            }
        });
        if (c.prompt) {
            EXPECT_FALSE(saved.saved);
            EXPECT_EQ(MessageTexts().back(), c.prompt);
            continue;
        }
        // The text is stored as typed, so a host name or fe80::1 comes back unchanged.
        EXPECT_EQ(Value(PrinterPath(saved.key), u"IPAddr"), WideToUtf8(c.address));
        EXPECT_EQ(Value(PrinterPath(saved.key), u"IPPort"), WideToUtf8(c.port));
    }
}

TEST_F(PrinterWizard, UsbIsSearchedAtEveryActivationAndBindsTheUnitFound) {
    auto script = [this](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(IDC_IF_USB));
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_TRUE(user.Visible(IDC_USB_PORT));
        EXPECT_FALSE(user.Enabled(ID_WIZFINISH)) << "no printer attached";
        // Going back and forward activates page 2 a second time; the printer is plugged in
        // between, so Finish is enabled only if the search is repeated.
        EXPECT_TRUE(user.Click(ID_WIZBACK));
        PlugUsbPrinter("QL0042");
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_TRUE(user.Enabled(ID_WIZFINISH));
        EXPECT_TRUE(user.Click(ID_WIZFINISH));
    };
    RunNew(u"QLP-D70", script);
    // The message appears once and does not keep the entry from being saved, as the values below
    // show.
    EXPECT_EQ(MessageTexts(), (std::vector<WString>{u"Assigned Quorel USB printer is not ready."}));
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"UsbPID"), "7b51");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"UsbSN"), "QL0042");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Interface"), "1");
}

TEST_F(PrinterWizard, OptionsStoresTheCharacterSetCodeInTheModelFile) {
    // Registered before the run because the Options button opens this dialog while the sheet's own
    // script is still running.
    m_user.Expect(IDD_PRINTER_OPTION, [](CDialogDriver& user) {
        EXPECT_EQ(user.Items(IDC_CHARACTER_SET),
                  (std::vector<WString>{u"437(USA)", u"850(Multilingual)", u"1252"}));
        EXPECT_EQ(user.Text(IDC_CHARACTER_SET), u"437(USA)") << "the model file's current one";
        EXPECT_TRUE(user.Select(IDC_CHARACTER_SET, u"850(Multilingual)"));
        EXPECT_TRUE(user.Click(IDOK));
    });
    RunNew(u"QLP-D70", [](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(IDC_OPTIONS));
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_TRUE(user.Click(ID_WIZFINISH));
    });
    // The line feed makes the match cover the whole value: storing the label 850(Multilingual)
    // instead of its code would fail. The CharacterSetList line cannot match, as its name goes on
    // before the equals sign.
    EXPECT_NE(ModelFile("QLP-D70").find("CharacterSet=850\n"), std::string::npos)
        << ModelFile("QLP-D70");
}

TEST_F(PrinterWizard, AnEmptyInstallationFolderWritesNoModelFile) {
    // Replaces the folder set by SetUp, so the model files there are no longer found and the list
    // falls back to 437 alone.
    SetInstDir(u"");
    m_user.Expect(IDD_PRINTER_OPTION, [](CDialogDriver& user) {
        EXPECT_EQ(user.Items(IDC_CHARACTER_SET), (std::vector<WString>{u"437"}));
        EXPECT_TRUE(user.Click(IDOK));
    });
    RunNew(u"QLP-D70", [](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(IDC_OPTIONS));
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_TRUE(user.Click(ID_WIZFINISH));
    });
    // An empty folder joined with the file name would give a path in the root directory.
    EXPECT_FALSE(std::filesystem::exists("/QLP-D70.ini"));
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"IniPath"), "");
    // Stops the test here if there is no message, as the next line reads the first one.
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts()[0].find(u"installation folder"), WString::npos);
}

TEST_F(PrinterWizard, CancelWritesNothing) {
    RunNew(u"QLP-D70", [](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_TRUE(user.Click(IDCANCEL));
    });
    // Expects that the key itself is absent; an entry created without this value would read as
    // "<missing>".
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Company"), "<no key>");
}

TEST(IpAddressText, ReadsAsTheAddressControlTakesIt) {
    EXPECT_EQ(setup::ParseIpAddress(u"192.168.0.1"), MAKEIPADDRESS(192, 168, 0, 1));
    // Each part keeps only its low 8 bits, so 300 becomes 300 - 256 = 44, and a part that is not a
    // number counts as 0.
    EXPECT_EQ(setup::ParseIpAddress(u"10.300.x.7"), MAKEIPADDRESS(10, 44, 0, 7));
    // Fewer than four parts give 0 for the whole address, not a partly filled one.
    EXPECT_EQ(setup::ParseIpAddress(u"10.0.7"), 0u);
    EXPECT_EQ(setup::ParseIpAddress(u""), 0u);
}

}  // namespace
}  // namespace qlpos::test
