// The folders an ELF program or library asks the dynamic loader to search for the libraries
// it needs (DT_RPATH and DT_RUNPATH), read from the file itself, for tests that check where
// the built and installed files look.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qlpos::test {

struct ElfSearchPath {
    std::vector<std::string> rpath;    // DT_RPATH split at ':', in order ("" stays an entry)
    std::vector<std::string> runpath;  // DT_RUNPATH the same way
};

// nullopt when path is not a readable 64-bit little-endian ELF file; empty lists for one
// without a dynamic section or without these entries.
std::optional<ElfSearchPath> ReadElfSearchPath(const std::filesystem::path& path);

// The entries the loader could take from where a program is started, which anyone who can
// put a file there could use: an empty one (the working folder) or a relative one. Only
// absolute folders and ones under $ORIGIN (the file's own folder) are fixed.
std::vector<std::string> UnfixedEntries(const ElfSearchPath& paths);

}  // namespace qlpos::test
