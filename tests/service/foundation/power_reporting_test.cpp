// PowerState and the power StatusUpdateEvents of one object as its printer goes away and comes
// back: each row enables a device of a model with the given capability and feeds it what the
// port and the printer do, then compares the events raised and the state left.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "service/foundation/power_reporting.h"

namespace qlpos::test {
namespace {

enum class Step {
    Enable,     // DeviceEnabled TRUE, the link up
    EnableOff,  // DeviceEnabled TRUE while the link is down
    Disable,    // DeviceEnabled FALSE
    LinkDown,
    LinkUp,
    Silent,  // a status request went unanswered
    Answer,  // the printer answered one
};

// One row: the steps run in order, events is the full list they raise together, and stateAfter is
// PowerState after the last step only.
struct PowerCase {
    const char* name;
    LONG capability;
    bool notify;  // PowerNotify enabled before the first step
    std::vector<Step> steps;
    std::vector<LONG> events;  // the StatusUpdateEvent values raised, in order
    LONG stateAfter;
};

using enum Step;

// In AdvancedSilentThenLinkLostGoesFromOfflineToOff, Enable raises ONLINE, Silent OFFLINE and
// LinkDown OFF. With OPOS_PR_STANDARD both losses are OFF_OFFLINE, so the five steps of
// ALossThatRepeatsIsReportedOnce raise two events. The last reported state outlives a Disable:
// Enable, Disable, Enable gives one ONLINE, while a Silent before the Disable gives ONLINE,
// OFF_OFFLINE, ONLINE.
const PowerCase kPowerCases[] = {
    {"StandardReportsEveryLossAsOffOffline",
     OPOS_PR_STANDARD,
     true,
     {Enable, LinkDown, LinkUp, Silent, Answer},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFF_OFFLINE, OPOS_SUE_POWER_ONLINE,
      OPOS_SUE_POWER_OFF_OFFLINE, OPOS_SUE_POWER_ONLINE},
     OPOS_PS_ONLINE},
    {"AdvancedTellsALostLinkFromASilentPrinter",
     OPOS_PR_ADVANCED,
     true,
     {Enable, LinkDown, LinkUp, Silent, Answer},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFF, OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFFLINE,
      OPOS_SUE_POWER_ONLINE},
     OPOS_PS_ONLINE},
    {"AdvancedSilentThenLinkLostGoesFromOfflineToOff",
     OPOS_PR_ADVANCED,
     true,
     {Enable, Silent, LinkDown},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFFLINE, OPOS_SUE_POWER_OFF},
     OPOS_PS_OFF},
    {"AnOtherNonzeroCapabilityReportsAsStandard",
     7,
     true,
     {Enable, LinkDown},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFF_OFFLINE},
     OPOS_PS_OFF_OFFLINE},
    {"ALossThatRepeatsIsReportedOnce",
     OPOS_PR_STANDARD,
     true,
     {Enable, Silent, Silent, LinkDown, LinkDown},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFF_OFFLINE},
     OPOS_PS_OFF_OFFLINE},
    {"ANewLinkForgetsWhatTheOldOneLeftUnanswered",
     OPOS_PR_ADVANCED,
     true,
     {Enable, Silent, LinkDown, LinkUp},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFFLINE, OPOS_SUE_POWER_OFF, OPOS_SUE_POWER_ONLINE},
     OPOS_PS_ONLINE},
    {"EnabledWhileTheLinkIsDownStartsOff",
     OPOS_PR_STANDARD,
     true,
     {EnableOff, LinkUp},
     {OPOS_SUE_POWER_OFF_OFFLINE, OPOS_SUE_POWER_ONLINE},
     OPOS_PS_ONLINE},
    {"DisabledIsUnknownAndReportsNothing",
     OPOS_PR_STANDARD,
     true,
     {Enable, Disable, LinkDown, LinkUp},
     {OPOS_SUE_POWER_ONLINE},
     OPOS_PS_UNKNOWN},
    {"EnabledAgainOverTheSameStateReportsNothing",
     OPOS_PR_STANDARD,
     true,
     {Enable, Disable, Enable},
     {OPOS_SUE_POWER_ONLINE},
     OPOS_PS_ONLINE},
    {"EnabledAgainAfterAChangeReportsTheNewState",
     OPOS_PR_STANDARD,
     true,
     {Enable, Disable, LinkDown, EnableOff},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFF_OFFLINE},
     OPOS_PS_OFF_OFFLINE},
    {"EnablingAgainCountsThePrinterAsAnswering",
     OPOS_PR_STANDARD,
     true,
     {Enable, Silent, Disable, Enable},
     {OPOS_SUE_POWER_ONLINE, OPOS_SUE_POWER_OFF_OFFLINE, OPOS_SUE_POWER_ONLINE},
     OPOS_PS_ONLINE},
    {"WithoutPowerNotifyNothingIsReported",
     OPOS_PR_STANDARD,
     false,
     {Enable, LinkDown, LinkUp, Silent},
     {},
     OPOS_PS_UNKNOWN},
    {"WithoutTheCapabilityNothingIsReported",
     OPOS_PR_NONE,
     true,
     {Enable, LinkDown, LinkUp, Silent},
     {},
     OPOS_PS_UNKNOWN},
};

