/*
 * Runs jobs one by one on its own thread and pumps window messages between them. Post and Stop
 * change the queue or the stop flag under the lock, then write to an eventfd. Run sleeps in poll
 * on that eventfd and the message queue, and looks at both again after each wake.
 */
#include "bridge/device_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "controls/message_pump.h"

namespace qlpos::bridge {

CDeviceThread::CDeviceThread(std::function<void()> afterWork)
    : m_afterWork(std::move(afterWork)),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_thread([this] { Run(); }) {}

CDeviceThread::~CDeviceThread() {
    // The thread must have ended before the descriptor it polls is closed.
    Stop();
    if (m_wake >= 0)
        close(m_wake);
}

bool CDeviceThread::Post(std::function<void()> job) {
    {
        CLock lock(m_lock);
        if (m_stopping)
            return false;
        m_jobs.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
    return true;
}

// Must not be called from a job, as the thread cannot join itself.
void CDeviceThread::Stop() {
    {
        CLock lock(m_lock);
        m_stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

void CDeviceThread::Run() {
    const int messages = opos::MessageQueueFd();
    for (;;) {
        opos::PumpMessages();
        // The wake-up is taken before the queue, so a job posted after the swap wakes the poll.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
        {
            // The flag is read under the same lock as the swap: once it is set, Post refuses jobs,
            // so this batch holds the last ones.
            CLock lock(m_lock);
            jobs.swap(m_jobs);
            stopping = m_stopping;
        }
        for (std::function<void()>& job : jobs) {
            job();
            opos::PumpMessages();
        }
        if (m_afterWork)
            m_afterWork();
        if (stopping) {
            CLock lock(m_lock);
            if (m_jobs.empty())
                return;
            continue;
        }
        if (!jobs.empty())
            continue;
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {messages, POLLIN, 0}};
        // With no message descriptor (negative) only the eventfd is watched; there is no timeout.
        poll(fds, messages >= 0 ? 2 : 1, -1);
    }
}

}  // namespace qlpos::bridge
