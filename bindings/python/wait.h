// pump_messages(timeout): a wait for programs written when devices lived on the thread that
// opened them and that thread had to dispatch its messages. Devices are hosted now and need
// nothing of the program's threads, so it only waits, letting event handlers run meanwhile.
#pragma once

#include <pybind11/pybind11.h>

namespace qlpos::python {

void DefineWait(pybind11::module_& module);

}  // namespace qlpos::python
