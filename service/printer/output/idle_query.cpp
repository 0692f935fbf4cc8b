// COutputEngine: the gate of the idle status queries, which go out only while nothing else
// waits for a reply and hold back the transmissions that start while they are out.
#include "platform/opos/opos.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/output_engine_core.h"

using namespace output_detail;

bool COutputEngine::BeginIdleQuery(DWORD limitMs) {
    Core& core = *m_core;
    CLock guard(core.lock);
    if (!core.jobs.empty() || core.awaitingAsync.load() || core.syncStatus.load() != kSyncIdle ||
        core.immediate.load() || core.idleQuery.load() != kIdleNone ||
        m_host.GetState() != OPOS_S_IDLE)
        return false;
    core.idleAnswered = false;
    core.idleQueryEndsMs = SteadyMs() + limitMs;
    core.idleQuery = kIdleAwaiting;
    return true;
}

bool COutputEngine::BeginIdleReply() {
    int expected = kIdleAwaiting;
    return m_core->idleQuery.compare_exchange_strong(expected, kIdleTaking);
}

void COutputEngine::EndIdleReply() {
    m_core->idleAnswered = true;
    m_core->idleQuery = kIdleNone;
    m_core->Notify();
}

bool COutputEngine::WaitIdleReply(const std::atomic<bool>& stop) {
    Core& core = *m_core;
    const auto ends = std::chrono::steady_clock::time_point(
        std::chrono::milliseconds(core.idleQueryEndsMs.load()));
    CLock wait(core.waitLock);
    core.waitChanged.wait_until(wait.Std(), ends,
                                [&] { return stop.load() || core.idleQuery.load() == kIdleNone; });
    // A reply being handled right now is the query's.
    core.waitChanged.wait(wait.Std(), [&] { return core.idleQuery.load() != kIdleTaking; });
    return core.idleAnswered.load();
}

void COutputEngine::EndIdleQuery() {
    Core& core = *m_core;
    {
        CLock guard(core.lock);
        int expected = kIdleAwaiting;
        core.idleQuery.compare_exchange_strong(expected, kIdleNone);
    }
    core.Notify();
}

void COutputEngine::WakeIdleQuery() {
    m_core->Notify();
}
