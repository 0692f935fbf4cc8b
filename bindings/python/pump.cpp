/*
 * Dispatches the calling thread's window messages on behalf of Python and exposes the descriptor
 * that announces them. A wait is cut into short turns: the GIL is released while messages are
 * dispatched and held again between turns to look for signals.
 */
#include "bindings/python/pump.h"

#include <cmath>

#include "controls/message_pump.h"
#include "platform/window/window.h"

namespace py = pybind11;

namespace qlpos::python {

void PumpMessages(double seconds) {
    // Written as a negation so that NaN, like zero and negative values, dispatches once and
    // returns.
    if (!(seconds > 0)) {
        py::gil_scoped_release released;
        opos::PumpMessages();
        return;
    }
    // Longer waits are dispatched in turns, so Ctrl+C (a pending signal) ends them.
    constexpr double kTurn = 0.1;
    double left = seconds;
    while (left > 0) {
        const double turn = left < kTurn ? left : kTurn;
        {
            py::gil_scoped_release released;
            // Rounded up so that a tiny remainder still waits 1 ms rather than 0. A timeout of
            // 0.25 runs as 100, 100 and 50 ms.
            opos::PumpMessagesFor(static_cast<DWORD>(std::ceil(turn * 1000)));
        }
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        left -= turn;
    }
}

int MessageQueueFd() {
    return GetMessageQueueFd();
}

void DefinePump(py::module_& module) {
    module.def("pump_messages", &PumpMessages, py::arg("timeout") = 0.0,
               "Dispatches this thread's window messages for up to timeout seconds (0: those "
               "queued now). The thread that opened a device calls it while it waits.");
    module.def("message_queue_fd", &MessageQueueFd,
               "A descriptor that turns readable while this thread has messages to dispatch: "
               "watch it (never read it) and call pump_messages() when it fires.");
}

}  // namespace qlpos::python
