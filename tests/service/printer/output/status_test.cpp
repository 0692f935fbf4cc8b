// Status replies: the ResultCode of a synchronous send, the status properties with their events
// by the model's sensors, and what the window does with the bytes in the ring.
#include "tests/service/printer/output/output_fixture.h"

namespace qlpos::test {
namespace {

using sim::SensorState;

struct Step {
    SensorState sensors;
    LONG result;
    LONG extended;  // looked at when result is OPOS_E_EXTENDED
    Timeline events;
    bool coverOpen, recEmpty, recNearEnd;
};

struct StatusCase {
    const char* name;
    SensorCapabilities capabilities;
    bool enabled;
    std::vector<Step> steps;
};

constexpr SensorCapabilities kAllSensors{true, true, true};
constexpr SensorState kCover{true, false, false};
constexpr SensorState kEmpty{false, true, false};
constexpr SensorState kNear{false, false, true};
constexpr SensorState kEmptyNear{false, true, true};
constexpr SensorState kCoverEmpty{true, true, false};
constexpr SensorState kFine{};

const StatusCase kStatusCases[] = {
    {"0x32 cover open", kAllSensors, true, {{kCover, 114, 201, {"status 11"}, true, false, false}}},
    {"0x33 cover wins over paper",
     kAllSensors,
     true,
     {{kCoverEmpty, 114, 201, {"status 11", "status 24"}, true, true, false}}},
    {"0x31 without empty sensor",
     {true, false, true},
     true,
     {{kEmpty, 114, 203, {}, false, false, false}}},
    {"0x34 0x35 0x30 with near-end sensor",
     kAllSensors,
     true,
     {{kNear, 0, 0, {"status 25"}, false, false, true},
      {kEmptyNear, 114, 203, {"status 24"}, false, true, true},
      {kFine, 0, 0, {"status 26"}, false, false, false}}},
    {"0x31 0x30 without near-end sensor",
     {true, true, false},
     true,
     {{kEmpty, 114, 203, {"status 24"}, false, true, false},
      {kFine, 0, 0, {"status 26"}, false, false, false}}},
    {"disabled: properties only",
     kAllSensors,
     false,
     {{kNear, 0, 0, {}, false, false, true}, {kFine, 0, 0, {}, false, false, false}}},
};

TEST_F(OutputEngineTest, StatusRepliesToSynchronousSends) {
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        m_status.Reset();
        m_status.SetSensorCapabilities(c.capabilities);
        m_host.enabled = c.enabled;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            m_printer.SetSensors(step.sensors);
            m_host.ClearLog();
            m_host.resultCodeExtended = 0;
            EXPECT_EQ(m_engine.SendAndWaitStatus(nullptr, 0), step.result);
            if (step.result == OPOS_E_EXTENDED) {
                EXPECT_EQ(m_host.resultCodeExtended.load(), step.extended);
            }
            EXPECT_EQ(m_host.Events(), step.events);
            EXPECT_EQ(m_status.CoverOpen(), step.coverOpen);
            EXPECT_EQ(m_status.RecEmpty(), step.recEmpty);
            EXPECT_EQ(m_status.RecNearEnd(), step.recNearEnd);
            EXPECT_EQ(m_port->RingCount(), 0u);  // the reply was taken out of the ring
        }
    }
}

// Bytes the printer sends unasked reach the window: zeros are skipped, ESC takes two bytes
// along (here a byte that would be a status reply), a status byte counts in AsyncMode while
// not in error, anything else is dropped.
TEST_F(OutputEngineTest, WindowDrainsTheRingByItsRules) {
    struct Case {
        const char* name;
        bool async;
        LONG state;
        Bytes bytes;
        Timeline events;
        bool coverOpen;
    };
    const Case cases[] = {
        {"async",
         true,
         OPOS_S_IDLE,
         {0x00, 0x1B, 0x33, 0x34, 0x36, 0x41},
         {"status 11", "status 25"},
         true},
        {"async in error", true, OPOS_S_ERROR, {0x32}, {}, false},
        {"synchronous", false, OPOS_S_IDLE, {0x32}, {}, false},
        {"ESC at the end", true, OPOS_S_IDLE, {0x1B}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_status.Reset();
        m_host.asyncMode = c.async;
        m_host.state = c.state;
        m_host.ClearLog();
        const int drains = m_window->Drains();
        ASSERT_TRUE(m_printer.Send(std::span<const BYTE>(c.bytes)));
        ASSERT_GT(m_window->Drains(drains + 1), drains);
        m_window->Run([] {});  // a split delivery is drained by then as well
        EXPECT_EQ(m_host.Events(), c.events);
        EXPECT_EQ(m_status.CoverOpen(), c.coverOpen);
        EXPECT_EQ(m_port->RingCount(), 0u);
        EXPECT_EQ(m_engine.QueuedJobs(), 0u);
    }
}

}  // namespace
}  // namespace qlpos::test
