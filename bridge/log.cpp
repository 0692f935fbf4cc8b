#include "bridge/log.h"

#include <cstdio>

namespace qlpos::bridge {

void Log(const std::string& line) {
    // One write per line, so lines of several threads never interleave.
    const std::string whole = "qlpos-bridge: " + line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace qlpos::bridge
