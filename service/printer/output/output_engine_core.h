// The output engine's state that its output thread shares: held by the engine and by every
// output thread through shared pointers, so a thread that outlives its stop never reaches
// freed memory. Private to output_engine.cpp and output_thread.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sync/sync.h"
#include "service/printer/output/output_engine.h"

namespace output_detail {

inline constexpr BYTE kStatusRequest[] = {0x1B, 0x76};  // ESC v

// Steady-clock milliseconds, the time base of the pacing fields.
inline long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// lastErrorMs before the first error: long enough ago for any interval.
inline constexpr long long kNoErrorYet = -(1LL << 40);

// States of the synchronous reply hand-off.
inline constexpr int kSyncIdle = 0;      // no synchronous send waits
inline constexpr int kSyncAwaiting = 1;  // a send waits; the reader may claim the next reply
inline constexpr int kSyncTaking = 2;    // the reader is handling the reply

// States of an idle status query (idle_status.h).
inline constexpr int kIdleNone = 0;      // no idle query is out
inline constexpr int kIdleAwaiting = 1;  // ESC v went out alone; its reply is awaited
inline constexpr int kIdleTaking = 2;    // a reply is being handled as the idle query's

struct OutputJob {
    LONG outputId = 0;
    std::vector<BYTE> bytes;  // the engine's own copy, with the status request appended
    DWORD replyLimitMs = 0;   // how long its reply is awaited (reply_limit.h)
};

}  // namespace output_detail

struct COutputEngine::Core {
    explicit Core(IOutputHost& h) : host(&h) {}

    // Notifies the waits after a flag or State changed. Taking the lock first means a waiter
    // that has just tested its condition is already waiting when the notice comes.
    void Notify() {
        { CLock guard(waitLock); }
        waitChanged.notify_all();
    }

    // The host as the output thread reaches it; null once the engine is gone. The output thread
    // holds hostLock for each use, so the engine's destructor can wait for a use to finish.
    CMutex hostLock;
    IOutputHost* host GUARDED_BY(hostLock);

    // The printer object's one output lock: the queue, the buffers and the identifiers.
    mutable CMutex lock;
    std::deque<std::shared_ptr<const output_detail::OutputJob>> jobs GUARDED_BY(lock);
    LONG nextOutputId GUARDED_BY(lock) = 1;
    TransactionState transaction GUARDED_BY(lock) = TransactionState::Off;
    std::vector<BYTE> transactionBytes GUARDED_BY(lock);
    bool pageModeOpen GUARDED_BY(lock) = false;
    std::vector<BYTE> pageModeBytes GUARDED_BY(lock);
    BYTE rotation GUARDED_BY(lock) = 0;
    std::vector<BYTE> sidewaysBytes GUARDED_BY(lock);
    std::atomic<LONG> outputId{0};  // written under lock, read anywhere

    // One of the three buffers.
    std::vector<BYTE>& Buffer(OutputBuffer buffer) REQUIRES(lock) {
        switch (buffer) {
            case OutputBuffer::PageMode:
                return pageModeBytes;
            case OutputBuffer::Transaction:
                return transactionBytes;
            case OutputBuffer::Sideways:
                break;
        }
        return sidewaysBytes;
    }

    CEvent jobSignal{false, false};  // auto-reset: wakes the output thread for a new job

