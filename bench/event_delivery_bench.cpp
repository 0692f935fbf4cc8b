// Event delivery through the EventSink's real thread: the latency from QueueEvent to the
// control object's call, the throughput of a burst, and the producer's cost of queueing alone
// (a frozen sink, so nothing is delivered meanwhile). The control object counts its calls and
// wakes the benchmark thread on each.
#include <benchmark/benchmark.h>

#include <atomic>

#include "service/foundation/event_sink.h"

namespace {

class CCountingControl final : public IDispatch {
  public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        *ids = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        m_calls.fetch_add(1, std::memory_order_release);
        m_calls.notify_all();
        return S_OK;
    }

    // Blocks until at least count calls have been made.
    void WaitFor(unsigned count) {
        for (unsigned seen = m_calls.load(std::memory_order_acquire); seen < count;
             seen = m_calls.load(std::memory_order_acquire))
            m_calls.wait(seen, std::memory_order_acquire);
    }
    unsigned Calls() const { return m_calls.load(std::memory_order_acquire); }

  private:
    std::atomic<unsigned> m_calls{0};
};

void BM_QueueToCall(benchmark::State& state) {
    CCountingControl control;
    auto sink = CreateEventSink(&control, nullptr);
    sink->StartDelivery();
    unsigned expected = 0;
    for (auto _ : state) {
        sink->QueueEvent(EventRecord::StatusUpdate(1001));
        control.WaitFor(++expected);
    }
    sink->StopDelivery();
}
BENCHMARK(BM_QueueToCall)->UseRealTime();

void BM_BurstDelivered(benchmark::State& state) {
    CCountingControl control;
    auto sink = CreateEventSink(&control, nullptr);
    sink->StartDelivery();
    const auto burst = static_cast<unsigned>(state.range(0));
    unsigned expected = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < burst; ++i)
            sink->QueueEvent(EventRecord::OutputComplete(static_cast<LONG>(i)));
        expected += burst;
        control.WaitFor(expected);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * burst);
    sink->StopDelivery();
}
BENCHMARK(BM_BurstDelivered)->Arg(16)->Arg(256)->UseRealTime();

void BM_QueueWhileFrozen(benchmark::State& state) {
    CCountingControl control;
    auto sink = CreateEventSink(&control, nullptr);
    sink->StartDelivery();
    sink->SetFrozen(true);
    unsigned queued = 0;
    for (auto _ : state) {
        sink->QueueEvent(EventRecord::StatusUpdate(1001));
        if (++queued % 1024 == 0) {
            state.PauseTiming();
            sink->DiscardEvents();
            state.ResumeTiming();
        }
    }
    sink->StopDelivery();
}
BENCHMARK(BM_QueueWhileFrozen);

}  // namespace

BENCHMARK_MAIN();
