/*
 * Keeps what is written to a port in memory, so tests can compare bytes without a device. Attach
 * goes through Open, which raises the open count that Write needs above zero and Close lowers. The
 * fixture routes port creation here and writes the printer entry that drawer entries name.
 */
#include "tests/service/drawer/recording_port.h"

#include <algorithm>

namespace qlpos::test {

BOOL CRecordingPort::Attach(HWND window, DWORD client) {
    if (client == PORT_CLIENT_PRINTER)
        m_printerWnd = window;
    else if (client == PORT_CLIENT_MSR)
        m_msrWnd = window;
    else
        return FALSE;
    // An unknown client has already been refused, so it never counts as an open attempt.
    return Open();
}

BOOL CRecordingPort::Open() {
    CLock lock(m_lock);
    // Counted before the refusal below, so failed opens show up too.
    ++m_openAttempts;
    if (!m_opens)
        return FALSE;
    ++m_openCount;
    return TRUE;
}

void CRecordingPort::Close() {
    // An extra Close leaves the count at zero.
    if (m_openCount.load() > 0)
        --m_openCount;
}

DWORD CRecordingPort::Write(const BYTE* data, DWORD length) {
    if (m_openCount.load() == 0)
        return 0;
    CLock lock(m_lock);
    // With a limit of 3, a 5-byte write records the first 3 bytes and returns 3.
    const DWORD taken = std::min(length, m_takeAtMost.load());
    m_written.insert(m_written.end(), data, data + taken);
    return taken;
}

Bytes CRecordingPort::Written() const {
    CLock lock(m_lock);
    return m_written;
}

int CRecordingPort::OpenAttempts() const {
    CLock lock(m_lock);
    return m_openAttempts;
}

void DrawerFixture::SetUp() {
    SetClaimWaitFunction(+[](DWORD) {});
    // m_opens is read when a port is created, so a test must change it before then.
    SetPortFactory(
        [this](const DeviceConnection&) -> CPort* { return new CRecordingPort(m_opens); });
    CRegKey printer;
    ASSERT_EQ(
        printer.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\P"),
        ERROR_SUCCESS);
    printer.SetDWORDValue(u"Interface", 2);
    printer.SetStringValue(u"IPAddr", u"127.0.0.1");
    printer.SetDWORDValue(u"IPPort", 9100);
}

void DrawerFixture::TearDown() {
    // The factory captures this fixture, so it must not outlive it.
    SetPortFactory({});
    SetClaimWaitFunction(nullptr);
    EXPECT_EQ(g_pSharedPort.load(), nullptr) << "the last CloseService deletes the port";
}

void DrawerFixture::WriteDrawer(const DWORD* pinNo, const DWORD* onTime, const DWORD* offTime,
                                const OLECHAR* name) {
    CRegKey key;
    const WString path = u"Software\\OLEforRetail\\ServiceOPOS\\CashDrawer\\" + WString(name);
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
    key.SetStringValue(u"ConnPrinter", u"P");
    if (pinNo)
        key.SetDWORDValue(u"PinNo", *pinNo);
    if (onTime)
        key.SetDWORDValue(u"PulseOnTime", *onTime);
    if (offTime)
        key.SetDWORDValue(u"PulseOffTime", *offTime);
}

}  // namespace qlpos::test
