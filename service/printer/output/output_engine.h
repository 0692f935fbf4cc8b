// COutputEngine: where the printer's finished command bytes go. Every print operation hands
// its bytes to SubmitOutput, which collects them in the page-mode, transaction or sideways
// buffer while one is open, queues them as a job for the asynchronous output thread in
// AsyncMode, or sends them at once and waits for the printer's status reply. After every
// transmission the engine asks for the status (ESC v) and uses the one-byte reply to complete
// the output or to report an error; the reply itself is read by status monitoring
// (printer_status.h), which calls back into the engine.
//
// Contract
//
// Threads. The application thread calls SubmitOutput, SendAndWaitStatus, ClearOutput, the
// thread control and the buffer operations; the printer's window thread calls
// HandleAsyncStatusReply and HandleErrorResponse (and ClearOutput through a clear answer); the
// port's reader thread calls BeginSyncStatusReply / EndSyncStatusReply; the output thread is
// the engine's own. Reset only while no output thread runs.
//
// Locks. The job queue, the three buffers, the rotation and transaction states and the output
// identifiers share one lock, held for each queue or buffer operation only: never while
// writing to the port, waiting, or queueing an event. Replies are waited for on a condition, so
// a reply is acted on as soon as it arrives; the limits are those of the printer's design: a
// status reply is awaited for 5000 ms (fifty 100 ms steps) plus what the transmission takes
// on the link and on the paper (reply_limit.h), a stopping output thread for 1000 ms.
//
// Jobs. A job owns a copy of its bytes, with ESC v after them: every transmission, queued or
// synchronous, is one Write, so on a TCP link the request never waits behind the job for an
// acknowledgement. The output thread holds a share of the job it writes, so ClearOutput may
// discard the queue while that job's Write is still running. A job is not written into a link
// that is down (CPort::LinkUp): the port is asked to make it again (CPort::TryLink) every
// 100 ms instead, and the job counts as not sent until it is back.
//
// Stopping. StopOutputThread returns within its limit. A thread that is still inside a port
// Write by then keeps what it uses alive itself: the engine's shared state, its job, and a
// share of the port (IOutputHost::RetainOutputPort). It writes nothing more, touches the host
// no more once the engine's destructor has returned, and ends as soon as its Write returns.
//
// Events (through IOutputHost::QueueEvent) are queued only while DeviceEnabled is TRUE; the
// state changes happen either way.
//
// Wiring in the printer object (which owns one COutputEngine and one CPrinterStatus):
//   OpenService          Reset(), CPrinterStatus::Reset and SetSensorCapabilities
//   ClaimDevice          StartOutputThread() when AsyncMode is TRUE (FALSE: OPOS_E_ILLEGAL);
//                        StopOutputThread() when the claim fails with AsyncMode TRUE
//   AsyncMode setter     StartOutputThread() on TRUE; StopOutputThread() before it reads FALSE
//   ReleaseDevice        StopOutputThread() when AsyncMode is TRUE; then detach and Close the
//                        port unless TakePrinterDetached() says the engine already did
//   ClearOutput          ClearOutput()
//   print operations     SubmitOutput(); PrintImmediate brackets it with SetImmediateMark()
//   OutputID             OutputID()
//   WM_USER + 1          CPrinterStatus::DrainPortInput()
//   WM_USER + 2          HandleErrorResponse(wParam)
//   port reader hand-off CPrinterStatus::HandleStatusByte(port, byte)
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/wintypes.h"
#include "service/printer/output/output_host.h"
#include "service/printer/rotation.h"

// Transaction state (TransactionPrint).
enum class TransactionState { Off = 0, Collecting = 1, Suspended = 2 };

// The buffers that collect output while page mode, a transaction or sideways printing is open.
enum class OutputBuffer { PageMode, Transaction, Sideways };

// Texts the engine stores in ErrorString.
inline constexpr WStringView kErrorCoverOpen = u"Cover open";
inline constexpr WStringView kErrorPaperEmpty = u"Out of receipt paper";
inline constexpr WStringView kErrorNoResponse = u"No response from device";
inline constexpr WStringView kErrorNotSent = u"Output could not be sent to device";

