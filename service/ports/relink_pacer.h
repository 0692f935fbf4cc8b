// CRelinkPacer: how a port's reader paces its attempts to make a lost link to the printer
// again (a printer unplugged and plugged in, switched off and on, a serial adapter or a
// Bluetooth link that dropped and came back). The first attempt comes at once, later ones
// after pauses of 100 ms doubling up to 5 s, until the link is made or the port closes. The
// pauses start again from nothing once the printer sends something, so a printer that takes
// the link and drops it at once is not hammered, while one back after a short outage is found
// at once.
//
// Threads: WaitForLink runs on the reader thread; Wake and Reset may be called from any
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/base/wintypes.h"
#include "platform/sync/mutex.h"

class CRelinkPacer {
  public:
    static constexpr DWORD kFirstPauseMs = 100;
    static constexpr DWORD kLongestPauseMs = 5000;

    // The reader's loop while the link is down: pauses, then attempt (TRUE when it made the
    // link), again and again. TRUE as soon as linked() holds (made by attempt or by another
    // thread, a Write), FALSE as soon as closing() holds. A pause ends early on Wake.
    bool WaitForLink(const std::function<bool()>& closing, const std::function<bool()>& linked,
                     const std::function<bool()>& attempt);
    // Ends a pause in progress so that the reader looks again: a link made by another thread,
    // or Close.
    void Wake();
    // The printer sent something: the next loss is tried again at once.
    void Reset() { m_pauseMs = 0; }

  private:
    CMutex m_lock;  // pairs with m_wake, so that a Wake is never missed
    std::condition_variable m_wake;
    // Written by the reader thread (WaitForLink) and by whichever thread saw the printer
    // answer (Reset); read by the reader thread.
    std::atomic<DWORD> m_pauseMs{0};
};
