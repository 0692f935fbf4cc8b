#include "service/printer/output/idle_status.h"

#include <chrono>
#include <system_error>

namespace {

constexpr BYTE kStatusRequest[] = {0x1B, 0x76};  // ESC v

}  // namespace

bool CIdleStatusPoller::Start(DWORD intervalMs) {
    m_intervalMs = intervalMs;
    if (intervalMs == 0 || m_thread.joinable())
        return true;
    m_stop = false;
    try {
        m_thread = std::thread(&CIdleStatusPoller::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CIdleStatusPoller::Stop() {
    if (!m_thread.joinable())
        return;
    {
        CLock guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_engine.WakeIdleQuery();
    m_thread.join();
}

void CIdleStatusPoller::Run() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        next += std::chrono::milliseconds(m_intervalMs.load());
        {
            CLock wait(m_lock);
            if (m_wake.wait_until(wait.Std(), next, [this] { return m_stop.load(); }))
                return;
        }
        bool answered = false;
        if (m_host.IsDeviceEnabled() && Ask(&answered) && !answered && !m_stop.load())
            m_status.IdleQueryUnanswered();
        // A query that took longer than an interval (or a machine that slept) does not make up
        // for the time lost with queries back to back.
        const auto now = std::chrono::steady_clock::now();
        if (now - next > std::chrono::milliseconds(m_intervalMs.load()))
            next = now;
    }
}

bool CIdleStatusPoller::Ask(bool* answered) {
    // Busy printing or waiting for a reply: that reply tells the status instead.
    if (!m_engine.BeginIdleQuery(m_replyLimitMs.load()))
        return false;
    CPort* port = m_host.OutputPort();
    m_queries.fetch_add(1);
    const bool sent =
        port && port->Write(kStatusRequest, sizeof kStatusRequest) == sizeof kStatusRequest;
    *answered = sent && m_engine.WaitIdleReply(m_stop);
    m_engine.EndIdleQuery();
    return true;
}
