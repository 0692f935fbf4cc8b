#include "service/foundation/event_sink.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/automation/comptr.h"
#include "platform/sync/mutex.h"
#include "service/foundation/hidden_window.h"
#include "service/foundation/module.h"

namespace {

// The printer's rules, used when a sink has no owner.
class CDefaultOwner final : public IEventSinkOwner {};
CDefaultOwner g_defaultOwner;

enum EventMethod { kData, kDirectIO, kError, kOutputComplete, kStatusUpdate, kMethodCount };
constexpr std::array<LPCWSTR, kMethodCount> kMethodNames = {u"SOData", u"SODirectIO", u"SOError",
                                                            u"SOOutputComplete", u"SOStatusUpdate"};

using RecordPtr = std::shared_ptr<const EventRecord>;

}  // namespace

struct EventSink::Shared {
    // Fixed before the thread starts.
    ComPtr<IDispatch> controlObject;          // kept until the thread has ended
    std::array<DISPID, kMethodCount> dispid;  // by EventMethod
    HWND window = nullptr;                    // where error answers go

    // Held around every owner hook outside the queue lock, and by StopDelivery while it cuts
    // the owner off, so that no hook runs once StopDelivery has returned. Taken before lock.
    CMutex ownerLock;

    mutable CMutex lock;
    // Notified on a change of the queue, frozen, running, the owner's readiness, the end.
    std::condition_variable changed;
    // Oldest first; the front may be in delivery.
    std::list<RecordPtr> queue GUARDED_BY(lock);
    size_t statusUpdates GUARDED_BY(lock) = 0;          // StatusUpdate records in queue
    size_t droppedStatusUpdates GUARDED_BY(lock) = 0;   // the oldest dropped at the limit, in all
    IEventSinkOwner* owner GUARDED_BY(lock) = nullptr;  // null once stopped
    bool running GUARDED_BY(lock) = false;              // the thread is to deliver
    bool frozen GUARDED_BY(lock) = false;               // FreezeEvents
    bool started GUARDED_BY(lock) = false;              // StartDelivery has made the thread
    bool stopped GUARDED_BY(lock) = false;  // StopDelivery has run: nothing more is queued
    bool ended GUARDED_BY(lock) = false;    // the thread has left its loop
    // A stop gave up waiting: the thread cleans up itself.
    bool abandoned GUARDED_BY(lock) = false;
    bool waiting GUARDED_BY(lock) = false;      // the thread waits: nothing it may deliver now
    std::thread::id threadId GUARDED_BY(lock);  // the delivery thread, once started

    // Delivery thread only: the answer slot of "SOError".
    LONG errorResponse = 0;

    // May the thread take the oldest record now?
    bool CanDeliver() const REQUIRES(lock) {
        return !running || (!queue.empty() && !frozen && owner && owner->ReadyFor(*queue.front()));
    }
    // Moves every queued record select chooses to removed (to be freed outside the lock),
    // keeping the order of the others.
    template <class Select>
    void Extract(Select&& select, std::list<RecordPtr>* removed) REQUIRES(lock) {
        for (auto it = queue.begin(); it != queue.end();) {
            auto next = std::next(it);
            if (select(*it)) {
                statusUpdates -= (*it)->kind == EventKind::StatusUpdate ? 1 : 0;
                removed->splice(removed->end(), queue, it);
            }
            it = next;
        }
    }
    void EraseRecord(const RecordPtr& record, std::list<RecordPtr>* removed) REQUIRES(lock) {
        Extract([&](const RecordPtr& queued) { return queued == record; }, removed);
    }
    // Before a status update is queued: at the limit the oldest queued one goes, so that the
    // newest states are the ones kept.
    void MakeRoomForStatus(std::list<RecordPtr>* removed) REQUIRES(lock) {
        if (statusUpdates < EventSink::kStatusUpdateLimit)
            return;
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if ((*it)->kind == EventKind::StatusUpdate) {
                removed->splice(removed->end(), queue, it);
                --statusUpdates;
                ++droppedStatusUpdates;
                return;
            }
        }
    }
    BOOL Insert(EventRecord record, bool aheadOfData);
    void Run();
    // Takes the oldest record under both locks and runs the owner's preparation; null when the
    // thread is to end.
    RecordPtr NextRecord();
    void Deliver(const EventRecord& record, LONG* response);
    // After the call: removes the record (and on a clear answer what the owner's filter
    // selects) and posts the answer of an error. Nothing once stopped.
    void Finish(const RecordPtr& record, LONG response);
};

