// Event delivery from a printer or MSR service object to its control object: a queue of
// EventRecords and one delivery thread that calls "SOData", "SOError", "SOOutputComplete" and
// "SOStatusUpdate" on the control object's dispatch interface, oldest record first, and hands
// the application's answer to an error event back to the owner's hidden window.
//
// Contract
//
// Threads. CreateEventSink, StartDelivery and StopDelivery belong to the thread that opens and
// closes the device. QueueEvent, QueueEventAheadOfData, RemoveEvents, DiscardEvents, SetFrozen,
// OwnerChanged, QueuedCount and WaitUntilIdle may be called from any thread at any time (the
// application's handler included; not from the owner hooks that run under the queue lock), also
// after StopDelivery (queueing then drops the record). Each holds the queue lock for its own
// duration only, so producers never wait for the control object.
//
// Delivery. One call at a time, from the delivery thread only, never from a producer's thread. A
// record stays queued while it is delivered and is removed when the call has returned; a record
// removed by a producer meanwhile is not delivered again. No lock of the sink is held while the
// control object runs, so the application's handler may call any queue operation (and its
// control object may call the service object) without deadlock. Records queued before
// StartDelivery, while frozen or while the owner holds them back stay queued in order and are
// delivered once nothing holds them; a waiter is never left behind by a lost wake-up (the thread
// waits on a condition, not on a single signal).
//
// Freezing. SetFrozen(true) takes effect between two deliveries: a call in progress completes.
// SetFrozen(false) releases what is queued at once, in queue order.
//
// Bounds. Status updates are the one kind a printer can produce without the application doing
// anything (a printer that keeps flipping a sensor bit raises one per reply byte), so while
// events are frozen, or the application's handler is slow, they alone could grow the queue
// without end. At most kStatusUpdateLimit of them are queued: one more drops the oldest queued
// status update, so the application still gets the latest states, in order, ending with the
// current one; DroppedStatusUpdates counts the dropped. A record is about 120 bytes, so the
// status updates of a sink never hold more than about 120 KiB. Every other kind is kept: output
// completions and errors follow the application's own jobs (each already holds its bytes), and
// card data needs the reader armed again for every card.
//
// Errors. Before "SOError" the answer slot is preset by the locus (output: OPOS_ER_RETRY, input:
// OPOS_ER_CLEAR, input data: OPOS_ER_CONTINUEINPUT; another locus keeps the previous answer);
// the application may change it through the by-reference argument. After the call: an
// OPOS_ER_CLEAR answer removes the delivered record and every queued record the owner's
// ClearedBy selects (without an owner: IsOutputError); then the answer is posted to the window
// as WM_ERROR_RESPONSE (WM_USER + 2, wParam = the answer, a LONG) when the owner's
// PostsErrorResponse agrees (without an owner: always). The window's thread must keep
// dispatching messages; a window already destroyed makes the post fail harmlessly.
//
// Stopping. StopDelivery discards the queue and tells the thread to end; it returns TRUE as soon
// as the thread has ended and FALSE when the limit (1000 ms) passes first, which happens only
// while the application's handler holds a call open (an owner hook in progress is let finish
// first; hooks are short). Called on the delivery thread itself (a handler that closes the
// device) it returns FALSE at once and the thread ends after that call. From the moment
// StopDelivery returns, whatever the result: nothing more is delivered, no owner hook is called
// and nothing is posted to the window. A thread still inside the control object finishes that
// one call and ends; until then it keeps its own share of the sink's state, a reference on the
// control object's dispatch interface and a lock on the library module (so the library is not
// unloaded under it). A TRUE from StopDelivery means the thread is gone entirely: joined, its
// module lock returned, the control object no longer referenced by the sink.
//
// Ownership. The service object holds the sink from OpenService to CloseService; a producer
// thread that may outlive its own stop can hold a share too. The last share to go stops delivery
// if StopDelivery has not run. The control object's dispatch interface is referenced from
// CreateEventSink until the thread has ended (never started: until StopDelivery).
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/automation/interfaces.h"
#include "platform/sync/mutex.h"
#include "platform/window/window.h"
#include "service/foundation/event_record.h"

