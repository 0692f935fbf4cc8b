// Thread ids, the thread -> queue map, and what happens when a thread with a queue exits.
#include "platform/window/thread_queues.h"

#include <atomic>
#include <unordered_map>

#include "platform/sync/mutex.h"
#include "platform/window/window_table.h"

namespace qlpos::window_internal {
namespace {

struct QueueMap {
    CMutex lock;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues GUARDED_BY(lock);
};

// Never destroyed: other threads may exit (and unregister here) during static destruction.
QueueMap& Queues() {
    static QueueMap* const map = new QueueMap;
    return *map;
}

// Trivially destructible, so still readable by thread-local destructors that run after the
// queue's own has.
thread_local bool t_exiting = false;

// Holds the thread's queue; its destructor is the thread's exit from this module.
struct QueueOwner {
    std::shared_ptr<ThreadQueue> queue;

    ~QueueOwner() {
        t_exiting = true;
        if (!queue)
            return;
        {
            QueueMap& map = Queues();
            CLock lock(map.lock);
            map.queues.erase(queue->OwnerThread());
        }
        // The thread cannot run window procedures any more, so its windows go without
        // messages; they stop taking messages before the queue drops what it holds.
        for (const auto& window : RemoveWindowsOf(queue->OwnerThread())) {
            window->state.store(WindowState::Gone, std::memory_order_release);
            ReleaseWindowClass(*window->windowClass);
        }
        queue->Close();
    }
};

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (t_exiting) {
        auto closed = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        closed->Close();
        return closed;
    }
    thread_local QueueOwner owner;
    if (!owner.queue) {
        owner.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        QueueMap& map = Queues();
        CLock lock(map.lock);
        map.queues[owner.queue->OwnerThread()] = owner.queue;
    }
    return owner.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
    QueueMap& map = Queues();
    CLock lock(map.lock);
    const auto it = map.queues.find(threadId);
    return it == map.queues.end() ? nullptr : it->second;
}

}  // namespace qlpos::window_internal

DWORD GetCurrentThreadId() {
    static std::atomic<DWORD> lastId{0};
    thread_local const DWORD id = lastId.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}
