// CEvent: the Win32 event object on a mutex and a condition variable.
#include <chrono>

#include "platform/sync/sync.h"

CEvent::CEvent(bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_signalled(initialState) {}

BOOL CEvent::SetEvent() {
    // Notified under the lock: a waiter cannot return, and so cannot destroy the event, until
    // this call has stopped touching it.
    CLock lock(m_lock);
    m_signalled = true;
    // An auto-reset event lets one waiter through per signal, so waking the others would only
    // send them back to sleep.
    if (m_manualReset)
        m_changed.notify_all();
    else
        m_changed.notify_one();
    return TRUE;
}

BOOL CEvent::ResetEvent() {
    CLock lock(m_lock);
    m_signalled = false;
    return TRUE;
}

DWORD CEvent::Wait(DWORD ms) {
    CLock lock(m_lock);
    const auto signalled = [this]() REQUIRES(m_lock) { return m_signalled; };
    if (ms == INFINITE) {
        m_changed.wait(lock.Std(), signalled);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        if (!m_changed.wait_until(lock.Std(), deadline, signalled))
            return WAIT_TIMEOUT;
    }
    // Consumed under the same lock that saw it set, so two waiters never share one signal.
    if (!m_manualReset)
        m_signalled = false;
    return WAIT_OBJECT_0;
}
