// qlpos-shell: runs an OPOS script (a file, or standard input) against the control objects
// and prints one JSON object a line for every call and every event. Exits 0 when every line
// ran, 1 when some line could not be run, 2 when the script cannot be read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/trace/trace.h"
#include "tools/qlpos-shell/line_reader.h"
#include "tools/qlpos-shell/shell.h"

namespace {

constexpr char kUsage[] =
    "usage: qlpos-shell [--trace] [SCRIPT]   (standard input without SCRIPT or with -)\n"
    "\n"
    "Runs an OPOS script against the control objects, one command a line, and prints every\n"
    "call, property and event as a JSON line. For instance:\n"
    "  open p POSPrinter ReceiptPrinter\n"
    "  p ClaimDevice 1000\n"
    "  p set DeviceEnabled 1\n"
    "  p PrintNormal 2 \"Hello\\n\"\n"
    "  close p\n"
    "--trace shows the library's trace on standard error: a line per event that matters\n"
    "(the store, the entry, the port opened or why not, claims, time-outs).\n"
    "A line is at most 16 MiB long; a longer one is skipped as a line that cannot be run.\n"
    "Exits 0 when every line ran, 1 when some line could not be run, 2 when the script\n"
    "cannot be read. The devices are those of the registry store, $QLPOS_REGISTRY or the\n"
    "installation's: /var/lib/qlpos/registry.db for one into /usr or /usr/local, else\n"
    "PREFIX/var/registry.db.\n";

// The longest line run. A real line is far shorter: even a bitmap for PrintMemoryBitmap
// written out in \xHH escapes (4 MB of image) fits, and so does any text that the printer
// translates in one call (at most 16 MiB of commands). Longer lines are skipped unread.
constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--trace") {
        qlpos::trace::SwitchOn(qlpos::trace::Sink::StandardError);
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (first == "--version") {
        std::cout << "qlpos-shell " << QLPOS_PACKAGE_VERSION << "\n";
        return 0;
    }
    if (argc > 2 || (first.size() > 1 && first[0] == '-')) {
        std::cerr << kUsage;
        return 2;
    }
    // Without a store no device opens: say why and how to make one before the script runs.
    if (const std::string problem = RegStoreProblem(); !problem.empty())
        std::cerr << "qlpos-shell: " << problem << "\n";
    const std::string path = argc == 2 ? argv[1] : "-";
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "qlpos-shell: cannot read " << path << "\n";
        return 2;
    }

    qlpos::shell::Shell shell(std::cout);
    qlpos::shell::CLineReader reader(fd, kMaxLineBytes);
    using Result = qlpos::shell::CLineReader::Result;
    std::string line;
    int lineNumber = 0;
    Result result;
    while ((result = reader.Next(&line)) != Result::End && result != Result::Failed) {
        ++lineNumber;
        if (result == Result::Line)
            shell.RunLine(line, lineNumber);
        else
            shell.RefuseLine("the line is longer than " + std::to_string(kMaxLineBytes) +
                                 " bytes (16 MiB) and was skipped",
                             lineNumber);
    }
    const int readError = errno;
    if (fd != STDIN_FILENO)
        ::close(fd);
    shell.CloseAll();
    if (result == Result::Failed) {
        std::cerr << "qlpos-shell: cannot read " << path << ": " << std::strerror(readError)
                  << "\n";
        return 2;
    }
    return shell.HadErrors() ? 1 : 0;
}