class PowerReporting : public ::testing::TestWithParam<PowerCase> {
  protected:
    // m_power is given this flag and has to notice changes to it without being told: the Disable
    // step does nothing but clear it, yet DisabledIsUnknownAndReportsNothing expects
    // OPOS_PS_UNKNOWN at the end.
    std::atomic<bool> m_enabled{false};
    std::vector<LONG> m_events;
    // Declared last so that the flag and the vector its callback fills are built before it and
    // destroyed after it.
    CPowerReporting m_power{m_enabled, [this](LONG data) { m_events.push_back(data); }};
};

TEST_P(PowerReporting, FollowsThePrinter) {
    const PowerCase& c = GetParam();
    m_power.SetCapability(c.capability);
    m_power.Reset();
    const LONG notify = c.notify ? OPOS_PN_ENABLED : OPOS_PN_DISABLED;
    // Turning notification on without the capability must be refused, and the row then runs on to
    // show that nothing is reported. Asking for OPOS_PN_DISABLED is expected to succeed with any
    // capability.
    const LONG accepted = c.capability == OPOS_PR_NONE && c.notify ? OPOS_E_ILLEGAL : OPOS_SUCCESS;
    EXPECT_EQ(m_power.SetPowerNotify(notify), accepted);
    for (const Step step : c.steps) {
        switch (step) {
            case Enable:
            case EnableOff:
                m_enabled = true;
                // The argument tells whether the link is up. EnableOff passes false, which in
                // EnabledWhileTheLinkIsDownStartsOff makes OFF_OFFLINE the first event.
                m_power.Enabled(step == Enable);
                break;
            case Disable:
                m_enabled = false;
                break;
            case LinkDown:
            case LinkUp:
                m_power.LinkChanged(step == LinkUp);
                break;
            case Silent:
            case Answer:
                m_power.PrinterAnswered(step == Answer);
                break;
        }
    }
    // Comparing whole vectors also catches an extra, missing or reordered event.
    EXPECT_EQ(m_events, c.events);
    EXPECT_EQ(m_power.PowerState(), c.stateAfter);
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so a new
// row's name must be too.
INSTANTIATE_TEST_SUITE_P(Steps, PowerReporting, ::testing::ValuesIn(kPowerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// PowerNotify is the application's choice before enabling, and only with the capability.
TEST(PowerNotify, IsSetWhileDisabledAndOnlyToAKnownValue) {
    std::atomic<bool> enabled{false};
    CPowerReporting power(enabled, [](LONG) {});
    // Without a capability the first row would be refused, as the OPOS_PR_NONE case above expects.
    power.SetCapability(OPOS_PR_STANDARD);
    struct Row {
        bool enabled;
        LONG number;
        LONG result;
        LONG after;
    };
    // The rows share one object and depend on their order: a refused row leaves the value set
    // before it. The 2 is refused as a value, so OPOS_PN_ENABLED stays. OPOS_PN_DISABLED is
    // refused in the third row and accepted in the fourth, where only the enabled flag differs.
    const Row rows[] = {
        {false, OPOS_PN_ENABLED, OPOS_SUCCESS, OPOS_PN_ENABLED},
        {false, 2, OPOS_E_ILLEGAL, OPOS_PN_ENABLED},
        {true, OPOS_PN_DISABLED, OPOS_E_ILLEGAL, OPOS_PN_ENABLED},
        {false, OPOS_PN_DISABLED, OPOS_SUCCESS, OPOS_PN_DISABLED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.enabled << " " << row.number);
        // Set before the call, since the flag decides whether the change is accepted.
        enabled = row.enabled;
        EXPECT_EQ(power.SetPowerNotify(row.number), row.result);
        EXPECT_EQ(power.PowerNotify(), row.after);
    }
}

}  // namespace
}  // namespace qlpos::test
