#include "platform/base/trace.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qlpos {

void TraceLine(std::string_view line) {
    const char* trace = std::getenv("QLPOS_TRACE");
    if (!trace || std::strcmp(trace, "1") != 0)
        return;
    std::string text = "qlpos: ";
    text.append(line);
    text += '\n';
    // One write, so that lines of several threads do not mix.
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    (void)written;
}

}  // namespace qlpos
