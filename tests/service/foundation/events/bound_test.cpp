// The bound on queued status updates: a storm of them while events are frozen keeps the
// newest kStatusUpdateLimit in order and every other event, and the count behind the bound
// follows every way records leave the queue.
#include <string>
#include <utility>

#include "tests/service/foundation/events/sink_fixture.h"

namespace qlpos::test {
namespace {

constexpr LONG kLimit = static_cast<LONG>(EventSink::kStatusUpdateLimit);

TEST_F(SinkTest, AFrozenStatusStormKeepsTheNewestStatesAndEveryOtherEvent) {
    MakeSink();
    m_sink->SetFrozen(true);
    constexpr LONG kStorm = 5 * kLimit;
    // Status updates numbered 0 .. kStorm - 1, an output completion after every hundredth.
    std::vector<std::pair<std::u16string, LONG>> queued;
    for (LONG i = 0; i < kStorm; ++i) {
        ASSERT_TRUE(m_sink->QueueEvent(EventRecord::StatusUpdate(i)));
        queued.emplace_back(u"SOStatusUpdate", i);
        if (i % 100 == 0) {
            ASSERT_TRUE(m_sink->QueueEvent(EventRecord::OutputComplete(i / 100 + 1)));
            queued.emplace_back(u"SOOutputComplete", i / 100 + 1);
        }
    }
    const size_t completions = static_cast<size_t>(kStorm / 100 + 1);
    EXPECT_EQ(m_sink->QueuedCount(), static_cast<size_t>(kLimit) + completions);
    EXPECT_EQ(m_sink->DroppedStatusUpdates(), static_cast<size_t>(kStorm - kLimit));

    m_sink->SetFrozen(false);
    ASSERT_TRUE(m_control->WaitForCalls(static_cast<size_t>(kLimit) + completions));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    // What was queued, less the oldest status updates, in queue order.
    std::erase_if(queued, [](const auto& event) {
        return event.first == u"SOStatusUpdate" && event.second < kStorm - kLimit;
    });
    const auto calls = m_control->Calls();
    ASSERT_EQ(calls.size(), queued.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, queued[i].first) << i;
        EXPECT_EQ(calls[i].args.at(0), queued[i].second) << i;
    }
}

TEST_F(SinkTest, StatusUpdatesThatLeftTheQueueDoNotCountAgainstTheBound) {
    MakeSink(nullptr, false);
    const auto fill = [&] {
        for (LONG i = 0; i < kLimit; ++i)
            m_sink->QueueEvent(EventRecord::StatusUpdate(i));
    };
    const struct {
        const char* how;
        std::function<void()> empty;
    } kWays[] = {
        {"removed by a filter",
         [&] {
             m_sink->RemoveEvents(
                 [](const EventRecord& record) { return record.kind == EventKind::StatusUpdate; });
         }},
        {"discarded", [&] { m_sink->DiscardEvents(); }},
    };
    for (const auto& way : kWays) {
        fill();
        way.empty();
        fill();
        EXPECT_EQ(m_sink->DroppedStatusUpdates(), 0u) << way.how;
        EXPECT_EQ(m_sink->QueuedCount(), static_cast<size_t>(kLimit)) << way.how;
        m_sink->DiscardEvents();
    }
    // Delivered ones leave too.
    fill();
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(static_cast<size_t>(kLimit)));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    m_sink->SetFrozen(true);
    fill();
    EXPECT_EQ(m_sink->DroppedStatusUpdates(), 0u) << "delivered";
    m_sink->QueueEvent(EventRecord::StatusUpdate(kLimit));
    EXPECT_EQ(m_sink->DroppedStatusUpdates(), 1u) << "one over the bound";
}

}  // namespace
}  // namespace qlpos::test