    // The reply waits: the synchronous send and the output thread wait on waitChanged for the
    // flags below to change.
    CMutex waitLock;
    std::condition_variable waitChanged;
    // A synchronous send's reply: made awaiting by the sending application thread, taken by
    // the thread that hands the status byte over (the reader), given up by the sender when it
    // times out; read by the idle query and the waits.
    std::atomic<int> syncStatus{output_detail::kSyncIdle};
    // Set (under lock) when the output thread takes a job; cleared (under lock) by the job's
    // completion, the application's answer and ClearOutput.
    std::atomic<bool> awaitingAsync{false};
    // The oldest job's last reply showed cover open or paper empty (written under lock): a retry
    // does not write the job again until a status request alone shows the fault gone.
    std::atomic<bool> faultPending{false};
    // The oldest job's reply did not come in time (written under lock): the printer may have
    // taken it all the same, so a retry asks for the status first, and a reply completes the
    // job instead of sending it again.
    std::atomic<bool> timedOut{false};
    // The reply awaited answers a status request sent alone (written under lock).
    std::atomic<bool> probing{false};
    // ClearOutput calls so far: a paced wait ends when the queue it waited for is gone. Counted
    // by the application thread, read by the output thread.
    std::atomic<unsigned> clears{0};
    // Steady-clock milliseconds of the last status request the output thread wrote (output
    // threads write and read it: one that outlived its stop may still run beside the next).
    std::atomic<long long> lastRequestMs{0};
    // The port's link generation when the oldest job was last written whole (output thread
    // writes, window thread reads): a reply on a link made after the job's was lost cannot tell
    // that the printer took the job.
    std::atomic<std::uint64_t> jobLink{0};
    // How far apart the status requests of a retry into a printer fault are. This and
    // errorIntervalMs: set by the application thread, read by the output thread.
    std::atomic<DWORD> probeIntervalMs{COutputEngine::kProbeIntervalMs};
    // Steady-clock milliseconds of the last output ErrorEvent (written under lock), and how long
    // a fault that persists waits before it is reported again.
    std::atomic<long long> lastErrorMs{output_detail::kNoErrorYet};
    std::atomic<DWORD> errorIntervalMs{COutputEngine::kErrorIntervalMs};
    // TRUE when an error may be reported now.
    bool ErrorDue() const REQUIRES(lock) {
        return output_detail::SteadyMs() - lastErrorMs.load() >= errorIntervalMs.load();
    }
    std::chrono::steady_clock::time_point NextErrorAt() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::milliseconds(lastErrorMs.load() + errorIntervalMs.load()));
    }
    // An idle status query (written under lock from none to awaiting): while it is out no
    // transmission starts, so its reply cannot be taken for a job's or a send's, nor theirs for
    // its. It ends by its reply, or at idleQueryEndsMs (steady-clock milliseconds), after which a
    // transmission may go ahead.
    // idleAnswered: cleared by the querying thread as it begins, set by the reply's hand-over,
    // read by the querying thread; idleQueryEndsMs: written as the query begins, read by every
    // thread that would start a transmission.
    std::atomic<int> idleQuery{output_detail::kIdleNone};
    std::atomic<bool> idleAnswered{false};
    std::atomic<long long> idleQueryEndsMs{0};
    // Runs start under lock once no idle query is out (one past its end is ended here) and
    // returns its result: the step that begins a transmission.
    template <class Start>
    auto AfterIdleQuery(Start&& start) {
        for (;;) {
            {
                CLock guard(lock);
                int awaiting = output_detail::kIdleAwaiting;
                if (idleQuery.load() == output_detail::kIdleAwaiting &&
                    output_detail::SteadyMs() >= idleQueryEndsMs.load())
                    idleQuery.compare_exchange_strong(awaiting, output_detail::kIdleNone);
                if (idleQuery.load() == output_detail::kIdleNone)
                    return start();
            }
            CLock wait(waitLock);
            if (idleQuery.load() == output_detail::kIdleTaking) {
                // A reply being handled: it ends the query within moments.
                waitChanged.wait(wait.Std(),
                                 [&] { return idleQuery.load() != output_detail::kIdleTaking; });
            } else {
                const auto ends = std::chrono::steady_clock::time_point(
                    std::chrono::milliseconds(idleQueryEndsMs.load()));
                waitChanged.wait_until(wait.Std(), ends, [&] {
                    return idleQuery.load() != output_detail::kIdleAwaiting;
                });
            }
        }
    }

    // An immediate write is under way: set and cleared by the application thread around it
    // (and by Reset), read by the idle query.
    std::atomic<bool> immediate{false};
    // A Bluetooth printer's failure let its link go: set by the output thread, cleared by the
    // application's error answer and Reset; read by both.
    std::atomic<bool> printerDetached{false};
    // Set by the application thread, read by a send there and by the output thread.
    std::atomic<DWORD> replyLimitMs{COutputEngine::kStatusReplyLimitMs};
};

// One output thread's own flags: a thread that outlived its stop keeps seeing its own run flag
// cleared even after another thread was started.
struct COutputEngine::ThreadRun {
    std::atomic<bool> run{true};  // cleared under Core::hostLock
    CEvent ended{true, false};    // set as the thread function returns
    // A share of the port, taken when the thread outlived its stop inside a Write.
    std::shared_ptr<void> portShare;
};
