// The C++ side of bench/python_calls.py: the same calls as the Python side makes, on the
// same printer, timed the same way. Opens the printer named by argv[1], claims and enables
// it, then prints the median nanoseconds of `reads` RecLineChars reads and of `prints`
// synchronous PrintNormal calls as "property_read NS" and "print_normal NS".
#include <cstdio>
#include <cstdlib>

#include "bench/median_ns.h"
#include "controls/controls.h"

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
    const long long read = qlpos::bench::MedianNs(reads, [&] { sink = printer.RecLineChars(); });
    bool failed = false;
    const long long print = qlpos::bench::MedianNs(prints, [&] {
        failed |= printer.PrintNormal(PTR_S_RECEIPT, "Espresso    2.50\n") != OPOS_SUCCESS;
    });
    printer.Close();
    std::printf("property_read %lld\nprint_normal %lld\n", read, print);
    return failed ? 1 : 0;
}
