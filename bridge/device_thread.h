// The one thread that owns every control object of the bridge. The service objects expect
// every call from the thread that opened them and post their status handling to that
// thread's window messages, so the bridge's network threads never call a control object:
// they queue jobs here, and this thread runs them in order and dispatches its messages in
// between (it waits on its message queue and on the job queue at once).
//
// Post may be called from any thread; jobs run one at a time on this thread, in the order
// posted. Stop runs the jobs already queued, then ends the thread; jobs posted after Stop
// has begun are dropped (Post returns false).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qlpos::bridge {

class CDeviceThread {
  public:
    CDeviceThread();
    ~CDeviceThread();  // Stop
    CDeviceThread(const CDeviceThread&) = delete;
    CDeviceThread& operator=(const CDeviceThread&) = delete;

    bool Post(std::function<void()> job);
    void Stop();

  private:
    void Run();

    int m_wake = -1;                           // eventfd, readable while jobs are queued
    std::mutex m_lock;                         // guards the two fields below
    std::deque<std::function<void()>> m_jobs;  // waiting to run, oldest first
    bool m_stopping = false;                   // set by Stop; no job is taken after it
    std::thread m_thread;                      // runs Run
};

}  // namespace qlpos::bridge
