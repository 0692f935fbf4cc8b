// CRelinkPacer: the growing pauses between the reader's attempts to make a lost link again.
#include "service/ports/relink_pacer.h"

#include <algorithm>
#include <chrono>

bool CRelinkPacer::WaitForLink(const std::function<bool()>& closing,
                               const std::function<bool()>& linked,
                               const std::function<bool()>& attempt) {
    for (;;) {
        if (closing())
            return false;
        if (linked())
            return true;
        const DWORD pause = m_pauseMs.load();
        if (pause > 0) {
            CLock wait(m_lock);
            m_wake.wait_for(wait.Std(), std::chrono::milliseconds(pause),
                            [&] { return closing() || linked(); });
        }
        m_pauseMs = std::min(std::max(pause * 2, kFirstPauseMs), kLongestPauseMs);
        if (closing())
            return false;
        if (linked() || attempt())
            return true;
    }
}

void CRelinkPacer::Wake() {
    // Taken and let go: a reader that has just found its predicate false is waiting by now.
    { CLock lock(m_lock); }
    m_wake.notify_all();
}
