// The asynchronous side of COutputEngine: the output thread that sends queued jobs and waits
// for their replies, the replies' completion or error on the window thread, the no-response
// and not-sent reports with the Bluetooth link's detach, and the application's answer to an output
// error.
#include <chrono>
#include <system_error>

#include "platform/base/reply_spin.h"
#include "platform/opos/opos.h"
#include "platform/trace/trace.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/output_engine_core.h"

using namespace output_detail;

namespace {

// How often the thread looks at State again while a reported printer error keeps it from
// reporting no response; replies and answers wake it at once regardless.
constexpr auto kErrorRecheck = std::chrono::milliseconds(100);
// How often a job that the port did not take (a link that is down) is tried again while its
// next report is not yet due: the port is asked to make the link each time, and a link that
// comes back (a printer switched on again) takes the job within this, not only at the next
// report a second later.
constexpr auto kResendStep = std::chrono::milliseconds(100);

}  // namespace

bool COutputEngine::StartOutputThread() {
    if (m_thread.joinable())
        return true;
    auto run = std::make_shared<ThreadRun>();
    try {
        m_thread = std::thread(&COutputEngine::RunOutputThread, m_core, run);
    } catch (const std::system_error&) {
        return false;
    }
    m_run = std::move(run);
    return true;
}

void COutputEngine::StopOutputThread() {
    ClearOutput();
    if (!m_thread.joinable())
        return;
    {
        // Under the host lock: once the flag reads FALSE there, the thread neither closes the
        // port nor reports anything.
        CLock guard(m_core->hostLock);
        m_run->run = false;
    }
    EndThread();
}

bool COutputEngine::EndThread() {
    m_core->Notify();
    m_core->jobSignal.SetEvent();
    std::shared_ptr<ThreadRun> run = std::move(m_run);
    if (run->ended.Wait(kStopLimitMs) == WAIT_OBJECT_0) {
        m_thread.join();
        return true;
    }
    // Still inside a Write: the port must stay until that returns.
    run->portShare = m_host.RetainOutputPort();
    m_thread.detach();
    return false;
}

bool COutputEngine::OutputThreadRunning() const {
    return m_thread.joinable();
}

bool COutputEngine::AwaitingAsyncStatus() const {
    return m_core->awaitingAsync.load();
}

bool COutputEngine::WithHost(Core& core, const std::atomic<bool>& run,
                             const std::function<void(IOutputHost&)>& use) {
    CLock guard(core.hostLock);
    if (!run.load() || !core.host)
        return false;
    use(*core.host);
    return true;
}

void COutputEngine::RunOutputThread(std::shared_ptr<Core> shared, std::shared_ptr<ThreadRun> own) {
    Core& core = *shared;
    std::atomic<bool>& run = own->run;
    while (run.load()) {
        std::shared_ptr<const OutputJob> job;
        bool probe = false;
        unsigned clears = 0;
        {
            CLock guard(core.lock);
            if (!core.jobs.empty()) {
                job = core.jobs.front();  // stays queued until its reply completes it
                probe = core.faultPending.load() || core.timedOut.load();
                core.probing = probe;
                clears = core.clears.load();
            }
        }
        if (!job) {
            core.jobSignal.Wait(INFINITE);
            continue;
        }
        if (probe && !PaceStatusRequest(core, run, clears))
            continue;  // cleared or stopping meanwhile
        // Cleared while the thread paced: the job is gone and nothing is awaited. An idle
        // status query that is out is answered (or given up) first.
        const bool cleared = core.AfterIdleQuery([&core, clears] {
            if (core.clears.load() != clears)
                return true;
            core.awaitingAsync = true;
            return false;
        });
        if (cleared)
            continue;
        CPort* port = nullptr;
        if (!WithHost(core, run, [&](IOutputHost& host) { port = host.OutputPort(); }))
            break;
        // The job's bytes end with its ESC v (see QueueJob); a retry into a printer fault sends
        // the request alone. Bytes the printer did not all take get no reply: that is reported
        // at once instead of after the reply limit.
        const BYTE* bytes = probe ? kStatusRequest : job->bytes.data();
        const DWORD size = probe ? sizeof kStatusRequest : static_cast<DWORD>(job->bytes.size());
        const DWORD limitMs = probe ? core.replyLimitMs.load() : job->replyLimitMs;
        core.lastRequestMs = SteadyMs();
        // A link that is down (a printer unplugged or switched off) gets nothing: one attempt
        // to make it again now, and the job is written only once it is there, so a retry never
        // writes into a dead port. Without a link the job counts as not sent.
        const bool linked = port && (port->LinkUp() || port->TryLink());
        const bool sent = linked && port->Write(bytes, size) == size;
        // A Write that finds the link gone makes it again before it sends, and one that fails
        // part-way counts as not sent: bytes written whole went on the link there is after it.
        if (sent && !probe)
            core.jobLink = port->LinkGeneration();
        job.reset();
        WaitForJobReply(core, run, sent, limitMs);
    }
    own->ended.SetEvent();
}

