// A thread's message queue: posted messages in order, messages sent from other threads, the
// quit flag, and the eventfd that mirrors "this queue holds input" for poll-based loops.
//
// Any thread may post or send into a queue; only its owner thread takes from it. The queue
// lock is never held while a window procedure runs, and never together with another lock of
// this module (the window table's, the class registry's or another queue's).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>

#include "platform/sync/mutex.h"
#include "platform/window/window.h"

namespace qlpos::window_internal {

class ThreadQueue;
struct WindowRecord;

struct PostedMessage {
    std::shared_ptr<WindowRecord> window;  // null for a thread message
    MSG msg;
};

// A SendMessageW across threads, queued at the receiver while the sender waits for it.
struct SentMessage {
    std::shared_ptr<WindowRecord> window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The sender's own queue: its lock guards done and result, and its condition wakes the
    // sender, which waits there so that it can take messages sent to it meanwhile.
    std::shared_ptr<ThreadQueue> sender;
    bool done = false;   // guarded by sender->m_lock
    LRESULT result = 0;  // guarded by sender->m_lock
    // Set by the receiving thread once done is (under the same lock), read by the sender
    // without it: a sender that looks for the reply before it blocks (SpinForReply).
    std::atomic<bool> settled{false};
};

// What GetMessageW / PeekMessageW take: hwnd null = all, (HWND)-1 = thread messages only.
struct MessageFilter {
    HWND hwnd = nullptr;
    UINT min = 0;
    UINT max = 0;

    bool Matches(const MSG& msg) const;
};

class ThreadQueue {
  public:
    explicit ThreadQueue(DWORD ownerThread);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD OwnerThread() const { return m_ownerThread; }
    // The eventfd, or -1 once the owner thread has exited (or when none could be made).
    int Fd();
    bool IsClosed();

    enum class Posted { Yes, Refused, Full };
    // Any thread. Refused when the owner thread has exited or, for a window message, when the
    // window no longer accepts messages; checked under the queue lock so that a message
    // accepted here is always seen by a later DropWindow. Full when kPostMessageLimit
    // messages are already queued.
    Posted Post(PostedMessage message);
    bool PostSent(std::shared_ptr<SentMessage> sent);
    // Owner thread.
    void PostQuit(int exitCode);

    enum class Taken { Nothing, Sent, Message };
    // Owner thread. A sent message comes first (returned in *sent for the caller to deliver);
    // then the first posted message passing the filter, then WM_QUIT if flagged. With wait set
    // it blocks until one of these arrives (Nothing only from a closed queue).
    Taken Take(const MessageFilter& filter, bool remove, bool wait, MSG* msg,
               std::shared_ptr<SentMessage>* sent);
    // Owner thread. True when input arrived within ms (INFINITE: no limit).
    bool WaitForInput(DWORD ms);
    // Owner thread, as sender: waits for the reply to sent, delivering messages sent to this
    // thread meanwhile.
    LRESULT AwaitReply(const std::shared_ptr<SentMessage>& sent);

    // Owner thread: drops the window's posted messages and releases its pending senders with 0.
    void DropWindow(const WindowRecord& window);
    // Owner thread, at its exit: drops everything, releases pending senders with 0, closes the
    // eventfd and refuses all posts from then on.
    void Close();

    // Runs the window procedure for a sent message (when the window still takes messages)
    // and releases the sender with the result.
    static void Deliver(SentMessage& sent);
    static void Complete(SentMessage& sent, LRESULT result);

  private:
    bool HasInputLocked() const REQUIRES(m_lock);
    // Brings the eventfd in line with HasInputLocked(); called after every change of input.
    void UpdateFdLocked() REQUIRES(m_lock);

    const DWORD m_ownerThread;
    CMutex m_lock;
    std::condition_variable m_changed;  // owner waits here for input or replies
    std::deque<PostedMessage> m_posted GUARDED_BY(m_lock);
    std::deque<std::shared_ptr<SentMessage>> m_sent GUARDED_BY(m_lock);
    bool m_quitPending GUARDED_BY(m_lock) = false;
    int m_quitCode GUARDED_BY(m_lock) = 0;
    bool m_closed GUARDED_BY(m_lock) = false;
    int m_eventFd GUARDED_BY(m_lock) = -1;
    bool m_fdSignalled GUARDED_BY(m_lock) = false;  // the eventfd counter is 1 (else 0)
};

}  // namespace qlpos::window_internal