class COutputEngine {
  public:
    // How long a status reply is awaited: fifty steps of 100 ms.
    static constexpr DWORD kStatusReplyLimitMs = 5000;
    // How long StopOutputThread waits for the output thread.
    static constexpr DWORD kStopLimitMs = 1000;
    // A retry into cover open or paper empty asks for the status (ESC v alone) at most this
    // often until the fault is gone, and only then writes the job again: a printer that keeps
    // what it gets while its cover is open would print every copy a blind retry sent.
    static constexpr DWORD kProbeIntervalMs = 250;
    // An output error that persists is reported again no sooner than this after the last
    // ErrorEvent: with the default retry answer a fault would otherwise raise events as fast as
    // the application answers them.
    static constexpr DWORD kErrorIntervalMs = 1000;

    explicit COutputEngine(IOutputHost& host);
    // Stops a running output thread (without ClearOutput) and cuts every thread that outlives
    // it off the host.
    ~COutputEngine();
    COutputEngine(const COutputEngine&) = delete;
    COutputEngine& operator=(const COutputEngine&) = delete;

    // OpenService: no jobs, empty and closed buffers, rotation 0, transaction off, next output
    // identifier 1, OutputID 0, no reply awaited.
    void Reset();

    // The only way print operations send output; the caller keeps its buffer. First match
    // wins: the immediate mark sends at once (SendAndWaitStatus); page mode open, a collecting
    // transaction or sideways printing append to that buffer (OPOS_SUCCESS); AsyncMode queues
    // a job (OPOS_SUCCESS); otherwise SendAndWaitStatus. OPOS_E_FAILURE when the bytes cannot
    // be stored. ResultCode is left to the caller.
    LONG SubmitOutput(const BYTE* data, DWORD count);
    // Synchronous transmission: OPOS_E_BUSY (nothing sent) when AsyncMode is FALSE and State
    // is busy; else State busy for the call, the bytes (none when count is 0) and ESC v
    // written in one Write, and the reply awaited: ResultCode as the reply set it (OPOS_SUCCESS or
    // OPOS_E_EXTENDED), or OPOS_E_TIMEOUT with no reply within the limit. OPOS_E_FAILURE at once
    // when the port did not take every byte (the printer cannot answer for what it did not get).
    // State returns to what it was and the immediate mark is cleared on every return. Raises no
    // event.
    LONG SendAndWaitStatus(const BYTE* data, DWORD count);
    // PrintImmediate marks its output; SendAndWaitStatus clears the mark.
    void SetImmediateMark();
    bool ImmediateMark() const;

    // Starts the asynchronous output thread unless one runs. FALSE when no thread can start.
    bool StartOutputThread();
    // ClearOutput, then stops the thread, waiting at most kStopLimitMs. Call it while
    // AsyncMode still reads TRUE, so that the queue is cleared.
    void StopOutputThread();
    bool OutputThreadRunning() const;

    // The OPOS method: OPOS_E_NOTCLAIMED when not claimed; else ends a transaction, drops
    // sideways output (or turns upside-down printing off with ESC { 0), closes page mode, and
    // in AsyncMode discards the queued jobs and the queued output error events and returns to
    // idle (with the idle event when FlagWhenIdle). A reply the output thread still waits for
    // completes nothing when it comes. The result is stored in ResultCode.
    LONG ClearOutput();
    // Window thread: the application's answer to an output error event. OPOS_ER_CLEAR clears
    // the output; any other answer re-attaches a Bluetooth link the engine detached and sends
    // the oldest job again (State busy). After cover open or paper empty the job is not sent
    // at once: status requests alone, kProbeIntervalMs apart, ask until a reply shows the
    // fault gone (a reply that still shows it is reported as the job's was), then the job is
    // written once. After a reply that did not come in time the printer may still have taken
    // the job: the retry asks for the status alone too, and a reply without a fault completes
    // the job instead of sending it again. Output ErrorEvents are at least kErrorIntervalMs apart:
    // a reply that shows the fault again sooner is not reported, and the asking goes on.
    void HandleErrorResponse(LONG answer);

    // Reader thread: claims the reply a synchronous send waits for. TRUE at most once per
    // send; the caller then sets ResultCode, updates the status, takes the byte from the ring
    // and calls EndSyncStatusReply, which releases the waiting send.
    bool BeginSyncStatusReply();
    void EndSyncStatusReply();
    bool AwaitingSyncStatus() const;
    // Window thread, after the status properties were updated from a reply in AsyncMode. A
    // reply while the output thread waits for one completes the oldest job (OutputCompleteEvent,
    // idle when the queue empties), or with cover open (bit 1) or paper empty (bit 0) puts the
    // printer in error with an ErrorEvent and keeps the job for the application's answer. A
    // reply nobody waits for changes nothing.
    void HandleAsyncStatusReply(BYTE status);
    bool AwaitingAsyncStatus() const;