bool COutputEngine::PaceStatusRequest(Core& core, const std::atomic<bool>& run, unsigned clears) {
    const auto due = std::chrono::steady_clock::time_point(
        std::chrono::milliseconds(core.lastRequestMs.load() + core.probeIntervalMs.load()));
    CLock wait(core.waitLock);
    return !core.waitChanged.wait_until(
        wait.Std(), due, [&] { return !run.load() || core.clears.load() != clears; });
}

void COutputEngine::WaitForJobReply(Core& core, const std::atomic<bool>& run, bool sent,
                                    DWORD limitMs) {
    const auto answered = [&] { return !core.awaitingAsync.load() || !run.load(); };
    // Still running when the window thread completes the job: the next one goes out without
    // a wake-up of this thread, and without taking the wait lock that the completion's notice
    // takes.
    if (sent && SpinForReply(answered))
        return;
    CLock wait(core.waitLock);
    if (sent &&
        core.waitChanged.wait_for(wait.Std(), std::chrono::milliseconds(limitMs), answered)) {
        return;
    }
    {
        wait.Unlock();
        bool unanswered = !sent;
        if (sent) {
            CLock guard(core.lock);
            if (core.awaitingAsync.load()) {
                core.timedOut = true;
                unanswered = true;
            }
        }
        if (unanswered)
            WithHost(core, run, [](IOutputHost& host) { host.ReportPrinterAnswer(false); });
        wait.Lock();
    }
    // No reply in time, or none to wait for. Report it once, unless the printer already is in
    // error: then keep looking, since the error may go (a synchronous send clears it) while the
    // job still waits.
    bool refused = false;  // State error held the report back: nothing is sent unasked then
    for (;;) {
        // A failure that persists (a write failing at once) is reported again only once the
        // error interval has passed since the last report. Until then a job that did not go
        // out is written again (the caller's next round) every resend step: the application
        // asked for it with its retry, and no reply can have come for bytes not sent.
        const auto due = core.NextErrorAt();
        const auto resendAt = std::chrono::steady_clock::now() + kResendStep;
        if (!sent && !refused && resendAt < due) {
            core.waitChanged.wait_until(wait.Std(), resendAt, answered);
            return;
        }
        if (core.waitChanged.wait_until(wait.Std(), due, answered))
            return;
        wait.Unlock();
        const bool reported = ReportOutputFailure(core, run, sent);
        wait.Lock();
        if (reported) {
            core.waitChanged.wait(wait.Std(), answered);
            return;
        }
        refused = true;
        if (core.waitChanged.wait_for(wait.Std(), kErrorRecheck, answered))
            return;
    }
}

bool COutputEngine::ReportOutputFailure(Core& core, const std::atomic<bool>& run, bool sent) {
    bool reported = false;
    WithHost(core, run, [&](IOutputHost& host) {
        {
            CLock guard(core.lock);
            // A completion or answer that came meanwhile wins; an error waits for its answer.
            if (!core.awaitingAsync.load() || host.GetState() == OPOS_S_ERROR || !core.ErrorDue())
                return;
            core.lastErrorMs = SteadyMs();
            host.SetState(OPOS_S_ERROR);
            host.SetOutputError(PTR_EL_FATAL, sent ? kErrorNoResponse : kErrorNotSent);
        }
        reported = true;
        CPort* port = host.OutputPort();
        if (host.IsBluetooth() && port && port->OpenCount() > 0 && !core.printerDetached.load()) {
            // The link may come back: the application's retry attaches the printer again.
            port->DetachPrinterWindow(host.OutputWindow());
            port->Close();
            core.printerDetached = true;
        }
        qlpos::trace::LineOf("printer", [&] {
            return host.DeviceTraceName() +
                   (sent ? ": a queued job got no status reply in time (time-out): ErrorEvent "
                           "OPOS_E_TIMEOUT"
                         : ": a queued job was not taken by the port: ErrorEvent OPOS_E_FAILURE");
        });
        if (host.IsDeviceEnabled())
            host.QueueEvent(
                EventRecord::Error(sent ? OPOS_E_TIMEOUT : OPOS_E_FAILURE, 0, OPOS_EL_OUTPUT));
    });
    return reported;
}

