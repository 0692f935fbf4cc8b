// What the Python methods expanded from the method table (bindings/python/methods.inc) share:
// the Python names of the table's parameters, the docstrings that say what comes back, and
// the by-reference outputs turned into the method's Python result.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>
#include <tuple>
#include <utility>

#include "platform/opos/methods.h"

namespace qlpos::python {

// The Python name of a table parameter: snake case, without the p of a by-reference one
// ("TextPosition" -> "text_position", "pStatisticsBuffer" -> "statistics_buffer"). Kept for
// the process's life, as pybind11 keeps the pointer.
const char* PythonName(std::string_view parameter, bool byRef);

// The docstring of a table method: what it returns (its outputs) and what a failure raises.
const char* MethodDoc(opos::DeviceClass cls, std::string_view method);

// A method's outputs as its Python result: nothing, the one output, or a tuple of them.
inline void Outputs(std::tuple<>) {}
template <class T>
T Outputs(std::tuple<T> output) {
    return std::get<0>(std::move(output));
}
template <class First, class Second, class... Rest>
std::tuple<First, Second, Rest...> Outputs(std::tuple<First, Second, Rest...> outputs) {
    return outputs;
}

}  // namespace qlpos::python