    // Idle status queries (idle_status.h). BeginIdleQuery: TRUE when nothing is being printed
    // or awaited (no job queued, no reply of a job or send awaited, State idle) and no idle
    // query is out; the query is then out for limitMs, and every transmission that starts
    // meanwhile waits until it ends. The caller then writes ESC v alone. Reader or window
    // thread: BeginIdleReply claims a status reply for the query (TRUE at most once a query;
    // the caller updates the status and calls EndIdleReply). WaitIdleReply waits until the
    // query ended or stop is set; TRUE when its reply came. EndIdleQuery ends it either way.
    bool BeginIdleQuery(DWORD limitMs);
    bool BeginIdleReply();
    void EndIdleReply();
    bool WaitIdleReply(const std::atomic<bool>& stop);
    void EndIdleQuery();
    // Wakes WaitIdleReply to look at its stop flag.
    void WakeIdleQuery();

    // The identifier of the most recently queued job (0 before the first).
    LONG OutputID() const;
    size_t QueuedJobs() const;
    // TRUE once a Bluetooth link that gave no response was detached and closed by the output
    // thread, until a retry attached it again: the claim's open of the port has been given
    // back, so ReleaseDevice must not Close it once more. Take clears it.
    bool PrinterDetached() const;
    bool TakePrinterDetached();

    // The base of the status reply limit (default kStatusReplyLimitMs); a transmission's own
    // limit adds the time its bytes, lines and raster rows take (reply_limit.h), scaled with
    // the base. Tests shorten it.
    void SetStatusReplyLimit(DWORD ms);
    // The pace of the status requests of a retry into a printer fault (default
    // kProbeIntervalMs); tests shorten it.
    void SetProbeInterval(DWORD ms);
    // The least time between two output ErrorEvents (default kErrorIntervalMs); tests shorten
    // it.
    void SetErrorInterval(DWORD ms);

    // The buffers and their states, for the operations that open and close them. Each call is
    // one locked step.
    std::vector<BYTE> BufferBytes(OutputBuffer buffer) const;
    void DiscardBuffer(OutputBuffer buffer);
    bool PageModeOpen() const;
    void SetPageModeOpen(bool open);
    TransactionState Transaction() const;
    void SetTransaction(TransactionState state);
    BYTE Rotation() const;
    void SetRotation(BYTE rotation);

  private:
    struct Core;
    struct ThreadRun;

    LONG QueueJob(const BYTE* data, DWORD count);
    // The output thread and its steps. They reach the host only through WithHost, which runs
    // use under the core's host lock while the engine exists and run is set (else FALSE).
    static void RunOutputThread(std::shared_ptr<Core> core, std::shared_ptr<ThreadRun> run);
    static bool WithHost(Core& core, const std::atomic<bool>& run,
                         const std::function<void(IOutputHost&)>& use);
    // sent: the port took the whole job, so its reply is awaited; otherwise the failure is
    // reported at once, or, while the last report is less than the error interval ago, the
    // call returns after a short step so that the caller tries the job again (written only
    // once the port has its link).
    static void WaitForJobReply(Core& core, const std::atomic<bool>& run, bool sent, DWORD limitMs);
    // Waits until the next status request of a retry into a printer fault is due. FALSE when
    // the output was cleared (clears moved on) or the thread is stopping meanwhile.
    static bool PaceStatusRequest(Core& core, const std::atomic<bool>& run, unsigned clears);
    // The job's reply did not come (sent) or its bytes did not all go: State error, ErrorLevel
    // fatal, an ErrorEvent (OPOS_E_TIMEOUT or OPOS_E_FAILURE), and a Bluetooth link detached
    // and closed. TRUE when it reported; FALSE while State is error or once the reply is no
    // longer awaited.
    static bool ReportOutputFailure(Core& core, const std::atomic<bool>& run, bool sent);
    // Ends the thread; FALSE when it outlived the limit (it is then detached).
    bool EndThread();

    IOutputHost& m_host;
    const std::shared_ptr<Core> m_core;
    // Application thread only.
    std::thread m_thread;
    std::shared_ptr<ThreadRun> m_run;
};
