// Keeping the application thread's window messages flowing while devices opened in the
// Threading::CallerThread mode are open (hosted control objects need none of this). The
// service objects' hidden windows belong to the thread that opened the device, and status
// handling, error answers and MSR data wait until that thread dispatches its messages.
//
// Three ways, pick the one that fits the application's loop:
// - A loop of its own: call PumpMessages() on every turn.
// - Waiting for something (a user, a time): PumpMessagesFor(ms) instead of sleeping; it
//   dispatches messages as they arrive and sleeps in between.
// - An existing poll / select / epoll or Qt loop: watch MessageQueueFd() for readability on
//   the opening thread — for Qt, a QSocketNotifier of type Read on it — and call
//   PumpMessages() whenever it fires. Poll the descriptor only; never read or close it.
#pragma once

#include <cstdint>

namespace opos {

// Dispatches every message queued for the calling thread, without blocking. Returns false
// when a WM_QUIT was taken (it is posted again for the application's own loop, and
// dispatching stops there), else true.
bool PumpMessages();

// Dispatches messages as they arrive for ms milliseconds, waiting in between. Returns false
// early when a WM_QUIT is taken (posted again as above), else true once the time is up.
bool PumpMessagesFor(std::uint32_t ms);

// The calling thread's message queue as a file descriptor, readable while messages are
// queued for the thread; valid until the thread exits. -1 when the system refused to create
// it.
int MessageQueueFd();

}  // namespace opos
