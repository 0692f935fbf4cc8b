// The per-thread queue. The eventfd's counter is kept at exactly 1 while the queue holds
// input and 0 otherwise, changed under the queue lock together with the input itself, so a
// poll on it never reports work that is not there and never misses work that is.
#include "platform/window/message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/base/reply_spin.h"
#include "platform/sync/mutex.h"
#include "platform/window/window_table.h"

namespace qlpos::window_internal {
namespace {

// Messages for a window about to go, or gone, are never handed out.
bool Deliverable(const PostedMessage& message) {
    // A message without a window belongs to the thread itself and has no window to outlive.
    return message.window == nullptr || message.window->IsLive();
}

void WriteCounter(int fd) {
    const std::uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// One read sets the whole counter to zero. The descriptor does not block, so reading an empty
// counter fails with EAGAIN and ends the loop.
void DrainCounter(int fd) {
    std::uint64_t count = 0;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool MessageFilter::Matches(const MSG& msg) const {
    // A handle of -1 asks for thread messages only, those without a window; null accepts both
    // sorts.
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd != nullptr)
            return false;
    } else if (hwnd != nullptr && msg.hwnd != hwnd) {
        return false;
    }
    if (min == 0 && max == 0)
        return true;
    if (min <= max)
        return msg.message >= min && msg.message <= max;
    // A reversed range wraps around: min 0x400 with max 0x10 takes 0x400 and above, or 0x10 and
    // below.
    return msg.message >= min || msg.message <= max;
}

// If eventfd fails, the descriptor is -1; the queue then still works through its condition
// variable, with nothing to poll.
ThreadQueue::ThreadQueue(DWORD ownerThread)
    : m_ownerThread(ownerThread), m_eventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadQueue::~ThreadQueue() {
    if (m_eventFd >= 0)
        close(m_eventFd);
}

int ThreadQueue::Fd() {
    CLock lock(m_lock);
    return m_eventFd;
}

bool ThreadQueue::IsClosed() {
    CLock lock(m_lock);
    return m_closed;
}

ThreadQueue::Posted ThreadQueue::Post(PostedMessage message) {
    {
        CLock lock(m_lock);
        if (m_closed || !Deliverable(message))
            return Posted::Refused;
        if (m_posted.size() >= kPostMessageLimit)
            return Posted::Full;
        m_posted.push_back(std::move(message));
        UpdateFdLocked();
    }
    m_changed.notify_all();
    return Posted::Yes;
}

bool ThreadQueue::PostSent(std::shared_ptr<SentMessage> sent) {
    {
        CLock lock(m_lock);
        if (m_closed || !sent->window->IsLive())
            return false;
        m_sent.push_back(std::move(sent));
        UpdateFdLocked();
    }
    m_changed.notify_all();
    return true;
}

void ThreadQueue::PostQuit(int exitCode) {
    CLock lock(m_lock);
    if (m_closed)
        return;
    m_quitPending = true;
    m_quitCode = exitCode;
    UpdateFdLocked();
    // Only the owner waits on this queue, and the owner is the caller: nobody to wake.
}

ThreadQueue::Taken ThreadQueue::Take(const MessageFilter& filter, bool remove, bool wait, MSG* msg,
                                     std::shared_ptr<SentMessage>* sent) {
    CLock lock(m_lock);
    for (;;) {
        if (!m_sent.empty()) {
            *sent = std::move(m_sent.front());
            m_sent.pop_front();
            UpdateFdLocked();
            return Taken::Sent;
        }
        for (auto it = m_posted.begin(); it != m_posted.end();) {
            if (!Deliverable(*it)) {
                it = m_posted.erase(it);
                continue;
            }
            if (filter.Matches(it->msg)) {
                *msg = it->msg;
                if (remove)
                    m_posted.erase(it);
                UpdateFdLocked();
                return Taken::Message;
            }
            ++it;
        }
        // WM_QUIT passes every filter, but only once nothing the filter takes is left.
        if (m_quitPending) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount(), {}};
            if (remove)
                m_quitPending = false;
            UpdateFdLocked();
            return Taken::Message;
        }
        UpdateFdLocked();
        if (!wait || m_closed)
            return Taken::Nothing;
        m_changed.wait(lock.Std());
    }
}

