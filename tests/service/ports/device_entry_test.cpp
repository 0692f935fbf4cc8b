// Reading device entries: the string rule and the connection settings of a printer entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/opos/opos.h"
#include "service/foundation/device_entry.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// Each test starts with a fresh entry key P below kPrinterClassKey, writes values into it through
// m_key and reads them back with the functions under test. Most readers get the open key;
// ReadConnPrinterConnection gets only the name, so its test depends on the key being called P.
class DeviceEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(m_key.Create(HKEY_LOCAL_MACHINE, (WString(kPrinterClassKey) + u"\\P").c_str()),
                  ERROR_SUCCESS);
    }
    // Stores the bytes exactly as given, with no terminator added and no check that the count
    // suits the type, which is how the malformed values get in. A failed ASSERT here leaves only
    // this helper, so the calling test goes on.
    void SetBytes(LPCWSTR name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(m_key.SetValue(name, type, bytes.data(), static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }

    // Declared before m_key, so it is destroyed after it: the key is closed while the temporary
    // registry still exists.
    TempRegistry m_registry;
    CRegKey m_key;
};

// UTF-16LE bytes of ASCII text.
std::string Utf16(const std::string& text) {
    // A zero high byte after each character is right for ASCII only. No terminator is appended, so
    // "COM1" gives 8 bytes and a row that wants a terminator adds its own two zero bytes.
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST_F(DeviceEntry, ReadRegStringEndsTheTextByTheByteCount) {
    struct Row {
        const char* what;
        DWORD type;
        std::string bytes;
        WString text;
    };
    // Only whole two-byte characters before the first terminator count. "COM12" is 10 bytes; cut
    // to 9, the '2' has lost its high byte and "COM1" is left. Embedded zeros need the counted
    // std::string constructors, since a plain literal would end at the first zero byte.
    const Row rows[] = {
        {"text with its terminator", REG_SZ, Utf16("COM1") + std::string(2, '\0'), u"COM1"},
        {"odd count: text and one zero byte", REG_SZ, Utf16("COM1") + std::string(1, '\0'),
         u"COM1"},
        {"no terminator at all", REG_SZ, Utf16("19200"), u"19200"},
        {"odd count cutting the last character", REG_SZ, Utf16("COM12").substr(0, 9), u"COM1"},
        {"several terminators", REG_SZ, Utf16("Even") + std::string(6, '\0'), u"Even"},
        {"text ends at the first terminator", REG_SZ,
         Utf16("ab") + std::string(2, '\0') + Utf16("cd"), u"ab"},
        {"no bytes", REG_SZ, "", u""},
        {"one byte", REG_SZ, std::string(1, 'x'), u""},
        {"a number is no string", REG_DWORD, std::string("\x01\x00\x00\x00", 4), u""},
        {"an expandable string is no plain string", REG_EXPAND_SZ, Utf16("x"), u""},
    };
    for (const Row& row : rows) {
        SetBytes(u"Value", row.type, row.bytes);
        EXPECT_EQ(ReadRegString(m_key.Get(), u"Value"), row.text) << row.what;
    }
    EXPECT_EQ(ReadRegString(m_key.Get(), u"Missing"), u"");
    EXPECT_EQ(ReadRegString(nullptr, u"Value"), u"") << "no key";
}

TEST_F(DeviceEntry, ReadRegDwordFallsBackForMissingOrMistypedValues) {
    m_key.SetDWORDValue(u"Number", 7);
    SetBytes(u"Text", REG_SZ, Utf16("7"));
    // The type is right but two bytes are too few for a DWORD, so the size has to be checked as
    // well. The fallback of 100 differs from the stored 7, so the result shows which one was
    // returned.
    SetBytes(u"Short", REG_DWORD, std::string(2, '\x07'));
    EXPECT_EQ(ReadRegDword(m_key.Get(), u"Number", 100), 7u);
    EXPECT_EQ(ReadRegDword(m_key.Get(), u"Missing", 100), 100u);
    EXPECT_EQ(ReadRegDword(m_key.Get(), u"Text", 100), 100u);
    EXPECT_EQ(ReadRegDword(m_key.Get(), u"Short", 100), 100u);
}

TEST_F(DeviceEntry, ConnectionReadsTheFieldsOfItsKindOnly) {
    // Every field's value is present; only those of the entry's kind may be read.
    m_key.SetStringValue(u"Port", u"COM3");
    m_key.SetStringValue(u"BaudRate", u"115200");
    m_key.SetStringValue(u"DataBit", u"7");
    m_key.SetStringValue(u"Parity", u"Odd");
    m_key.SetStringValue(u"StopBit", u"1.5");
    m_key.SetStringValue(u"UsbPID", u"0e20");
    m_key.SetStringValue(u"UsbSN", u"SN42");
    m_key.SetStringValue(u"IPAddr", u"10.0.0.7");
    m_key.SetDWORDValue(u"IPPort", 9100);

    // Every kind is read into a new DeviceConnection, so an empty field proves that this read left
    // it alone. Here ipPort stays 0 although the entry holds 9100.
    DeviceConnection serial;
    m_key.SetDWORDValue(u"Interface", CONNECTION_SERIAL);
    ASSERT_EQ(ReadDeviceConnection(m_key.Get(), &serial), OPOS_SUCCESS);
    EXPECT_EQ(serial.kind, CONNECTION_SERIAL);
    EXPECT_EQ(serial.portName, u"COM3");
    EXPECT_EQ(serial.baudRate, u"115200");
    EXPECT_EQ(serial.dataBits, u"7");
    EXPECT_EQ(serial.parity, u"Odd");
    EXPECT_EQ(serial.stopBits, u"1.5");
    EXPECT_EQ(serial.usbProductId, u"");
    EXPECT_EQ(serial.ipAddress, u"");
    EXPECT_EQ(serial.ipPort, 0u);

    DeviceConnection usb;
    m_key.SetDWORDValue(u"Interface", CONNECTION_USB);
    ASSERT_EQ(ReadDeviceConnection(m_key.Get(), &usb), OPOS_SUCCESS);
    EXPECT_EQ(usb.kind, CONNECTION_USB);
    EXPECT_EQ(usb.usbProductId, u"0e20");
    EXPECT_EQ(usb.usbSerialNumber, u"SN42");
    EXPECT_EQ(usb.portName, u"");
    EXPECT_EQ(usb.ipAddress, u"");

    DeviceConnection lan;
    m_key.SetDWORDValue(u"Interface", CONNECTION_LAN);
    ASSERT_EQ(ReadDeviceConnection(m_key.Get(), &lan), OPOS_SUCCESS);
    EXPECT_EQ(lan.kind, CONNECTION_LAN);
    EXPECT_EQ(lan.ipAddress, u"10.0.0.7");
    EXPECT_EQ(lan.ipPort, 9100u);
    EXPECT_EQ(lan.portName, u"");
    EXPECT_EQ(lan.usbSerialNumber, u"");
}

// Only Interface decides whether the read succeeds; absent settings give empty text or 0, so
// callers can't take success as proof of a usable address.
TEST_F(DeviceEntry, MissingValuesOfAKnownKindReadEmpty) {
    m_key.SetDWORDValue(u"Interface", CONNECTION_LAN);
    DeviceConnection lan;
    ASSERT_EQ(ReadDeviceConnection(m_key.Get(), &lan), OPOS_SUCCESS);
    EXPECT_EQ(lan.ipAddress, u"");
    EXPECT_EQ(lan.ipPort, 0u);
}

TEST_F(DeviceEntry, UnknownOrMissingInterfaceHasNoService) {
    struct Row {
        const char* what;
        std::function<void(CRegKey&)> write;
    };
    // The rows run in order on one key: the third deletes the value the second wrote, and the
    // fourth writes it anew as text.
    const Row rows[] = {
        {"Interface 3", [](CRegKey& k) { k.SetDWORDValue(u"Interface", 3); }},
        {"Interface -1", [](CRegKey& k) { k.SetDWORDValue(u"Interface", 0xFFFFFFFFu); }},
        {"no Interface", [](CRegKey& k) { k.DeleteValue(u"Interface"); }},
        {"Interface as text", [](CRegKey& k) { k.SetStringValue(u"Interface", u"2"); }},
    };
    for (const Row& row : rows) {
        row.write(m_key);
        DeviceConnection connection;
        // A marker that must survive, showing that a refused entry leaves the caller's structure
        // as it was.
        connection.portName = u"untouched";
        EXPECT_EQ(ReadDeviceConnection(m_key.Get(), &connection), OPOS_E_NOSERVICE) << row.what;
        EXPECT_EQ(connection.portName, u"untouched") << row.what;
    }
}

TEST_F(DeviceEntry, ConnPrinterNamesAPrinterEntry) {
    m_key.SetDWORDValue(u"Interface", CONNECTION_LAN);
    m_key.SetStringValue(u"IPAddr", u"127.0.0.1");
    DeviceConnection connection;
    EXPECT_EQ(ReadConnPrinterConnection(u"P", &connection), OPOS_SUCCESS);
    EXPECT_EQ(connection.ipAddress, u"127.0.0.1");
    // Registry key names ignore case, so "p" opens the key created as P. An empty name is answered
    // like an unknown one.
    EXPECT_EQ(ReadConnPrinterConnection(u"p", &connection), OPOS_SUCCESS) << "names ignore case";
    EXPECT_EQ(ReadConnPrinterConnection(u"Q", &connection), OPOS_E_NOEXIST);
    EXPECT_EQ(ReadConnPrinterConnection(u"", &connection), OPOS_E_NOEXIST);
}

}  // namespace
}  // namespace qlpos::test
