// The MSR the whole way: the MSR control object loads the library by ProgID from a temporary
// registry store, and the virtual printer, on TCP or a pseudo-terminal, arms its reader and
// plays the swipes. The application's handlers record every event with the card properties
// they read inside the handler; the test's thread pumps its messages while it waits (card
// replies and error answers are handled there).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "platform/opos/opos.h"
#include "tests/service/foundation/virtual_printer_devices.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {

// A card: account number 4111 1111 1111 1111, John Q. Doe, Mr, December 2025, service 101.
inline const std::string kAccount = "4111111111111111";
inline const std::string kTrack1 = "B" + kAccount + "^DOE/JOHN Q.MR^2512101" + "00000" + "123";
inline const std::string kTrack2 = kAccount + "=25121010000";
inline const std::string kTrack3 = "0112345678901234567890";

// One event as the application saw it, with the properties it read in its handler.
struct SeenEvent {
    std::string kind;  // "data" or "error"
    opos::Long a = 0;  // data: Status; error: ResultCode
    opos::Long extended = 0;
    opos::Long locus = 0;
    std::map<opos::Long, std::u16string> properties;
};

class EventRecorder {
  public:
    void Add(SeenEvent event) {
        CLock lock(m_lock);
        m_events.push_back(std::move(event));
    }
    std::vector<SeenEvent> Events() const {
        CLock lock(m_lock);
        return m_events;
    }
    size_t Count() const {
        CLock lock(m_lock);
        return m_events.size();
    }

  private:
    mutable CMutex m_lock;
    std::vector<SeenEvent> m_events GUARDED_BY(m_lock);
};

class MsrOnVirtualPrinter : public DevicesOnVirtualPrinter {
  protected:
    MsrOnVirtualPrinter() = default;
    explicit MsrOnVirtualPrinter(opos::Threading threading) : m_msr(threading) {}

    void SetUp() override {
        DevicesOnVirtualPrinter::SetUp();
        WritePrinterEntry();
        WriteMsrEntry();
    }
    void TearDown() override {
        m_msr.Close();
        DevicesOnVirtualPrinter::TearDown();
    }

    // Records every event; onError (if given) answers error events after the recording.
    void Handle(std::function<void(opos::Long& response)> onError = {}) {
        opos::Events events;
        auto recorder = m_recorder;
        opos::MSR* msr = &m_msr;
        events.DataEvent = [recorder, msr](opos::Long status) {
            recorder->Add({"data", status, 0, 0, ReadCard(*msr)});
        };
        events.ErrorEvent = [recorder, msr, onError](opos::Long rc, opos::Long rce,
                                                     opos::Long locus, opos::Long& response) {
            recorder->Add({"error", rc, rce, locus, ReadCard(*msr)});
            if (onError)
                onError(response);
        };
        m_msr.SetEvents(events);
    }

    // Opened, claimed, and (unless told otherwise) enabled with data events on.
    void OpenMsr(bool enable = true) {
        ASSERT_EQ(m_msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);
        ASSERT_EQ(m_msr.ClaimDevice(1000), OPOS_SUCCESS);
        if (!enable)
            return;
        m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
        Arm();
    }
    // The printer beside the card reader: opened, claimed and enabled in AsyncMode, with its
    // events recorded in printed; then the card reader as OpenMsr opens it.
    void OpenAsyncPrinterAndMsr(opos::POSPrinter& printer,
                                const std::shared_ptr<EventLog>& printed) {
        printer.SetEvents(*RecordingEvents(printed));
        ASSERT_EQ(printer.Open(u"QL-80"), OPOS_SUCCESS);
        ASSERT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
        printer.DeviceEnabled(true);
        printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
        ASSERT_EQ(printer.ResultCode(), OPOS_SUCCESS);
        Handle();
        OpenMsr();
    }
    // DeviceEnabled on; waits until the virtual printer's reader is armed.
    void Arm() {
        m_msr.DeviceEnabled(true);
        ASSERT_EQ(m_msr.ResultCode(), OPOS_SUCCESS);
        ASSERT_TRUE(PumpUntil([&] { return m_sim.MsrArmed(); }));
    }
    bool PumpUntilEvents(size_t count) {
        return PumpUntil([&] { return m_recorder->Count() >= count; });
    }
    // Pumps until the card reader has dealt with the reply (its DeviceEnabled drops).
    bool PumpUntilRead() {
        return PumpUntil([&] { return m_msr.GetPropertyNumber(PIDX_DeviceEnabled) == 0; });
    }
    std::u16string Text(opos::Long index) { return m_msr.GetPropertyString(index); }

    static std::map<opos::Long, std::u16string> ReadCard(opos::MSR& msr) {
        std::map<opos::Long, std::u16string> card;
        for (const opos::Long index :
             {PIDXMsr_AccountNumber, PIDXMsr_ExpirationDate, PIDXMsr_FirstName,
              PIDXMsr_MiddleInitial, PIDXMsr_ServiceCode, PIDXMsr_Surname, PIDXMsr_Title,
              PIDXMsr_CardType, PIDXMsr_CardPropertyList, PIDXMsr_Track1Data, PIDXMsr_Track2Data,
              PIDXMsr_Track3Data, PIDXMsr_Track1DiscretionaryData,
              PIDXMsr_Track2DiscretionaryData}) {
            card[index] = msr.GetPropertyString(index);
        }
        return card;
    }

    opos::MSR m_msr;
    std::shared_ptr<EventRecorder> m_recorder = std::make_shared<EventRecorder>();
};

}  // namespace qlpos::test
