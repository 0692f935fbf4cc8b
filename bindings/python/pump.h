// Keeping the opening thread's window messages flowing from Python: the service objects hand
// replies, error answers and card data back to that thread through hidden windows, so a
// Python program that waits (time.sleep, an asyncio loop) must let them be dispatched. This
// is the module's one place for it; pump_messages() and message_queue_fd() are its Python
// face, and the asyncio helpers watch the descriptor.
#pragma once

#include <pybind11/pybind11.h>

namespace qlpos::python {

// Dispatches the calling thread's messages for up to seconds (0: what is queued now), with
// the GIL released so that event handlers run meanwhile.
void PumpMessages(double seconds);

// The descriptor that turns readable while the calling thread has messages to dispatch.
int MessageQueueFd();

void DefinePump(pybind11::module_& module);

}  // namespace qlpos::python
