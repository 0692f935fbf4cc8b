#!/usr/bin/env python3
"""A property read (RecLineChars) and a synchronous PrintNormal through the Python module
beside the same calls through the C++ control object, in one run against one virtual
printer: medians of each, and the ratio Python / C++.

    QLPOS_BIN_DIR=build/default/bin PYTHONPATH=build/default/bin/python3/dist-packages \\
        python3 bench/python_calls.py [READS [PRINTS]]

The two sides take turns (C++, Python, C++, Python) so that neither has the warmer
printer; each turn's medians are kept and the median of the turns is reported."""

import os
import pathlib
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
import conftest  # noqa: E402  the virtual printer and a registry store of its own

import qlpos  # noqa: E402


def median_ns(count, call):
    times = []
    for _ in range(count):
        start = time.perf_counter_ns()
        call()
        times.append(time.perf_counter_ns() - start)
    return statistics.median(times)


def python_side(reads, prints):
    with qlpos.POSPrinter("ReceiptPrinter") as printer:
        printer.ClaimDevice(1000)
        printer.DeviceEnabled = True
        read = median_ns(reads, lambda: printer.RecLineChars)
        print_ = median_ns(prints, lambda: printer.PrintNormal(qlpos.PTR_S_RECEIPT,
                                                                "Espresso    2.50\n"))
    return read, print_


def cpp_side(reads, prints):
    out = subprocess.run([str(conftest.BIN / "python_calls_cpp"), "ReceiptPrinter",
                          str(reads), str(prints)], check=True, capture_output=True,
                         text=True, env=os.environ).stdout.split()
    return float(out[1]), float(out[3])


def main():
    reads = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    prints = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    printer = conftest.start_devices()
    try:
        turns = {"cpp": [], "python": []}
        for _ in range(2):
            turns["cpp"].append(cpp_side(reads, prints))
            turns["python"].append(python_side(reads, prints))
    finally:
        printer.stop()
        conftest.pytest_unconfigure(None)
    result = {side: tuple(statistics.median(t[i] for t in runs) for i in range(2))
              for side, runs in turns.items()}
    for i, name in enumerate(("property read", "PrintNormal (synchronous)")):
        cpp, py = result["cpp"][i], result["python"][i]
        print(f"{name:27s} C++ {cpp / 1000:9.2f} us   Python {py / 1000:9.2f} us   "
              f"ratio {py / cpp:5.2f}")


if __name__ == "__main__":
    main()
