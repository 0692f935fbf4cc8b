// What every fuzz target's own checks share: a broken property stops the run at once, so
// libFuzzer records the input as a crash.
#pragma once

#include <cstdlib>

inline void Check(bool condition) {
    if (!condition)
        std::abort();
}
