#include "bindings/python/wait.h"

#include <chrono>
#include <thread>

namespace py = pybind11;

namespace qlpos::python {
namespace {

// Waits for up to seconds with the GIL released, in turns, so that Ctrl+C (a pending signal)
// ends a long wait.
void Wait(double seconds) {
    constexpr double kTurn = 0.1;
    double left = seconds;
    while (left > 0) {
        const double turn = left < kTurn ? left : kTurn;
        {
            py::gil_scoped_release released;
            std::this_thread::sleep_for(std::chrono::duration<double>(turn));
        }
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        left -= turn;
    }
}

}  // namespace

void DefineWait(py::module_& module) {
    module.def("pump_messages", &Wait, py::arg("timeout") = 0.0,
               "Waits for timeout seconds while event handlers run. Devices are hosted and "
               "need no messages dispatched: kept for programs that call it.");
}

}  // namespace qlpos::python
