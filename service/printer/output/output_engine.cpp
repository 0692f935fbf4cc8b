// COutputEngine: routing, synchronous sends, ClearOutput and the buffers. The output thread
// and the asynchronous replies are in output_thread.cpp.
#include "service/printer/output/output_engine.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/base/reply_spin.h"
#include "platform/opos/opos.h"
#include "platform/trace/trace.h"
#include "service/printer/output/output_engine_core.h"
#include "service/printer/output/reply_limit.h"

using namespace output_detail;

namespace {

// Decides where each finished block of printer bytes goes and carries out the synchronous sends.
// SubmitOutput either appends the block to an open buffer, hands it to QueueJob for the output
// thread, or passes it to SendAndWaitStatus, which writes it and sleeps until the port's reader
// thread has handled the reply. That hand-off runs through syncStatus, from idle to awaiting to
// taking and back, while the queue, buffers and print states change under core.lock. ClearOutput
// undoes whatever is collected or queued.
constexpr BYTE kUpsideDownOff[] = {0x1B, 0x7B, 0x30};  // ESC { 0

// Appends to a buffer; FALSE when memory runs out.
bool Append(std::vector<BYTE>& buffer, const BYTE* data, DWORD count) {
    // An empty block succeeds before data is used, so data may be null when count is 0.
    if (count == 0)
        return true;
    try {
        // If memory runs out, the insert has no effect, so the output collected earlier stays
        // intact and only the new block is refused.
        buffer.insert(buffer.end(), data, data + count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Bytes up to this many go out with their ESC v from a copy on the stack (a receipt's lines, a
// setter's command); only a larger transmission allocates its copy.
constexpr DWORD kStackMessage = 4096;

// The bytes and ESC v in one Write: a request in a second small write would wait on a TCP link
// for the acknowledgement of the first (up to the peer's delayed-ACK time) before it leaves.
// Two writes only when there is no memory for the copy. TRUE when the port took every byte.
bool WriteWithStatusRequest(CPort& port, const BYTE* data, DWORD count) {
    const auto writeAll = [&port](const BYTE* bytes, DWORD size) {
        return port.Write(bytes, size) == size;
    };
    if (count > 0 && count <= kStackMessage - sizeof kStatusRequest) {
        BYTE message[kStackMessage];
        std::copy(data, data + count, message);
        std::copy(std::begin(kStatusRequest), std::end(kStatusRequest), message + count);
        return writeAll(message, count + static_cast<DWORD>(sizeof kStatusRequest));
    }
    if (count > 0) {
        std::vector<BYTE> message;
        try {
            message.reserve(static_cast<size_t>(count) + sizeof kStatusRequest);
            message.assign(data, data + count);
            message.insert(message.end(), std::begin(kStatusRequest), std::end(kStatusRequest));
        } catch (const std::bad_alloc&) {
            return writeAll(data, count) && writeAll(kStatusRequest, sizeof kStatusRequest);
        }
        return writeAll(message.data(), static_cast<DWORD>(message.size()));
    }
    return writeAll(kStatusRequest, sizeof kStatusRequest);
}

// Empties a buffer and gives its memory back: a discarded page may have been large.
void Discard(std::vector<BYTE>& buffer) {
    // clear() would keep the capacity. The swap gives the storage to a temporary, which frees it
    // at the end of the statement.
    std::vector<BYTE>().swap(buffer);
}

}  // namespace

COutputEngine::COutputEngine(IOutputHost& host)
    : m_host(host), m_core(std::make_shared<Core>(host)) {}

COutputEngine::~COutputEngine() {
    if (m_thread.joinable()) {
        {
            CLock guard(m_core->hostLock);
            m_run->run = false;
        }
        EndThread();
    }
    // From here on no output thread reaches the host.
    CLock guard(m_core->hostLock);
    m_core->host = nullptr;
}

void COutputEngine::Reset() {
    Core& core = *m_core;
    {
        CLock guard(core.lock);
        core.jobs.clear();
        core.nextOutputId = 1;
        core.outputId = 0;
        core.transaction = TransactionState::Off;
        Discard(core.transactionBytes);
        core.pageModeOpen = false;
        Discard(core.pageModeBytes);
        core.rotation = 0;
        Discard(core.sidewaysBytes);
        core.awaitingAsync = false;
        core.faultPending = false;
        core.timedOut = false;
        core.probing = false;
        core.idleQuery = kIdleNone;
    }
    core.immediate = false;
    core.printerDetached = false;
    core.Notify();
}

LONG COutputEngine::SubmitOutput(const BYTE* data, DWORD count) {
    Core& core = *m_core;
    if (core.immediate.load())
        return SendAndWaitStatus(data, count);
    {
        CLock guard(core.lock);
        std::vector<BYTE>* buffer = nullptr;
        if (core.pageModeOpen) {
            buffer = &core.pageModeBytes;
        } else if (core.transaction == TransactionState::Collecting) {
            buffer = &core.transactionBytes;
        } else if (core.rotation & ROTATION_SIDEWAYS) {
            buffer = &core.sidewaysBytes;
        }
        if (buffer)
            return Append(*buffer, data, count) ? OPOS_SUCCESS : OPOS_E_FAILURE;
    }
    if (m_host.IsAsyncMode())
        return QueueJob(data, count);
    return SendAndWaitStatus(data, count);
}

LONG COutputEngine::QueueJob(const BYTE* data, DWORD count) {
    Core& core = *m_core;
    std::shared_ptr<OutputJob> job;
    try {
        job = std::make_shared<OutputJob>();
        job->bytes.reserve(static_cast<size_t>(count) + sizeof kStatusRequest);
        job->bytes.assign(data, data + count);
        job->bytes.insert(job->bytes.end(), std::begin(kStatusRequest), std::end(kStatusRequest));
        job->replyLimitMs = ReplyLimitFor(MeasureJob(data, count), m_host.LinkBytesPerSecond(),
                                          core.replyLimitMs.load());
    } catch (const std::bad_alloc&) {
        return OPOS_E_FAILURE;
    }
    bool wake = false;
    {
        CLock guard(core.lock);
        try {
            core.jobs.push_back(job);
        } catch (const std::bad_alloc&) {
            return OPOS_E_FAILURE;
        }
        job->outputId = core.nextOutputId;
        // Wraps to 1, never through 0 or negative values.
        core.nextOutputId = core.nextOutputId == 0x7FFFFFFF ? 1 : core.nextOutputId + 1;
        core.outputId = job->outputId;
        if (core.jobs.size() == 1) {
            if (m_host.GetState() != OPOS_S_BUSY) {
                if (m_host.GetState() == OPOS_S_ERROR)
                    m_host.SetOutputError(PTR_EL_NONE, u"");
                m_host.SetState(OPOS_S_BUSY);
            }
            wake = true;
        }
    }
    if (wake)
        core.jobSignal.SetEvent();
    return OPOS_SUCCESS;
}

LONG COutputEngine::SendAndWaitStatus(const BYTE* data, DWORD count) {
    Core& core = *m_core;
    if (!m_host.IsAsyncMode() && m_host.GetState() == OPOS_S_BUSY) {
        core.immediate = false;
        return OPOS_E_BUSY;
    }
    const LONG remembered = m_host.GetState();
    if (remembered != OPOS_S_BUSY) {
        if (remembered == OPOS_S_ERROR)
            m_host.SetOutputError(PTR_EL_NONE, u"");
        m_host.SetState(OPOS_S_BUSY);
    }
    const DWORD limitMs = ReplyLimitFor(MeasureJob(data, count), m_host.LinkBytesPerSecond(),
                                        core.replyLimitMs.load());
    // Armed before the request leaves, so that a reply faster than this thread is not missed;
    // after an idle status query, so that its reply is not taken for this one.
    core.AfterIdleQuery([&core] { core.syncStatus = kSyncAwaiting; });
    CPort* port = m_host.OutputPort();
    // Bytes the printer did not all take: no reply can tell about them, so none is awaited.
    const bool sent = port && WriteWithStatusRequest(*port, data, count);

    const auto released = [&core] { return core.syncStatus.load() == kSyncIdle; };
    // Still running when the reply lands: the reader releases this send without a wake-up,
    // and the send goes on without taking the wait lock that the reader's notice takes.
    bool replied = sent && SpinForReply(released);
    if (!replied) {
        CLock wait(core.waitLock);
        replied = sent && core.waitChanged.wait_for(wait.Std(), std::chrono::milliseconds(limitMs),
                                                    released);
        if (!replied) {
            int expected = kSyncAwaiting;
            if (!core.syncStatus.compare_exchange_strong(expected, kSyncIdle)) {
                // The reader claimed the reply just now: it is ours, and its handling is short.
                core.waitChanged.wait(wait.Std(), released);
                replied = true;
            }
        }
    }
    core.immediate = false;
    m_host.SetState(remembered);
    core.Notify();
    // A reply was reported as it was handled; a request that went unanswered is reported here.
    if (!sent || !replied) {
        m_host.ReportPrinterAnswer(false);
        qlpos::trace::LineOf("printer", [&] {
            return m_host.DeviceTraceName() + ": " + std::to_string(count) + " bytes " +
                   (sent ? "sent, no status reply within " + std::to_string(limitMs) +
                               " ms (time-out, OPOS_E_TIMEOUT)"
                         : "not taken by the port (OPOS_E_FAILURE)");
        });
    }
    if (!sent)
        return OPOS_E_FAILURE;
    return replied ? m_host.GetResultCode() : OPOS_E_TIMEOUT;
}

void COutputEngine::SetImmediateMark() {
    m_core->immediate = true;
}

bool COutputEngine::ImmediateMark() const {
    return m_core->immediate.load();
}

bool COutputEngine::BeginSyncStatusReply() {
    int expected = kSyncAwaiting;
    return m_core->syncStatus.compare_exchange_strong(expected, kSyncTaking);
}

void COutputEngine::EndSyncStatusReply() {
    // Must come after the caller has set ResultCode, because the waiting send reads it as soon as
    // it sees idle.
    m_core->syncStatus = kSyncIdle;
    m_core->Notify();
}

bool COutputEngine::AwaitingSyncStatus() const {
    return m_core->syncStatus.load() != kSyncIdle;
}

LONG COutputEngine::ClearOutput() {
    Core& core = *m_core;
    if (!m_host.IsClaimed()) {
        m_host.SetResultCode(OPOS_E_NOTCLAIMED);
        return OPOS_E_NOTCLAIMED;
    }
    const bool async = m_host.IsAsyncMode();
    bool upsideDownOff = false;
    bool idleEvent = false;
    {
        CLock guard(core.lock);
        if (core.transaction != TransactionState::Off) {
            core.transaction = TransactionState::Off;
            Discard(core.transactionBytes);
        }
        if (core.rotation != 0) {
            if (core.rotation & ROTATION_SIDEWAYS) {
                Discard(core.sidewaysBytes);
            } else if (core.rotation & ROTATION_UPSIDE_DOWN) {
                upsideDownOff = true;
            }
            core.rotation = 0;
        }
        if (core.pageModeOpen) {
            core.pageModeOpen = false;
            Discard(core.pageModeBytes);
        }
        if (async) {
            core.jobs.clear();
            // A reply still on its way belongs to a job that is gone.
            core.awaitingAsync = false;
            core.faultPending = false;
            core.timedOut = false;
            core.probing = false;
            ++core.clears;
            if (m_host.GetState() != OPOS_S_IDLE) {
                if (m_host.GetFlagWhenIdle()) {
                    idleEvent = true;
                    m_host.SetFlagWhenIdle(false);
                }
                if (m_host.GetState() == OPOS_S_ERROR)
                    m_host.SetOutputError(PTR_EL_NONE, u"");
                m_host.SetState(OPOS_S_IDLE);
            }
        }
    }
    if (upsideDownOff) {
        if (CPort* port = m_host.OutputPort())
            port->Write(kUpsideDownOff, sizeof kUpsideDownOff);
    }
    if (async) {
        m_host.RemoveOutputErrorEvents();
        core.Notify();
        if (idleEvent && m_host.IsDeviceEnabled())
            m_host.QueueEvent(EventRecord::StatusUpdate(PTR_SUE_IDLE));
    }
    m_host.SetResultCode(OPOS_SUCCESS);
    return OPOS_SUCCESS;
}

LONG COutputEngine::OutputID() const {
    return m_core->outputId.load();
}

size_t COutputEngine::QueuedJobs() const {
    CLock guard(m_core->lock);
    return m_core->jobs.size();
}

bool COutputEngine::PrinterDetached() const {
    return m_core->printerDetached.load();
}

bool COutputEngine::TakePrinterDetached() {
    // Reading and clearing are one atomic step, so a single detach is reported to one caller only.
    return m_core->printerDetached.exchange(false);
}

void COutputEngine::SetStatusReplyLimit(DWORD ms) {
    m_core->replyLimitMs = ms;
}

void COutputEngine::SetProbeInterval(DWORD ms) {
    m_core->probeIntervalMs = ms;
}

void COutputEngine::SetErrorInterval(DWORD ms) {
    m_core->errorIntervalMs = ms;
}

std::vector<BYTE> COutputEngine::BufferBytes(OutputBuffer buffer) const {
    CLock guard(m_core->lock);
    return m_core->Buffer(buffer);
}

void COutputEngine::DiscardBuffer(OutputBuffer buffer) {
    CLock guard(m_core->lock);
    Discard(m_core->Buffer(buffer));
}

bool COutputEngine::PageModeOpen() const {
    CLock guard(m_core->lock);
    return m_core->pageModeOpen;
}

void COutputEngine::SetPageModeOpen(bool open) {
    CLock guard(m_core->lock);
    m_core->pageModeOpen = open;
}

TransactionState COutputEngine::Transaction() const {
    CLock guard(m_core->lock);
    return m_core->transaction;
}

void COutputEngine::SetTransaction(TransactionState state) {
    CLock guard(m_core->lock);
    m_core->transaction = state;
}

BYTE COutputEngine::Rotation() const {
    CLock guard(m_core->lock);
    return m_core->rotation;
}

void COutputEngine::SetRotation(BYTE rotation) {
    CLock guard(m_core->lock);
    m_core->rotation = rotation;
}
