// The C++ side of bench/python_calls.py: the same calls as the Python side makes, on the
// same printer, timed the same way. Opens the printer named by argv[1], claims and enables
// it, then prints the median nanoseconds of `reads` RecLineChars reads and of `prints`
// synchronous PrintNormal calls as "property_read NS" and "print_normal NS".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controls/controls.h"

namespace {

template <class Call>
long long MedianNs(int count, Call call) {
    std::vector<long long> times;
    times.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call();
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
    }
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    return times[count / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: python_calls_cpp PRINTER READS PRINTS\n");
        return 2;
    }
    const int reads = std::atoi(argv[2]);
    const int prints = std::atoi(argv[3]);
    opos::POSPrinter printer;
    if (printer.Open(argv[1]) != OPOS_SUCCESS || printer.ClaimDevice(1000) != OPOS_SUCCESS ||
        printer.DeviceEnabled(true) != OPOS_SUCCESS) {
        std::fprintf(stderr, "python_calls_cpp: cannot use %s\n", argv[1]);
        return 1;
    }
    volatile opos::Long sink = 0;
    const long long read = MedianNs(reads, [&] { sink = printer.RecLineChars(); });
    bool failed = false;
    const long long print = MedianNs(prints, [&] {
        failed |= printer.PrintNormal(PTR_S_RECEIPT, "Espresso    2.50\n") != OPOS_SUCCESS;
    });
    printer.Close();
    std::printf("property_read %lld\nprint_normal %lld\n", read, print);
    return failed ? 1 : 0;
}
