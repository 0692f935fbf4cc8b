// Kernel-style synchronisation in the manner of Win32 events: auto-reset and manual-reset
// events with timed waits, Sleep and the millisecond tick count.
//
// An auto-reset event wakes exactly one waiter per SetEvent and resets itself as that waiter
// returns; a signal given while nobody waits stays set until the next wait consumes it. A
// manual-reset event stays signalled, releasing every waiter, until ResetEvent. All members
// may be called from any thread; the event must outlive its waiters. A waiter released by
// SetEvent may destroy the event at once: SetEvent no longer touches it once a waiter can run.
#pragma once

#include <condition_variable>
#include "platform/base/wintypes.h"
#include "platform/sync/mutex.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

class CEvent {
  public:
    explicit CEvent(bool manualReset = false, bool initialState = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent();
    BOOL ResetEvent();
    // WAIT_OBJECT_0 when signalled within ms milliseconds (INFINITE: no limit), else
    // WAIT_TIMEOUT. Measured on the steady clock, so wall-clock changes do not matter.
    DWORD Wait(DWORD ms);

  private:
    CMutex m_lock;
    std::condition_variable m_changed;  // notified when m_signalled becomes true
    const bool m_manualReset;           // fixed at construction, read without the lock
    bool m_signalled GUARDED_BY(m_lock);
};

inline DWORD WaitForSingleObject(CEvent& event, DWORD ms) {
    return event.Wait(ms);
}
inline BOOL SetEvent(CEvent& event) {
    return event.SetEvent();
}
inline BOOL ResetEvent(CEvent& event) {
    return event.ResetEvent();
}

// Suspends the calling thread for ms milliseconds; 0 gives up the rest of the time slice,
// INFINITE never returns.
void Sleep(DWORD ms);
// Milliseconds since an arbitrary start, wrapping at 2^32, from the steady clock.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
