// CIdleStatusPoller: asks an enabled printer that is idle for its status at an interval, so that
// the cover opened and the paper running out or near its end are reported (StatusUpdateEvent,
// the status properties), and a printer that stopped answering is known to power reporting,
// without waiting for the next print.
//
// A query is ESC v alone, sent only while the output engine has nothing in flight and awaits
// no reply (COutputEngine::BeginIdleQuery); a job or synchronous send that starts meanwhile
// waits for the query's reply, at most kReplyLimitMs. The reply takes the usual road of a status
// reply (printer_status.h), so events are raised only on a change. A query left unanswered
// within kReplyLimitMs, or one the port did not take, reports the printer gone to power
// reporting, whose events come only while PowerNotify is enabled
// (CPrinterStatus::IdleQueryUnanswered).
//
// Threads. Start and Stop belong to the application thread; the poller's own thread asks.
// Stop returns once the thread has ended: at most one port Write and the end of one wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/wintypes.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/output_host.h"
#include "service/printer/output/printer_status.h"

class CIdleStatusPoller {
  public:
    // How long the reply to a query is awaited: a printer that is idle answers at once, so a
    // printer silent this long is gone, and a print that starts while a query is out waits no
    // longer than this.
    static constexpr DWORD kReplyLimitMs = 500;

    CIdleStatusPoller(IOutputHost& host, COutputEngine& engine, CPrinterStatus& status)
        : m_host(host), m_engine(engine), m_status(status) {}
    ~CIdleStatusPoller() { Stop(); }
    CIdleStatusPoller(const CIdleStatusPoller&) = delete;
    CIdleStatusPoller& operator=(const CIdleStatusPoller&) = delete;

    // Asks every intervalMs from now on while the host reads DeviceEnabled (0: never asks,
    // nothing starts). A poller already running goes on with the new interval. FALSE when no
    // thread can start.
    bool Start(DWORD intervalMs);
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // The reply limit (default kReplyLimitMs); tests shorten it.
    void SetReplyLimit(DWORD ms) { m_replyLimitMs = ms; }
    // Queries asked so far (each two bytes written), for the cost of polling.
    unsigned long long Queries() const { return m_queries.load(); }

  private:
    void Run();
    // One query: TRUE when it went out, with answered set to whether the reply came.
    bool Ask(bool* answered);

    IOutputHost& m_host;
    COutputEngine& m_engine;
    CPrinterStatus& m_status;
    std::atomic<DWORD> m_intervalMs{0};
    std::atomic<DWORD> m_replyLimitMs{kReplyLimitMs};
    std::atomic<unsigned long long> m_queries{0};
    // Set (under m_lock) to end the thread; also read by the reply wait.
    std::atomic<bool> m_stop{false};
    CMutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;  // application thread only
};
