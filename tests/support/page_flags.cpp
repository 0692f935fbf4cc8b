/*
 * Walks the process's own smaps listing, remembers whether the latest mapping header spans the
 * address, and answers from that mapping's flags line.
 */
#include "tests/support/page_flags.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace qlpos::test {

bool OnNoDumpPage(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0;
        unsigned long end = 0;
        // Only a mapping's first line starts "start-end"; the others are "Key: value".
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
            // The end is exclusive: of 1000-3000 (hexadecimal), 2fff is inside and 3000 is not.
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.find(" dd") != std::string::npos;
        }
    }
    return false;
}

}  // namespace qlpos::test
