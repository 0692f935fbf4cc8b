// A thread that owns one opened device of the bridge. The service objects expect every call
// from the thread that opened them and post their status handling to that thread's window
// messages, so the bridge's network thread never calls a control object: it queues jobs
// here, and this thread runs them in order and dispatches its messages in between (it waits
// on its message queue and on the job queue at once). Each device has its own, so a call that
// blocks (a synchronous print, a claim waiting for another page's release) holds up only the
// calls of that one device.
//
// Post may be called from any thread; jobs run one at a time on this thread, in the order
// posted. After every round of jobs or messages the thread runs its afterWork (say, to note
// the device's state for the metrics). Stop runs the jobs already queued, then ends the
// thread; jobs posted after Stop has begun are dropped (Post returns false).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/sync/mutex.h"

namespace qlpos::bridge {

class CDeviceThread {
  public:
    explicit CDeviceThread(std::function<void()> afterWork = nullptr);
    ~CDeviceThread();  // Stop
    CDeviceThread(const CDeviceThread&) = delete;
    CDeviceThread& operator=(const CDeviceThread&) = delete;

    bool Post(std::function<void()> job);
    void Stop();

  private:
    void Run();

    const std::function<void()> m_afterWork;  // this thread only
    int m_wake = -1;                          // eventfd, readable while jobs are queued
    CMutex m_lock;
    std::deque<std::function<void()>> m_jobs GUARDED_BY(m_lock);  // waiting to run, oldest first
    bool m_stopping GUARDED_BY(m_lock) = false;  // set by Stop; no job is taken after it
    std::thread m_thread;                        // runs Run
};

}  // namespace qlpos::bridge
