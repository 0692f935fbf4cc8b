// The application's answer to an error event: the preset by locus, what a clear answer
// purges, what reaches the owner's window, and the MSR's hooks around delivery.
#include <atomic>

#include "controls/event_sink.h"
#include "tests/service/foundation/events/sink_fixture.h"

namespace qlpos::test {
namespace {

using Names = std::vector<std::u16string>;
using Values = std::vector<LONG>;

struct PresetCase {
    const char* name;
    std::vector<LONG> loci;      // error events queued in this order
    std::optional<LONG> answer;  // what the application answers to each (nullopt: the preset)
    Values presets;              // the answer slot each call found
    Values posted;               // what the window received
};

class PresetTest : public SinkTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(PresetTest, AnswerSlotIsPresetByLocusAndEveryAnswerIsPosted) {
    const PresetCase& c = GetParam();
    m_control->AnswerErrors([answer = c.answer](const InvokeCall&) { return answer; });
    MakeSink(nullptr, false);
    for (LONG locus : c.loci)
        m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, locus));
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(c.presets.size()));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    ASSERT_TRUE(PumpUntil([&] { return m_answers.size() >= c.posted.size(); }));
    Values presets;
    for (const InvokeCall& call : m_control->Calls())
        presets.push_back(call.args.back());
    EXPECT_EQ(presets, c.presets);
    EXPECT_EQ(m_answers, c.posted);
}

// A locus the sink does not know keeps the slot as the last answer left it; a clear answer
// leaves 0 behind.
INSTANTIATE_TEST_SUITE_P(
    ByLocus, PresetTest,
    ::testing::Values(
        PresetCase{"Output", {OPOS_EL_OUTPUT}, std::nullopt, {OPOS_ER_RETRY}, {OPOS_ER_RETRY}},
        PresetCase{"Input", {OPOS_EL_INPUT}, std::nullopt, {OPOS_ER_CLEAR}, {OPOS_ER_CLEAR}},
        PresetCase{"InputData",
                   {OPOS_EL_INPUT_DATA},
                   std::nullopt,
                   {OPOS_ER_CONTINUEINPUT},
                   {OPOS_ER_CONTINUEINPUT}},
        PresetCase{"UnknownLocusAfterRetry",
                   {OPOS_EL_OUTPUT, 9},
                   std::nullopt,
                   {OPOS_ER_RETRY, OPOS_ER_RETRY},
                   {OPOS_ER_RETRY, OPOS_ER_RETRY}},
        PresetCase{"UnknownLocusAfterClear",
                   {OPOS_EL_INPUT, 9},
                   std::nullopt,
                   {OPOS_ER_CLEAR, 0},
                   {OPOS_ER_CLEAR, 0}},
        PresetCase{"UnknownLocusFirst", {9}, std::nullopt, {0}, {0}},
        PresetCase{"ApplicationAnswers", {OPOS_EL_OUTPUT, 9}, 77, {OPOS_ER_RETRY, 77}, {77, 77}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SinkTest, ClearAnswerRemovesQueuedOutputErrorsAndKeepsTheOtherEvents) {
    m_control->AnswerErrors([](const InvokeCall&) { return OPOS_ER_CLEAR; });
    MakeSink(nullptr, false);
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::OutputComplete(1));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_REC_EMPTY));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_TIMEOUT, 0, OPOS_EL_OUTPUT));
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(3));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(CallNames(m_control->Calls()),
              (Names{u"SOError", u"SOOutputComplete", u"SOStatusUpdate"}));
    ASSERT_TRUE(PumpUntil([&] { return !m_answers.empty(); }));
    EXPECT_EQ(m_answers, (Values{OPOS_ER_CLEAR}));
}

TEST_F(SinkTest, RetryAnswerRemovesOnlyTheDeliveredError) {
    MakeSink(nullptr, false);
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_TIMEOUT, 0, OPOS_EL_OUTPUT));
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(2));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{OPOS_E_EXTENDED, OPOS_E_TIMEOUT}));
    ASSERT_TRUE(PumpUntil([&] { return m_answers.size() >= 2; }));
    EXPECT_EQ(m_answers, (Values{OPOS_ER_RETRY, OPOS_ER_RETRY}));
}

TEST_F(SinkTest, ClearOfAnErrorItsFilterKeepsStillRemovesThatError) {
    // Without an owner the clear filter takes output errors only; an input error answered
    // with clear must still leave the queue, or it would come back for ever.
    m_control->AnswerErrors([](const InvokeCall&) { return OPOS_ER_CLEAR; });
    MakeSink(nullptr, false);
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT));
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_IDLE));
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(2));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(CallNames(m_control->Calls()), (Names{u"SOError", u"SOStatusUpdate"}));
}

// The MSR's use of the hooks: input purged on clear with its count reset, only a clear
// answer posted, data held until the application allows it, the card loaded just before.
class CMsrLikeOwner final : public IEventSinkOwner {
  public:
    bool ReadyFor(const EventRecord&) const override { return dataEventEnabled.load(); }
    void BeforeDelivery(const EventRecord& record) override {
        prepared.push_back(record.value);  // delivery thread only
        if (record.kind == EventKind::Data) {
            dataEventEnabled = false;
            --dataCount;
        }
    }
    bool ClearedBy(const EventRecord& record) const override { return IsInputEvent(record); }
    void OnCleared() override { dataCount = 0; }
    bool PostsErrorResponse(LONG response) const override { return response == OPOS_ER_CLEAR; }

    std::atomic<bool> dataEventEnabled{true};
    std::atomic<int> dataCount{0};
    std::vector<LONG> prepared;
};

