// The answers a page gives to ErrorEvents. An ErrorEvent callback runs on a service object's
// delivery thread and must return the error response; it asks here for a number, sends the
// event to the page with it, and waits a bounded time for the page's answer, which the
// network thread hands in. Closing (the connection went away) ends every wait at once.
// All members may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/opos/opos.h"
#include "platform/sync/mutex.h"

namespace qlpos::bridge {

class CErrorAnswers {
  public:
    // A new question's number; nullopt once closed.
    std::optional<std::int64_t> Ask();
    // Waits up to bound for the answer to question id; nullopt when none came (or closed).
    // The question is forgotten afterwards.
    std::optional<opos::Long> Wait(std::int64_t id, std::chrono::milliseconds bound);
    // The page's answer; false when nobody waits for that question.
    bool Answer(std::int64_t id, opos::Long response);
    void Close();

  private:
    CMutex m_lock;
    std::condition_variable m_changed;  // an answer came, or closed
    std::map<std::int64_t, std::optional<opos::Long>> m_asked GUARDED_BY(m_lock);  // waiting
    std::int64_t m_next GUARDED_BY(m_lock) = 1;  // the next question's number
    bool m_closed GUARDED_BY(m_lock) = false;
};

}  // namespace qlpos::bridge
