// Which queue belongs to which thread: the calling thread's queue, made on first use and
// closed with the thread (taking the thread's windows with it), and the lookup by thread id
// that PostThreadMessageW needs.
#pragma once

#include <memory>

#include "platform/window/message_queue.h"

namespace qlpos::window_internal {

// The calling thread's queue, created on first use. Once the thread has begun to exit this
// is a closed queue that refuses everything.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a thread that has one and has not exited, else null.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

}  // namespace qlpos::window_internal