TEST_F(SinkTest, OwnerHoldsEventsUntilReadyAndPreparesEachJustBeforeItsCall) {
    CMsrLikeOwner owner;
    owner.dataEventEnabled = false;
    MakeSink(&owner);
    owner.dataCount = 2;
    m_sink->QueueEvent(EventRecord::Data(101, {}));
    m_sink->QueueEvent(EventRecord::Data(102, {}));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_TRUE(m_control->Calls().empty());

    // Each enable lets exactly one data event through, as DataEventEnabled does.
    m_control->OnInvoke([&](const InvokeCall& call) {
        EXPECT_EQ(owner.prepared.back(), call.args.front()) << "called before its preparation";
    });
    owner.dataEventEnabled = true;
    m_sink->OwnerChanged();
    ASSERT_TRUE(m_control->WaitForCalls(1));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{101}));
    owner.dataEventEnabled = true;
    m_sink->OwnerChanged();
    ASSERT_TRUE(m_control->WaitForCalls(2));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    m_control->OnInvoke(nullptr);
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{101, 102}));
    EXPECT_EQ(owner.dataCount.load(), 0);
}

TEST_F(SinkTest, OwnersClearPurgesInputResetsItsCountAndPostsOnlyClear) {
    CMsrLikeOwner owner;
    owner.dataEventEnabled = false;
    MakeSink(&owner);
    // Answer continue to the first error, clear to the second.
    m_control->AnswerErrors([n = 0](const InvokeCall&) mutable -> std::optional<LONG> {
        return ++n == 1 ? OPOS_ER_CONTINUEINPUT : OPOS_ER_CLEAR;
    });
    owner.dataCount = 3;
    m_sink->QueueEvent(EventRecord::Data(101, {}));
    m_sink->QueueEvent(EventRecord::Data(102, {}));
    m_sink->QueueEventAheadOfData(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT_DATA));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_EXTENDED, 0x6F6F6F00, OPOS_EL_INPUT, {1, 2}));
    m_sink->QueueEvent(EventRecord::Data(103, {}));
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_IDLE));
    // Each enable lets events through up to and including the next data event.
    const auto enableAndWait = [&](size_t calls) {
        owner.dataEventEnabled = true;
        m_sink->OwnerChanged();
        ASSERT_TRUE(m_control->WaitForCalls(calls));
        ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    };
    enableAndWait(2);  // the INPUT_DATA error (answered continue), data 101
    enableAndWait(3);  // data 102
    enableAndWait(5);  // the INPUT error (answered clear), the status event the purge left
    EXPECT_EQ(FirstArgs(m_control->Calls()),
              (Values{OPOS_E_FAILURE, 101, 102, OPOS_E_EXTENDED, PTR_SUE_IDLE}));
    EXPECT_EQ(m_sink->QueuedCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return !m_answers.empty(); }));
    EXPECT_EQ(m_answers, (Values{OPOS_ER_CLEAR}));
    EXPECT_EQ(owner.dataCount.load(), 0);
}

TEST_F(SinkTest, OwnersClearRemovesQueuedDataBehindTheError) {
    CMsrLikeOwner owner;
    m_control->AnswerErrors([](const InvokeCall&) { return OPOS_ER_CLEAR; });
    MakeSink(&owner, false);
    owner.dataCount = 1;
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT));
    m_sink->QueueEvent(EventRecord::Data(101, {}));
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_TIMEOUT, 0, OPOS_EL_OUTPUT));
    ASSERT_TRUE(m_sink->StartDelivery());
    ASSERT_TRUE(m_control->WaitForCalls(2));
    ASSERT_TRUE(m_sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(FirstArgs(m_control->Calls()), (Values{OPOS_E_FAILURE, OPOS_E_TIMEOUT}));
    EXPECT_EQ(owner.dataCount.load(), 0);
}

// The real control objects' event dispatch: the handler's answer comes back to the window.
TEST_F(SinkTest, ControlObjectsErrorHandlerAnswerReachesTheWindow) {
    auto handlers = std::make_shared<opos::Events>();
    std::atomic<int> statusEvents{0};
    handlers->ErrorEvent = [](opos::Long rc, opos::Long ext, opos::Long locus,
                              opos::Long& response) {
        EXPECT_EQ(rc, OPOS_E_EXTENDED);
        EXPECT_EQ(ext, OPOS_EPTR_COVER_OPEN);
        EXPECT_EQ(locus, OPOS_EL_OUTPUT);
        EXPECT_EQ(response, OPOS_ER_RETRY);
        response = OPOS_ER_CLEAR;
    };
    handlers->StatusUpdateEvent = [&](opos::Long) { ++statusEvents; };
    ComPtr<opos::CEventDispatch> dispatch = opos::CEventDispatch::Create(handlers);
    auto sink = CreateEventSink(dispatch.Get(), m_window);
    ASSERT_NE(sink, nullptr);
    sink->QueueEvent(EventRecord::Error(OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN, OPOS_EL_OUTPUT));
    sink->QueueEvent(EventRecord::Error(OPOS_E_TIMEOUT, 0, OPOS_EL_OUTPUT));
    sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_COVER_OK));
    ASSERT_TRUE(sink->StartDelivery());
    ASSERT_TRUE(PumpUntil([&] { return !m_answers.empty() && statusEvents == 1; }));
    ASSERT_TRUE(sink->WaitUntilIdle(kLimitMs));
    EXPECT_EQ(m_answers, (Values{OPOS_ER_CLEAR}));
    EXPECT_TRUE(sink->StopDelivery());
    dispatch->Disconnect();
}

}  // namespace
}  // namespace qlpos::test
