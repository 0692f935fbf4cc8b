// Feeds arbitrary bytes to the virtual printer's command parser, whole and split in two at a
// point the input chooses. Besides not crashing: every byte is accounted for exactly once,
// every command reads as JSON, and the split does not change the commands. The same bytes
// also go to the program's command-line reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/command_parser.h"
#include "sim/console.h"

namespace {

using qlpos::sim::Command;

std::vector<std::pair<std::string, std::vector<BYTE>>> Parse(const std::vector<BYTE>& bytes,
                                                             std::size_t split) {
    qlpos::sim::CCommandParser parser;
    std::vector<std::pair<std::string, std::vector<BYTE>>> commands;
    std::size_t counted = 0;
    std::vector<BYTE> rebuilt;
    auto sink = [&](Command&& c) {
        counted += c.length;
        rebuilt.insert(rebuilt.end(), c.bytes.begin(), c.bytes.end());
        (void)qlpos::sim::Describe(c).dump();
        commands.emplace_back(c.name, std::move(c.bytes));
    };
    parser.Feed(std::span(bytes).first(split), sink);
    parser.Feed(std::span(bytes).subspan(split), sink);
    parser.Flush(sink);
    if (counted != bytes.size() || rebuilt != bytes)
        std::abort();
    return commands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t split = data[0] % size;
    const std::vector<BYTE> bytes(data + 1, data + size);
    if (Parse(bytes, 0) != Parse(bytes, std::min(split, bytes.size())))
        std::abort();
    std::string error;
    (void)qlpos::sim::ParseConsoleLine(std::string_view(reinterpret_cast<const char*>(data), size),
                                       &error);
    return 0;
}
