// The live status of a printer that is enabled and prints nothing, as the application sees it:
// with the entry's StatusPollTime the paper running out, the cover opening and a printer that
// stops answering arrive as StatusUpdateEvents and in the status properties without a print;
// without the value the status is asked for only with output, as before.
#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {
namespace {

class IdleStatus : public EndToEnd {
  protected:
    void SetPollTime(DWORD ms) {
        CRegKey entry;
        ASSERT_EQ(entry.Create(HKEY_LOCAL_MACHINE,
                               u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QLP-TEST"),
                  ERROR_SUCCESS);
        ASSERT_EQ(entry.SetDWORDValue(u"StatusPollTime", ms), ERROR_SUCCESS);
    }
    // Pumps until the printer has received count more status requests than now.
    bool PumpUntilMoreRequests(std::size_t count) {
        const std::size_t target = m_sim.CountCommands("status-request") + count;
        return PumpUntil([&] { return m_sim.CountCommands("status-request") >= target; });
    }
    // TRUE when everything received since the mark is status requests alone.
    bool OnlyStatusRequestsSinceMark() {
        const std::vector<BYTE> all = m_sim.Received();
        for (size_t i = m_mark; i < all.size(); i += 2) {
            if (all[i] != 0x1B || i + 1 >= all.size() || all[i + 1] != 0x76)
                return false;
        }
        return true;
    }
};

struct IdleChange {
    const char* what;
    sim::SensorState sensors;
    LONG event;
    LONG property;  // the property that follows: TRUE with the change, FALSE once it is undone
    LONG undoneEvent;
};

const IdleChange kIdleChanges[] = {
    {"the paper runs out",
     {.paperEmpty = true},
     PTR_SUE_REC_EMPTY,
     PIDXPtr_RecEmpty,
     PTR_SUE_REC_PAPEROK},
    {"the cover opens",
     {.coverOpen = true},
     PTR_SUE_COVER_OPEN,
     PIDXPtr_CoverOpen,
     PTR_SUE_COVER_OK},
};

std::string Status(LONG value) {
    return "status " + std::to_string(value);
}

TEST_F(IdleStatus, ChangesOfAnIdlePrinterArriveWithoutAPrint) {
    SetPollTime(50);
    OpenRecording("");
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "AsyncMode" : "synchronous");
        ASSERT_EQ(Set(PIDXPtr_AsyncMode, async), OPOS_SUCCESS);
        for (const IdleChange& change : kIdleChanges) {
            SCOPED_TRACE(change.what);
            m_sim.SetSensors(change.sensors);
            ASSERT_TRUE(PumpUntil([&] { return Get(change.property) == TRUE; }));
            m_sim.SetSensors({});
            ASSERT_TRUE(PumpUntil([&] { return Get(change.property) == FALSE; }));
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return Events().size() == 8; }));
    const std::vector<std::string> once = {Status(PTR_SUE_REC_EMPTY), Status(PTR_SUE_REC_PAPEROK),
                                           Status(PTR_SUE_COVER_OPEN), Status(PTR_SUE_COVER_OK)};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    ASSERT_TRUE(PumpUntilMoreRequests(3));
    EXPECT_EQ(Events(), twice);
    EXPECT_TRUE(OnlyStatusRequestsSinceMark());
    EXPECT_EQ(Get(PIDX_State), OPOS_S_IDLE);
}

// With PowerNotify disabled (as after every open) a printer that stops answering its idle
// queries and answers again raises no power event, and PowerState stays unknown; the sensors
// are still reported.
TEST_F(IdleStatus, APrinterThatStopsAnsweringRaisesNoPowerEventWithPowerNotifyDisabled) {
    SetPollTime(50);
    OpenRecording("");
    m_sim.SetMuted(true);
    // A query goes out only once the one before it has had its reply limit: the first two
    // of these went unanswered.
    ASSERT_TRUE(PumpUntilMoreRequests(3));
    m_sim.SetSensors({.coverOpen = true});
    m_sim.SetMuted(false);
    ASSERT_TRUE(PumpUntilEvent(Status(PTR_SUE_COVER_OPEN)));
    EXPECT_EQ(Events(), std::vector<std::string>{Status(PTR_SUE_COVER_OPEN)});
    EXPECT_EQ(Get(PIDX_PowerState), OPOS_PS_UNKNOWN);
    // It prints as before.
    m_sim.SetSensors({});
    Mark();
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"a\n"), OPOS_SUCCESS);
}

// Without the value nothing is asked between prints: the paper that ran out is seen by the
// next print's reply, and that print sends nothing but itself.
TEST_F(IdleStatus, WithoutStatusPollTimeTheNextPrintFindsThePaperGone) {
    OpenRecording("");
    m_sim.SetSensors({.paperEmpty = true});
    EXPECT_EQ(Get(PIDXPtr_RecEmpty), FALSE);
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"a\n"), OPOS_E_EXTENDED);
    EXPECT_EQ(m_printer.ResultCodeExtended(), OPOS_EPTR_REC_EMPTY);
    EXPECT_EQ(Get(PIDXPtr_RecEmpty), TRUE);
    ExpectSent(Transmission("61 0A"));
}

}  // namespace
}  // namespace qlpos::test