void COutputEngine::HandleAsyncStatusReply(BYTE status) {
    Core& core = *m_core;
    const bool coverOpen = (status & 0x02) != 0;
    const bool paperEmpty = (status & 0x01) != 0;
    EventRecord events[2];
    int count = 0;
    // A reply that came on a link made since the job went out (a printer restarted or plugged
    // in again, its connection dropped) cannot tell whether the printer took the job.
    CPort* port = m_host.OutputPort();
    const std::uint64_t link = port ? port->LinkGeneration() : 0;
    {
        CLock guard(core.lock);
        if (!core.awaitingAsync.load())
            return;
        const bool otherLink = port && link != core.jobLink.load();
        if (core.timedOut.load() && otherLink && !core.probing.load() && !coverOpen &&
            !paperEmpty) {
            // Before the application's answer to the time-out: its retry asks again.
            return;
        }
        if (coverOpen || paperEmpty) {
            // The job is written again only once a status request alone shows the fault gone.
            core.faultPending = true;
            core.timedOut = false;
            if (core.ErrorDue()) {
                core.lastErrorMs = SteadyMs();
                m_host.SetState(OPOS_S_ERROR);
                m_host.SetOutputError(PTR_EL_RECOVERABLE,
                                      coverOpen ? kErrorCoverOpen : kErrorPaperEmpty);
                events[count++] = EventRecord::Error(
                    OPOS_E_EXTENDED, coverOpen ? OPOS_EPTR_COVER_OPEN : OPOS_EPTR_REC_EMPTY,
                    OPOS_EL_OUTPUT);
            } else {
                // Reported less than the error interval ago: the thread asks again, paced.
                core.probing = false;
                core.awaitingAsync = false;
            }
        } else if (core.probing.load() && (!core.timedOut.load() || otherLink)) {
            // The fault is gone, or the printer answers on a link made since the job's was lost
            // (a printer restarted or plugged in again): the thread now writes the job once.
            core.faultPending = false;
            core.timedOut = false;
            core.probing = false;
            core.awaitingAsync = false;
        } else {
            // The job's own reply, or after its time-out the reply to a request alone: either
            // way the printer has taken the job, which is not sent again.
            core.faultPending = false;
            core.timedOut = false;
            core.probing = false;
            if (!core.jobs.empty()) {
                events[count++] = EventRecord::OutputComplete(core.jobs.front()->outputId);
                core.jobs.pop_front();
                if (core.jobs.empty() && m_host.GetState() != OPOS_S_IDLE) {
                    if (m_host.IsAsyncMode() && m_host.GetFlagWhenIdle()) {
                        events[count++] = EventRecord::StatusUpdate(PTR_SUE_IDLE);
                        m_host.SetFlagWhenIdle(false);
                    }
                    if (m_host.GetState() == OPOS_S_ERROR)
                        m_host.SetOutputError(PTR_EL_NONE, u"");
                    m_host.SetState(OPOS_S_IDLE);
                }
            }
            core.awaitingAsync = false;
        }
    }
    core.Notify();
    if (m_host.IsDeviceEnabled()) {
        for (int i = 0; i < count; ++i)
            m_host.QueueEvent(std::move(events[i]));
    }
}

void COutputEngine::HandleErrorResponse(LONG answer) {
    Core& core = *m_core;
    if (answer == OPOS_ER_CLEAR) {
        ClearOutput();
        core.awaitingAsync = false;
        core.Notify();
        return;
    }
    if (m_host.IsBluetooth() && core.printerDetached.load()) {
        CPort* port = m_host.OutputPort();
        if (port && port->Attach(m_host.OutputWindow(), PORT_CLIENT_PRINTER))
            core.printerDetached = false;
    }
    {
        CLock guard(core.lock);
        core.awaitingAsync = false;
        // With nothing queued (cleared meanwhile) there is nothing to be busy with.
        if (!core.jobs.empty() && m_host.GetState() != OPOS_S_BUSY) {
            if (m_host.GetState() == OPOS_S_ERROR)
                m_host.SetOutputError(PTR_EL_NONE, u"");
            m_host.SetState(OPOS_S_BUSY);
        }
    }
    core.Notify();
}