bool ThreadQueue::WaitForInput(DWORD ms) {
    CLock lock(m_lock);
    const auto ready = [this]() REQUIRES(m_lock) { return HasInputLocked() || m_closed; };
    if (ms == INFINITE) {
        m_changed.wait(lock.Std(), ready);
    } else {
        m_changed.wait_until(
            lock.Std(), std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), ready);
    }
    return HasInputLocked();
}

LRESULT ThreadQueue::AwaitReply(const std::shared_ptr<SentMessage>& sent) {
    // A receiver that answers at once (a host thread running a short call) is seen without a
    // wake-up; messages sent to this thread meanwhile wait for the look to end.
    SpinForReply([&] { return sent->settled.load(std::memory_order_acquire); });
    CLock lock(m_lock);
    for (;;) {
        if (sent->done)
            return sent->result;
        if (!m_sent.empty()) {
            const std::shared_ptr<SentMessage> incoming = std::move(m_sent.front());
            m_sent.pop_front();
            UpdateFdLocked();
            lock.Unlock();
            Deliver(*incoming);
            lock.Lock();
            continue;
        }
        m_changed.wait(lock.Std());
    }
}

void ThreadQueue::DropWindow(const WindowRecord& window) {
    std::vector<std::shared_ptr<SentMessage>> released;
    {
        CLock lock(m_lock);
        std::erase_if(m_posted, [&](const PostedMessage& message) {
            return message.window.get() == &window;
        });
        for (auto it = m_sent.begin(); it != m_sent.end();) {
            if ((*it)->window.get() == &window) {
                released.push_back(std::move(*it));
                it = m_sent.erase(it);
            } else {
                ++it;
            }
        }
        UpdateFdLocked();
    }
    // Outside this queue's lock: completing takes the sender's queue lock.
    for (const auto& sent : released)
        Complete(*sent, 0);
}

void ThreadQueue::Close() {
    std::deque<std::shared_ptr<SentMessage>> released;
    std::deque<PostedMessage> dropped;
    {
        CLock lock(m_lock);
        m_closed = true;
        released.swap(m_sent);
        dropped.swap(m_posted);
        m_quitPending = false;
        if (m_eventFd >= 0)
            close(m_eventFd);
        m_eventFd = -1;
        m_fdSignalled = false;
    }
    for (const auto& sent : released)
        Complete(*sent, 0);
    // dropped goes here, outside the lock: its window references may be the last ones.
}

void ThreadQueue::Deliver(SentMessage& sent) {
    LRESULT result = 0;
    // The window may have died since the message was queued. The reply is completed with 0 even
    // then, or the sender would wait forever.
    if (sent.window->IsLive())
        result = sent.window->proc(sent.window->hwnd, sent.message, sent.wParam, sent.lParam);
    Complete(sent, result);
}

void ThreadQueue::Complete(SentMessage& sent, LRESULT result) {
    ThreadQueue& sender = *sent.sender;
    {
        CLock lock(sender.m_lock);
        sent.result = result;
        sent.done = true;
        sent.settled.store(true, std::memory_order_release);
    }
    sender.m_changed.notify_all();
}

bool ThreadQueue::HasInputLocked() const {
    return !m_posted.empty() || !m_sent.empty() || m_quitPending;
}

void ThreadQueue::UpdateFdLocked() {
    const bool hasInput = HasInputLocked();
    // Only a change between empty and non-empty touches the descriptor: three posts in a row write
    // once, and the single read after the last one is taken brings the counter back to 0.
    if (m_eventFd < 0 || hasInput == m_fdSignalled)
        return;
    if (hasInput)
        WriteCounter(m_eventFd);
    else
        DrainCounter(m_eventFd);
    m_fdSignalled = hasInput;
}

}  // namespace qlpos::window_internal
