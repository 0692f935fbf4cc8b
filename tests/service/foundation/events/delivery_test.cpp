// Delivery through the real thread: the form of each call on the control object, queue order,
// FreezeEvents, placement ahead of data, filtering and discarding, producers on many threads.
#include <algorithm>
#include <thread>

#include "tests/service/foundation/events/sink_fixture.h"

namespace qlpos::test {
namespace {

using Names = std::vector<std::u16string>;
using Values = std::vector<LONG>;

// The second argument of MakeSink keeps the delivery thread from starting. The five lookups are
// there all the same, so they belong to making the sink and not to the first delivery.
TEST_F(SinkTest, LooksUpEachEventMethodByNameOnce) {
    MakeSink(nullptr, false);
    const auto queries = m_control->IdQueries();
    ASSERT_EQ(queries.size(), 5u);
    Names names;
    for (const IdQuery& query : queries) {
        names.push_back(query.name);
        EXPECT_EQ(query.count, 1u);
        EXPECT_EQ(query.lcid, LOCALE_SYSTEM_DEFAULT);
        EXPECT_TRUE(query.riidNull);
    }
    // Sorted because the test fixes which names are looked up, not in which order.
    std::ranges::sort(names);
    EXPECT_EQ(names, (Names{u"SOData", u"SODirectIO", u"SOError", u"SOOutputComplete",
                            u"SOStatusUpdate"}));
}

TEST_F(SinkTest, CallsEachKindAsAPositionalMethodWithItsArguments) {
    MakeSink(nullptr, false);
    // Queued before the thread runs: they wait in order.
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_COVER_OPEN));
    m_sink->QueueEvent(EventRecord::OutputComplete(7));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::Data(0x00254C, {1, 2, 3}));
    ASSERT_TRUE(m_sink->StartDelivery());
    // A call counts as soon as it has begun, so four calls may be reached while the last is still
    // running. Waiting for idle as well lets it finish and gives a surplus call the chance to show
    // up in the size check.
    ASSERT_TRUE(m_control->WaitForCalls(4));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));

    const auto calls = m_control->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(CallNames(calls),
              (Names{u"SOStatusUpdate", u"SOOutputComplete", u"SOError", u"SOData"}));
    EXPECT_EQ(calls[0].args, (Values{PTR_SUE_COVER_OPEN}));
    EXPECT_EQ(calls[1].args, (Values{7}));
    // The answer slot arrives preset for an output error.
    EXPECT_EQ(calls[2].args,
              (Values{OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN, OPOS_EL_OUTPUT, OPOS_ER_RETRY}));
    EXPECT_EQ(calls[2].vts, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_I4, VT_I4 | VT_BYREF}));
    // Only the status value reaches the control object; the bytes 1, 2, 3 of the record are not
    // among the arguments.
    EXPECT_EQ(calls[3].args, (Values{0x00254C}));
    for (const InvokeCall& call : calls) {
        EXPECT_EQ(call.lcid, LOCALE_USER_DEFAULT);
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        EXPECT_TRUE(call.riidNull);
        EXPECT_EQ(call.namedArgs, 0u);
        EXPECT_FALSE(call.resultAsked || call.excepInfoAsked || call.argErrAsked);
    }
    EXPECT_EQ(m_sink->QueuedCount(), 0u);
}

TEST_F(SinkTest, FreezeHoldsQueuedEventsAndAThawReleasesThemInOrder) {
    MakeSink();
    m_sink->SetFrozen(true);
    for (LONG value : {PTR_SUE_COVER_OPEN, PTR_SUE_COVER_OK, PTR_SUE_REC_EMPTY})
        ASSERT_TRUE(m_sink->QueueEvent(EventRecord::StatusUpdate(value)));
    // The thread is waiting with nothing it may deliver: the three are held, not lost.
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_TRUE(m_control->Calls().empty());
    EXPECT_EQ(m_sink->QueuedCount(), 3u);

    m_sink->SetFrozen(false);
    ASSERT_TRUE(m_control->WaitForCalls(3));
    EXPECT_EQ(FirstArgs(m_control->Calls()),
              (Values{PTR_SUE_COVER_OPEN, PTR_SUE_COVER_OK, PTR_SUE_REC_EMPTY}));
}