BOOL EventSink::Shared::Insert(EventRecord record, bool aheadOfData) {
    RecordPtr queued;
    try {
        queued = std::make_shared<const EventRecord>(std::move(record));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    std::list<RecordPtr> dropped;  // freed outside the lock
    CLock guard(lock);
    if (stopped)
        return FALSE;
    const bool status = queued->kind == EventKind::StatusUpdate;
    if (status)
        MakeRoomForStatus(&dropped);
    auto at = queue.end();
    if (aheadOfData) {
        for (at = queue.begin(); at != queue.end(); ++at) {
            if ((*at)->kind == EventKind::Data)
                break;
        }
    }
    try {
        queue.insert(at, std::move(queued));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    statusUpdates += status ? 1 : 0;
    changed.notify_all();
    return TRUE;
}

RecordPtr EventSink::Shared::NextRecord() {
    for (;;) {
        {
            CLock guard(lock);
            while (!CanDeliver()) {
                waiting = true;
                changed.notify_all();  // for WaitUntilIdle
                changed.wait(guard.Std());
            }
            waiting = false;
            if (!running)
                return nullptr;
        }
        // The owner's preparation runs outside the queue lock but under ownerLock, so the
        // choice is made again with both held: a producer may have removed or inserted meanwhile.
        CLock ownerGuard(ownerLock);
        IEventSinkOwner* preparer = nullptr;
        RecordPtr record;
        {
            CLock guard(lock);
            if (!running)
                return nullptr;
            if (!CanDeliver())
                continue;
            record = queue.front();
            preparer = owner;
        }
        preparer->BeforeDelivery(*record);
        return record;
    }
}

void EventSink::Shared::Deliver(const EventRecord& record, LONG* response) {
    EventMethod method = kMethodCount;
    switch (record.kind) {
        case EventKind::Data:
            method = kData;
            break;
        case EventKind::Error:
            method = kError;
            break;
        case EventKind::OutputComplete:
            method = kOutputComplete;
            break;
        case EventKind::StatusUpdate:
            method = kStatusUpdate;
            break;
    }
    if (method == kMethodCount || !controlObject)
        return;
    // Positional arguments, last argument first as COM passes them. Plain longs and a
    // reference to the answer: nothing here owns memory that would need clearing.
    std::array<VARIANT, 4> args{};
    const auto setLong = [](VARIANT& arg, LONG value) {
        arg.vt = VT_I4;
        arg.lVal = value;
    };
    UINT count = 1;
    if (method == kError) {
        setLong(args[3], record.value);
        setLong(args[2], record.extended);
        setLong(args[1], record.locus);
        args[0].vt = VT_I4 | VT_BYREF;
        args[0].plVal = response;
        count = 4;
    } else {
        setLong(args[0], record.value);
    }
    DISPPARAMS params{args.data(), nullptr, count, 0};
    // What the control object answers is not looked at: one that lacks the method simply
    // receives no such event.
    controlObject->Invoke(dispid[method], GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                          nullptr, nullptr, nullptr);
}

void EventSink::Shared::Finish(const RecordPtr& record, LONG response) {
    CLock ownerGuard(ownerLock);
    IEventSinkOwner* hooks = nullptr;
    const bool error = record->kind == EventKind::Error;
    const bool clear = error && response == OPOS_ER_CLEAR;
    std::list<RecordPtr> removed;  // freed outside the lock
    {
        CLock guard(lock);
        if (!running)
            return;
        hooks = owner;
        if (clear) {
            // The delivered record goes too, also when the owner's filter would keep it: left
            // queued it would be delivered again and again.
            Extract(
                [&](const RecordPtr& queued) {
                    return queued == record || hooks->ClearedBy(*queued);
                },
                &removed);
            hooks->OnCleared();
        } else {
            EraseRecord(record, &removed);
        }
    }
    if (!error)
        return;
    if (hooks->PostsErrorResponse(response))
        PostMessageW(window, WM_ERROR_RESPONSE, static_cast<WPARAM>(response), 0);
    errorResponse = clear ? 0 : response;
}

void EventSink::Shared::Run() {
    {
        CLock guard(lock);
        threadId = std::this_thread::get_id();
    }
    while (const RecordPtr record = NextRecord()) {
        if (record->kind == EventKind::Error) {
            switch (record->locus) {
                case OPOS_EL_OUTPUT:
                    errorResponse = OPOS_ER_RETRY;
                    break;
                case OPOS_EL_INPUT:
                    errorResponse = OPOS_ER_CLEAR;
                    break;
                case OPOS_EL_INPUT_DATA:
                    errorResponse = OPOS_ER_CONTINUEINPUT;
                    break;
                default:
                    break;
            }
        }
        LONG response = errorResponse;
        Deliver(*record, &response);
        Finish(record, response);
    }
    // Given back before the thread reports its end, so that a stop that saw the end knows the
    // control object is no longer used.
    controlObject.Reset();
    {
        CLock guard(lock);
        ended = true;
    }
    changed.notify_all();
}

EventSink::EventSink(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

EventSink::~EventSink() {
    bool stopped = false;
    {
        CLock guard(m_shared->lock);
        stopped = m_shared->stopped;
    }
    if (!stopped)
        StopDelivery();
}

BOOL EventSink::StartDelivery() {
    Shared& s = *m_shared;
    {
        CLock guard(s.lock);
        if (s.started || s.stopped)
            return FALSE;
        s.started = true;
        s.running = true;
    }
    // A thread that a stop waits for in time is joined and its module lock returned by the
    // stopper, so that once StopDelivery has returned TRUE no code of this library runs on it.
    // A thread that outlives the stop keeps its share of the state and its module lock until
    // it really ends, and gives the lock back as the last thing it does.
    TheApp().Lock();
    try {
        CLock threadGuard(m_threadLock);
        m_thread = std::thread([shared = m_shared]() mutable {
            shared->Run();
            bool abandoned = false;
            {
                CLock guard(shared->lock);
                abandoned = shared->abandoned;
            }
            shared.reset();
            if (abandoned)
                TheApp().Unlock();
        });
    } catch (const std::system_error&) {
        TheApp().Unlock();
        CLock guard(s.lock);
        s.started = false;
        s.running = false;
        return FALSE;
    }
    return TRUE;
}

BOOL EventSink::QueueEvent(EventRecord record) {
    return m_shared->Insert(std::move(record), false);
}

BOOL EventSink::QueueEventAheadOfData(EventRecord record) {
    return m_shared->Insert(std::move(record), true);
}

size_t EventSink::RemoveEvents(const std::function<bool(const EventRecord&)>& filter) {
    std::list<RecordPtr> removed;  // freed outside the lock
    CLock guard(m_shared->lock);
    m_shared->Extract([&](const RecordPtr& queued) { return filter(*queued); }, &removed);
    return removed.size();
}

void EventSink::DiscardEvents() {
    std::list<RecordPtr> removed;
    CLock guard(m_shared->lock);
    removed.swap(m_shared->queue);
    m_shared->statusUpdates = 0;
}

void EventSink::SetFrozen(bool frozen) {
    CLock guard(m_shared->lock);
    m_shared->frozen = frozen;
    m_shared->changed.notify_all();
}

void EventSink::OwnerChanged() {
    CLock guard(m_shared->lock);
    m_shared->changed.notify_all();
}

size_t EventSink::QueuedCount() const {
    CLock guard(m_shared->lock);
    return m_shared->queue.size();
}

size_t EventSink::DroppedStatusUpdates() const {
    CLock guard(m_shared->lock);
    return m_shared->droppedStatusUpdates;
}

BOOL EventSink::WaitUntilIdle(DWORD limitMs) const {
    Shared& s = *m_shared;
    CLock guard(s.lock);
    return s.changed.wait_for(
               guard.Std(), std::chrono::milliseconds(limitMs),
               [&]() REQUIRES(s.lock) { return s.ended || (s.waiting && !s.CanDeliver()); }) &&
                   !s.ended
               ? TRUE
               : FALSE;
}

BOOL EventSink::StopDelivery(DWORD limitMs) {
    Shared& s = *m_shared;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::list<RecordPtr> removed;
    // Waiting for ownerLock lets a hook in progress return; afterwards none can start.
    CLock ownerGuard(s.ownerLock);
    CLock guard(s.lock);
    removed.swap(s.queue);
    s.statusUpdates = 0;
    s.owner = nullptr;
    s.running = false;
    s.stopped = true;
    s.changed.notify_all();
    ownerGuard.Unlock();
    if (!s.started) {
        // No thread uses the control object: its reference goes now, outside the lock.
        ComPtr<IDispatch> controlObject = std::move(s.controlObject);
        guard.Unlock();
        return TRUE;
    }
    bool ended = false;
    if (s.threadId != std::this_thread::get_id())
        ended =
            s.changed.wait_until(guard.Std(), deadline, [&]() REQUIRES(s.lock) { return s.ended; });
    if (!ended)
        s.abandoned = true;
    const bool abandoned = s.abandoned;
    guard.Unlock();

    CLock threadGuard(m_threadLock);
    if (m_thread.joinable()) {
        if (abandoned) {
            m_thread.detach();
        } else {
            m_thread.join();
            TheApp().Unlock();
        }
    }
    return ended ? TRUE : FALSE;
}

std::shared_ptr<EventSink> CreateEventSink(IDispatch* pDispatch, HWND window,
                                           IEventSinkOwner* owner) {
    std::shared_ptr<EventSink::Shared> shared;
    std::shared_ptr<EventSink> sink;
    try {
        shared = std::make_shared<EventSink::Shared>();
        sink = std::shared_ptr<EventSink>(new EventSink(shared));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    shared->controlObject = ComPtr<IDispatch>(pDispatch);
    shared->window = window;
    {
        // No other thread has the state yet; the lock only says so to the analysis.
        CLock guard(shared->lock);
        shared->owner = owner ? owner : &g_defaultOwner;
    }
    for (size_t i = 0; i < kMethodCount; ++i) {
        shared->dispid[i] = DISPID_UNKNOWN;
        if (pDispatch) {
            LPOLESTR name = const_cast<LPOLESTR>(kMethodNames[i]);
            pDispatch->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT,
                                     &shared->dispid[i]);
        }
    }
    return sink;
}
