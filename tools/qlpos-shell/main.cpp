// qlpos-shell: runs an OPOS script (a file, or standard input) against the control objects
// and prints one JSON object a line for every call and every event. Exits 0 when every line
// ran, 1 when some line could not be run, 2 when the script cannot be read.
#include <fstream>
#include <iostream>
#include <string>

#include "platform/registry/registry.h"
#include "tools/qlpos-shell/shell.h"

namespace {

constexpr char kUsage[] =
    "usage: qlpos-shell [SCRIPT]   (standard input without SCRIPT or with -)\n"
    "\n"
    "Runs an OPOS script against the control objects, one command a line, and prints every\n"
    "call, property and event as a JSON line. For instance:\n"
    "  open p POSPrinter ReceiptPrinter\n"
    "  p ClaimDevice 1000\n"
    "  p set DeviceEnabled 1\n"
    "  p PrintNormal 2 \"Hello\\n\"\n"
    "  close p\n"
    "Exits 0 when every line ran, 1 when some line could not be run, 2 when the script\n"
    "cannot be read. The devices are those of the registry store, $QLPOS_REGISTRY or\n"
    "/var/lib/qlpos/registry.db.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (argc > 2 || (first.size() > 1 && first[0] == '-')) {
        std::cerr << kUsage;
        return 2;
    }
    // Without a store no device opens: say why and how to make one before the script runs.
    if (const std::string problem = RegStoreProblem(); !problem.empty())
        std::cerr << "qlpos-shell: " << problem << "\n";
    std::ifstream file;
    std::istream* in = &std::cin;
    const std::string path = argc == 2 ? argv[1] : "-";
    if (path != "-") {
        file.open(path);
        if (!file) {
            std::cerr << "qlpos-shell: cannot read " << path << "\n";
            return 2;
        }
        in = &file;
    }

    qlpos::shell::Shell shell(std::cout);
    std::string line;
    int lineNumber = 0;
    while (std::getline(*in, line))
        shell.RunLine(line, ++lineNumber);
    shell.CloseAll();
    return shell.HadErrors() ? 1 : 0;
}
