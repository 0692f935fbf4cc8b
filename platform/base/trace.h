// The package's diagnostic trace: lines that tell an administrator why something did not work,
// written to standard error only when QLPOS_TRACE is 1. Off by default: a library must not
// write into its application's output unasked.
#pragma once

#include <string_view>

namespace qlpos {

// Writes "qlpos: " + line and a newline to standard error when $QLPOS_TRACE is "1" (read at
// each call); nothing otherwise. Any thread; a line is written with one call.
void TraceLine(std::string_view line);

}  // namespace qlpos