TEST_F(SinkTest, FreezeDuringACallLetsThatCallFinishAndHoldsTheNext) {
    // Calls are numbered from 0, so this holds the first one open and the freeze is certain to
    // fall inside it.
    m_control->BlockCall(0);
    MakeSink();
    m_sink->QueueEvent(EventRecord::OutputComplete(1));
    ASSERT_TRUE(m_control->WaitForCalls(1));
    // Has to return while the call is still blocked. If SetFrozen waited for the running call, the
    // test would hang here, because Unblock comes later.
    m_sink->SetFrozen(true);
    m_sink->QueueEvent(EventRecord::OutputComplete(2));
    m_control->Unblock();
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{1}));
    m_sink->SetFrozen(false);
    ASSERT_TRUE(m_control->WaitForCalls(2));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{1, 2}));
}

struct AheadCase {
    const char* name;
    std::vector<EventRecord> queued;  // queued in this order before the error
    Values expected;                  // first arguments of the calls, in delivery order
};

class AheadOfDataTest : public SinkTest, public ::testing::WithParamInterface<AheadCase> {};

// Delivery starts only after the error has been placed, so the order of the calls shows the order
// in the queue and no timing plays a part.
TEST_P(AheadOfDataTest, ErrorGoesBeforeTheFirstDataEventOrLast) {
    MakeSink(nullptr, false);
    for (const EventRecord& record : GetParam().queued)
        m_sink->QueueEvent(record);
    ASSERT_TRUE(
        m_sink->QueueEventAheadOfData(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT_DATA)));
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(GetParam().expected.size()));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), GetParam().expected);
}

// An error's first argument is its result code, which is how it is told apart in the expected
// values. In DataFirst the new error passes the data event 10, while the timeout error queued
// behind that data stays behind it: OPOS_E_FAILURE, 10, OPOS_E_TIMEOUT.
INSTANTIATE_TEST_SUITE_P(
    Placement, AheadOfDataTest,
    ::testing::Values(AheadCase{"EmptyQueue", {}, {OPOS_E_FAILURE}},
                      AheadCase{"NoData",
                                {EventRecord::StatusUpdate(1), EventRecord::OutputComplete(2)},
                                {1, 2, OPOS_E_FAILURE}},
                      AheadCase{"BeforeFirstOfTwoData",
                                {EventRecord::StatusUpdate(1), EventRecord::Data(10, {}),
                                 EventRecord::Data(20, {})},
                                {1, OPOS_E_FAILURE, 10, 20}},
                      AheadCase{
                          "DataFirst",
                          {EventRecord::Data(10, {}), EventRecord::Error(OPOS_E_TIMEOUT, 0, 2)},
                          {OPOS_E_FAILURE, 10, OPOS_E_TIMEOUT}}),
    [](const auto& info) { return std::string(info.param.name); });

// Of six records the two errors with OPOS_EL_OUTPUT go and four stay, among them the error with
// OPOS_EL_INPUT. Filtering a second time finds nothing and returns 0, which shows that the first
// pass took all matches.
TEST_F(SinkTest, RemoveEventsTakesWhatTheFilterSelectsAndKeepsTheOrderOfTheRest) {
    MakeSink(nullptr, false);
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::OutputComplete(1));
    m_sink->QueueEvent(EventRecord::Data(30, {}));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_TIMEOUT, 0, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT));
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_IDLE));

    EXPECT_EQ(m_sink->RemoveEvents(IsOutputError), 2u);
    EXPECT_EQ(m_sink->RemoveEvents(IsOutputError), 0u);
    EXPECT_EQ(m_sink->QueuedCount(), 4u);
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(4));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{1, 30, OPOS_E_FAILURE, PTR_SUE_IDLE}));
}

// Both input loci count as input, OPOS_EL_INPUT and OPOS_EL_INPUT_DATA, so three of the five
// records go: the data event and two errors.
TEST_F(SinkTest, InputFilterTakesDataAndInputErrorsOnly) {
    MakeSink(nullptr, false);
    m_sink->QueueEvent(EventRecord::Data(30, {}));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT_DATA));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_TIMEOUT, 0, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_IDLE));
    EXPECT_EQ(m_sink->RemoveEvents(IsInputEvent), 3u);
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(2));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{OPOS_E_TIMEOUT, PTR_SUE_IDLE}));
}

