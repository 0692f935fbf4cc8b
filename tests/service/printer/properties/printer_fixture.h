// A printer opened through its control object on the virtual printer over TCP, with a model
// file written for the test, and what the printer received since a mark.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "controls/controls.h"
#include "platform/opos/opos.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/server_fixture.h"
#include "tests/support/hex.h"

namespace qlpos::test {

using namespace std::chrono_literals;

class PrinterOnVirtualPrinter : public RegisteredServer {
  protected:
    void SetUp() override {
        RegisteredServer::SetUp();
        ASSERT_TRUE(m_sim.StartTcp()) << m_sim.LastError();
        CRegKey entry;
        ASSERT_EQ(entry.Create(HKEY_LOCAL_MACHINE,
                               u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QLP-TEST"),
                  ERROR_SUCCESS);
        entry.SetStringValue(u"", u"QLPOSPrinter.ServiceObject");
        entry.SetDWORDValue(u"Interface", 2);
        entry.SetStringValue(u"IPAddr", u"127.0.0.1");
        entry.SetDWORDValue(u"IPPort", m_sim.TcpPort());
        // Written the Windows way, as the setup utility does: folder, backslash, model.
        entry.SetStringValue(u"IniPath",
                             (Utf8ToWide(m_models.Path().string()) + u"\\QLP-TEST.ini").c_str());
    }
    void TearDown() override {
        m_printer.Close();
        m_sim.Stop();
        RegisteredServer::TearDown();
    }

    // Writes the model file, then opens and claims the printer.
    void OpenWithModel(const std::string& model) {
        std::ofstream(m_models.Path() / "QLP-TEST.ini", std::ios::binary) << model;
        ASSERT_EQ(m_printer.Open(u"QLP-TEST"), OPOS_SUCCESS);
        ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
    }
    void OpenEnabled(const std::string& model) {
        OpenWithModel(model);
        m_printer.DeviceEnabled(true);
        ASSERT_EQ(m_printer.ResultCode(), OPOS_SUCCESS);
        ASSERT_TRUE(m_sim.WaitForCommands("set-line-spacing", 1, 10s));
        Mark();
    }

    void Mark() { m_mark = m_sim.Received().size(); }
    // What the printer received since the mark, once `expected` has arrived (or the limit
    // passed); the mark moves past it.
    std::string SentSinceMark(const std::vector<BYTE>& expected) {
        // Everything up to the mark, then the expected bytes: found only once they came.
        std::vector<BYTE> needle = m_sim.Received();
        needle.resize(m_mark);
        needle.insert(needle.end(), expected.begin(), expected.end());
        m_sim.WaitForBytes(needle, 10s);
        const std::vector<BYTE> all = m_sim.Received();
        std::vector<BYTE> since(all.begin() + static_cast<std::ptrdiff_t>(m_mark), all.end());
        m_mark = all.size();
        return HexOf(since);
    }
    // Checks that exactly `hex` was sent since the mark.
    void ExpectSent(std::string_view hex) { EXPECT_EQ(SentSinceMark(Hex(hex)), hex); }

    LONG Get(LONG index) { return m_printer.GetPropertyNumber(index); }
    // Sets a numeric property and returns the ResultCode it left.
    LONG Set(LONG index, LONG value) {
        m_printer.SetPropertyNumber(index, value);
        return m_printer.ResultCode();
    }
    LONG SetString(LONG index, std::u16string_view value) {
        m_printer.SetPropertyString(index, value);
        return m_printer.ResultCode();
    }

    sim::CVirtualPrinter m_sim;
    TempDir m_models;
    // On the test's thread: its replies and events wait until the test pumps, which the tests
    // of queued jobs rely on to look at the printer between a job's queueing and its reply.
    opos::POSPrinter m_printer{opos::Threading::CallerThread};
    size_t m_mark = 0;
};

}  // namespace qlpos::test
