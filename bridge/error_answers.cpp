/*
 * Pairs questions with answers through a map whose entries start empty, are filled by Answer and
 * erased by Wait. Because Ask makes the entry, an answer that arrives before Wait begins is kept,
 * and Wait then returns at once.
 */
#include "bridge/error_answers.h"

namespace qlpos::bridge {

std::optional<std::int64_t> CErrorAnswers::Ask() {
    CLock lock(m_lock);
    if (m_closed)
        return std::nullopt;
    const std::int64_t id = m_next++;
    m_asked.emplace(id, std::nullopt);
    return id;
}

std::optional<opos::Long> CErrorAnswers::Wait(std::int64_t id, std::chrono::milliseconds bound) {
    CLock lock(m_lock);
    m_changed.wait_for(lock.Std(), bound, [&]() REQUIRES(m_lock) {
        const auto it = m_asked.find(id);
        return m_closed || it == m_asked.end() || it->second.has_value();
    });
    std::optional<opos::Long> answer;
    if (const auto it = m_asked.find(id); it != m_asked.end()) {
        answer = it->second;
        m_asked.erase(it);
    }
    return answer;
}

bool CErrorAnswers::Answer(std::int64_t id, opos::Long response) {
    {
        CLock lock(m_lock);
        const auto it = m_asked.find(id);
        // The first answer stands: a second one, or one after Wait gave up, gets false.
        if (it == m_asked.end() || it->second)
            return false;
        it->second = response;
    }
    m_changed.notify_all();
    return true;
}

void CErrorAnswers::Close() {
    {
        CLock lock(m_lock);
        m_closed = true;
        // An answer stored but not yet collected is lost too, so its Wait returns nullopt.
        m_asked.clear();
    }
    m_changed.notify_all();
}

}  // namespace qlpos::bridge