// What the MSR adds to delivery; the printer passes no owner and gets these defaults. Hooks
// never run after StopDelivery has returned; they must not call StopDelivery and must not wait
// for another thread of the device.
class IEventSinkOwner {
  public:
    // Under the queue lock, on the delivery thread, for the oldest record: may it be delivered
    // now? Must only read atomics. When the answer may have turned to TRUE, call
    // EventSink::OwnerChanged so that the thread looks again.
    virtual bool ReadyFor(const EventRecord& /*record*/) const { return true; }
    // Delivery thread, no sink lock held, just before the record's call (MSR: load the card
    // properties, DataEventEnabled off, DataCount down). May use queue operations.
    virtual void BeforeDelivery(const EventRecord& /*record*/) {}
    // Under the queue lock: does an OPOS_ER_CLEAR answer remove this record?
    virtual bool ClearedBy(const EventRecord& record) const { return IsOutputError(record); }
    // Under the queue lock, right after the purge of a clear answer, so that counts kept
    // beside the queue change together with it (MSR: DataCount = 0). Only atomics.
    virtual void OnCleared() {}
    // Is this answer posted to the window?
    virtual bool PostsErrorResponse(LONG /*response*/) const { return true; }

  protected:
    ~IEventSinkOwner() = default;
};

class EventSink {
  public:
    // How long StopDelivery waits for the delivery thread.
    static constexpr DWORD kStopLimitMs = 1000;
    // Status updates queued at most (see Bounds).
    static constexpr size_t kStatusUpdateLimit = 1024;

    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;
    // Stops delivery (StopDelivery) unless that has been done; a thread that does not end
    // within the limit is left to end by itself.
    ~EventSink();

    // Sets running and starts the delivery thread. FALSE when it was started before, when
    // StopDelivery has run, or when no thread could be made.
    BOOL StartDelivery();

    // Appends record. FALSE (record dropped) once StopDelivery has run or without memory.
    BOOL QueueEvent(EventRecord record);
    // Inserts record before the first queued data event, or appends it when there is none.
    BOOL QueueEventAheadOfData(EventRecord record);
    // Removes every queued record filter selects, keeping the order of the others; returns how
    // many went. filter runs under the queue lock: it must not call the sink.
    size_t RemoveEvents(const std::function<bool(const EventRecord&)>& filter);
    // Removes every queued record.
    void DiscardEvents();

    // Mirrors the owner's FreezeEvents.
    void SetFrozen(bool frozen);
    // Makes the delivery thread ask IEventSinkOwner::ReadyFor again.
    void OwnerChanged();
    // Records queued now, the one being delivered included.
    size_t QueuedCount() const;
    // Status updates dropped at the limit since the sink was made.
    size_t DroppedStatusUpdates() const;
    // Waits up to limitMs until the delivery thread waits with nothing it may deliver now (the
    // queue empty, frozen, or held by the owner): every record it was free to deliver has been
    // delivered and its answer handled. FALSE when the limit passed or the thread is not
    // running. Not for the delivery thread itself.
    BOOL WaitUntilIdle(DWORD limitMs) const;

    // Discards the queue, clears running, wakes the thread and waits up to limitMs for it to
    // end. TRUE when it has ended (or never started); FALSE when the limit passed or when
    // called on the delivery thread itself. A later call waits again.
    BOOL StopDelivery(DWORD limitMs = kStopLimitMs);

  private:
    struct Shared;
    friend std::shared_ptr<EventSink> CreateEventSink(IDispatch*, HWND, IEventSinkOwner*);
    explicit EventSink(std::shared_ptr<Shared> shared);

    // The queue, the flags and the control object, shared with the delivery thread so that
    // they outlive this object while the thread still runs.
    const std::shared_ptr<Shared> m_shared;
    // The delivery thread until a stop joins it (it ended in time) or lets it go (it did not).
    CMutex m_threadLock;
    std::thread m_thread GUARDED_BY(m_threadLock);
};

// A sink for the control object pDispatch (the OpenService argument; may be null, then records
// are taken off the queue without a call) and the owner's hidden window. Looks up the
// dispatch identifiers of "SOData", "SODirectIO", "SOError", "SOOutputComplete" and
// "SOStatusUpdate" with one GetIDsOfNames call each; a name the control object does not know
// keeps what GetIDsOfNames left for it (DISPID_UNKNOWN), and such events go nowhere. owner:
// the MSR's hooks, or null. The queue is empty and the answer slot 0. Null without memory.
std::shared_ptr<EventSink> CreateEventSink(IDispatch* pDispatch, HWND window,
                                           IEventSinkOwner* owner = nullptr);
