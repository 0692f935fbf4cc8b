// Posting, sending, taking and dispatching messages, and the queue's wait and descriptor.
#include "platform/window/thread_queues.h"
#include "platform/window/window.h"
#include "platform/window/window_table.h"

using namespace qlpos::window_internal;

namespace {

// Maps the Win32-style message calls onto ThreadQueue. Posts look up the target's queue and hand
// it a stamped MSG, while a send runs the procedure directly on the owner's thread or queues a
// SentMessage and waits for the reply. GetMessageW and PeekMessageW share one loop that delivers
// sent messages until a posted one, WM_QUIT or nothing is left to report. Errors travel through
// SetLastError beside a zero result, except in GetMessageW and MsgWaitForMultipleObjects, which
// have failure values of their own.
BOOL Failed(LONG error) {
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

PostedMessage MakePosted(std::shared_ptr<WindowRecord> window, UINT msg, WPARAM wParam,
                         LPARAM lParam) {
    // Read before the return, because the initializer there moves window into the first member and
    // leaves it null for the second.
    const HWND hwnd = window ? window->hwnd : nullptr;
    return PostedMessage{std::move(window), MSG{hwnd, msg, wParam, lParam, GetTickCount(), {}}};
}

// A filter naming a window that does not exist could never be met.
bool MakeFilter(HWND hwnd, UINT min, UINT max, MessageFilter* filter) {
    if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *filter = MessageFilter{hwnd, min, max};
    return true;
}

// Takes the next posted message that passes filter into *msg, delivering the messages sent to
// this thread's windows that come first, as GetMessage and PeekMessage do. Message or Nothing.
ThreadQueue::Taken TakeDelivering(const MessageFilter& filter, bool remove, bool wait, MSG* msg) {
    // The queue is fetched once; holding the shared_ptr keeps it alive across the procedures run
    // below.
    const auto queue = CurrentQueue();
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        const ThreadQueue::Taken taken = queue->Take(filter, remove, wait, msg, &sent);
        if (taken != ThreadQueue::Taken::Sent)
            return taken;
        // The procedure may itself post, send or destroy windows, so the next round asks the queue
        // afresh instead of relying on what it held before.
        ThreadQueue::Deliver(*sent);
    }
}

// The result of a post: refusedError when the queue does not take the message at all.
BOOL PostResult(ThreadQueue::Posted posted, LONG refusedError) {
    switch (posted) {
        case ThreadQueue::Posted::Yes:
            return TRUE;
        case ThreadQueue::Posted::Full:
            return Failed(ERROR_NOT_ENOUGH_QUOTA);
        case ThreadQueue::Posted::Refused:
            break;
    }
    // The caller picks this error, since a refusal means a dead thread for one kind of post and a
    // dead window for the other.
    return Failed(refusedError);
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == nullptr) {
        return PostResult(CurrentQueue()->Post(MakePosted(nullptr, msg, wParam, lParam)),
                          ERROR_INVALID_THREAD_ID);
    }
    auto window = LookUpWindow(hwnd);
    if (!window)
        return Failed(ERROR_INVALID_WINDOW_HANDLE);
    // Copied out first, as the next statement moves window into the message.
    const auto queue = window->queue;
    return PostResult(queue->Post(MakePosted(std::move(window), msg, wParam, lParam)),
                      ERROR_INVALID_WINDOW_HANDLE);
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto queue = QueueOfThread(threadId);
    if (!queue)
        return Failed(ERROR_INVALID_THREAD_ID);
    // The thread may exit between the lookup and this call; Post then refuses, and the caller sees
    // the same error as for an unknown thread.
    return PostResult(queue->Post(MakePosted(nullptr, msg, wParam, lParam)),
                      ERROR_INVALID_THREAD_ID);
}

void PostQuitMessage(int exitCode) {
    CurrentQueue()->PostQuit(exitCode);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto window = LookUpWindow(hwnd);
    if (!window)
        return Failed(ERROR_INVALID_WINDOW_HANDLE);
    // The direct call overtakes anything already queued. The local shared_ptr keeps the record
    // alive even if the procedure destroys its own window.
    if (window->ownerThread == GetCurrentThreadId())
        return window->proc(hwnd, msg, wParam, lParam);

    const auto receiver = window->queue;
    auto sent = std::make_shared<SentMessage>();
    sent->window = std::move(window);
    sent->message = msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = CurrentQueue();
    // A message that was not queued will never be answered, so the wait must not start.
    if (!receiver->PostSent(sent))
        return Failed(ERROR_INVALID_WINDOW_HANDLE);
    return sent->sender->AwaitReply(sent);
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    MessageFilter filter;
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // FALSE already means WM_QUIT, so failure needs a third value. It is nonzero: a loop
        // testing only for nonzero would take it for a message.
        return -1;
    }
    if (!MakeFilter(hwnd, filterMin, filterMax, &filter))
        return -1;
    if (TakeDelivering(filter, true, true, msg) == ThreadQueue::Taken::Message)
        return msg->message == WM_QUIT ? FALSE : TRUE;
    // Only a thread that is exiting gets here; it will never get a message.
    SetLastError(ERROR_INVALID_THREAD_ID);
    return -1;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    MessageFilter filter;
    if (msg == nullptr)
        return Failed(ERROR_INVALID_PARAMETER);
    if (!MakeFilter(hwnd, filterMin, filterMax, &filter))
        return FALSE;
    const bool remove = (removeMsg & PM_REMOVE) != 0;
    // Unlike GetMessageW, WM_QUIT counts as a message here and gives TRUE, so callers must check
    // msg->message. Sent messages are delivered even with PM_NOREMOVE.
    return TakeDelivering(filter, remove, false, msg) == ThreadQueue::Taken::Message;
}

BOOL TranslateMessage(const MSG*) {
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr)
        return 0;
    // Looked up again by handle, since the window may have been destroyed after the message was
    // taken.
    const auto window = LookUpWindow(msg->hwnd);
    if (!window)
        return Failed(ERROR_INVALID_WINDOW_HANDLE);
    if (window->ownerThread != GetCurrentThreadId())
        return Failed(ERROR_WINDOW_OF_OTHER_THREAD);
    return window->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const void*, BOOL, DWORD ms, DWORD) {
    if (nCount != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The wake mask is ignored: any input ends the wait.
    return CurrentQueue()->WaitForInput(ms) ? WAIT_OBJECT_0 + nCount : WAIT_TIMEOUT;
}

int GetMessageQueueFd() {
    return CurrentQueue()->Fd();
}