TEST_F(SinkTest, DiscardedEventsAreNeverDeliveredAndLaterOnesAre) {
    MakeSink();
    // Frozen before anything is queued; otherwise the running thread could deliver some of the
    // three before they are discarded.
    m_sink->SetFrozen(true);
    for (LONG id = 1; id <= 3; ++id)
        m_sink->QueueEvent(EventRecord::OutputComplete(id));
    m_sink->DiscardEvents();
    EXPECT_EQ(m_sink->QueuedCount(), 0u);
    m_sink->SetFrozen(false);
    m_sink->QueueEvent(EventRecord::OutputComplete(4));
    ASSERT_TRUE(m_control->WaitForCalls(1));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{4}));
}

// Record 1 is inside its call when the queue is emptied, and record 3 then becomes the front. A
// thread that removed whatever is in front after its call would lose 3, and one that kept 1 would
// call it twice.
TEST_F(SinkTest, ARecordRemovedWhileItIsDeliveredIsNotDeliveredAgain) {
    m_control->BlockCall(0);
    MakeSink();
    m_sink->QueueEvent(EventRecord::OutputComplete(1));
    m_sink->QueueEvent(EventRecord::OutputComplete(2));
    ASSERT_TRUE(m_control->WaitForCalls(1));
    m_sink->DiscardEvents();
    m_sink->QueueEvent(EventRecord::OutputComplete(3));
    m_control->Unblock();
    ASSERT_TRUE(m_control->WaitForCalls(2));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{1, 3}));
}

TEST_F(SinkTest, HandlerMayQueueFromInsideItsCall) {
    MakeSink();
    // Runs within the delivery call itself: 1 queues 2, 2 queues 3, and 3 ends the chain. It would
    // hang if the sink made the call while holding a lock that QueueEvent needs.
    m_control->OnInvoke([sink = m_sink.get()](const InvokeCall& call) {
        if (call.args.front() < 3)
            sink->QueueEvent(EventRecord::StatusUpdate(call.args.front() + 1));
    });
    m_sink->QueueEvent(EventRecord::StatusUpdate(1));
    ASSERT_TRUE(m_control->WaitForCalls(3));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    // The handler holds a plain pointer to the sink, so it is taken out while the sink still
    // exists.
    m_control->OnInvoke(nullptr);
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{1, 2, 3}));
}

// Each value carries its producer and its place: 20017 is number 17 from producer 2, which works
// as long as kEach stays below 10000. The 1000 updates must also fit the sink's bound on queued
// status updates, or slow delivery could drop some.
TEST_F(SinkTest, EventsFromSeveralThreadsAllArriveOnceInEachProducersOrder) {
    MakeSink();
    constexpr LONG kThreads = 4;
    constexpr LONG kEach = 250;
    std::vector<std::thread> producers;
    for (LONG t = 0; t < kThreads; ++t) {
        // t is captured by copy because the loop changes it while earlier threads are running.
        producers.emplace_back([&, t] {
            for (LONG i = 0; i < kEach; ++i) {
                // Every producer also filters, as ClearOutput does from its thread.
                if (i % 50 == 0)
                    m_sink->RemoveEvents(IsOutputError);
                m_sink->QueueEvent(EventRecord::StatusUpdate(t * 10000 + i));
            }
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_TRUE(m_control->WaitForCalls(kThreads * kEach));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    const Values values = FirstArgs(m_control->Calls());
    ASSERT_EQ(values.size(), static_cast<size_t>(kThreads * kEach));
    std::vector<LONG> next(kThreads, 0);
    for (LONG value : values) {
        const LONG t = value / 10000;
        // Expecting exactly the next number catches a repeat as well as a swap; together with the
        // total above, it shows that nothing was lost.
        ASSERT_EQ(value % 10000, next[t]) << "producer " << t << " out of order";
        ++next[t];
    }
}

TEST_F(SinkTest, AControlObjectWithoutTheMethodsReceivesNothingAndTheQueueStillDrains) {
    // Must be replaced before MakeSink, since the method names are looked up when the sink is
    // made.
    m_control = CFakeControlObject::Create({u"SOOutputComplete"});
    MakeSink();
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_IDLE));
    m_sink->QueueEvent(EventRecord::OutputComplete(5));
    ASSERT_TRUE(m_control->WaitForCalls(2));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    const auto calls = m_control->Calls();
    // The call for the missing method is still made, with DISPID_UNKNOWN, and not skipped. That is
    // why two calls are awaited and why the record leaves the queue like any other.
    EXPECT_EQ(calls[0].dispid, DISPID_UNKNOWN);
    EXPECT_EQ(calls[1].dispid, kFakeOutputComplete);
    EXPECT_EQ(m_sink->QueuedCount(), 0u);
}

}  // namespace
}  // namespace qlpos::test
