// What the tests of a printer that goes away and comes back while its devices stay claimed
// share: the bound on its return and how a print is counted on the printer that came back.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "sim/virtual_printer.h"

namespace qlpos::test {

// From the printer's return to the next completed job: the aim is 1 s; this bound leaves room
// for a loaded machine.
inline constexpr std::chrono::seconds kBackWithin{5};

inline long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// The copies of text among the bytes a printer received.
inline std::size_t Copies(const sim::CVirtualPrinter& printer, const std::string& text) {
    const std::vector<BYTE> received = printer.Received();
    std::size_t copies = 0;
    for (auto at = received.begin();
         (at = std::search(at, received.end(), text.begin(), text.end())) != received.end(); ++at) {
        ++copies;
    }
    return copies;
}

}  // namespace qlpos::test
