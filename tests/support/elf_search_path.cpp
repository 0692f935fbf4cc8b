#include "tests/support/elf_search_path.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace qlpos::test {

namespace {

template <class T>
bool ReadAt(const std::string& file, std::uint64_t offset, T* out) {
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        entries.push_back(list.substr(start, colon - start));
        if (colon == std::string::npos)
            return entries;
        start = colon + 1;
    }
}

}  // namespace

std::optional<ElfSearchPath> ReadElfSearchPath(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header;
    if (!ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    // The dynamic section names the string table its entries point into (sh_link).
    auto section = [&](std::uint64_t index, Elf64_Shdr* out) {
        return index < header.e_shnum &&
               ReadAt(file, header.e_shoff + index * header.e_shentsize, out);
    };
    ElfSearchPath result;
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic;
        Elf64_Shdr strings;
        if (!section(i, &dynamic))
            return std::nullopt;
        if (dynamic.sh_type != SHT_DYNAMIC)
            continue;
        if (!section(dynamic.sh_link, &strings))
            return std::nullopt;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!ReadAt(file, dynamic.sh_offset + at, &entry))
                return std::nullopt;
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag != DT_RPATH && entry.d_tag != DT_RUNPATH)
                continue;
            const std::uint64_t offset = strings.sh_offset + entry.d_un.d_val;
            if (offset >= file.size())
                return std::nullopt;
            const std::string text(file.c_str() + offset);
            (entry.d_tag == DT_RPATH ? result.rpath : result.runpath) = Split(text);
        }
    }
    return result;
}

std::vector<std::string> UnfixedEntries(const ElfSearchPath& paths) {
    std::vector<std::string> unfixed;
    for (const auto* list : {&paths.rpath, &paths.runpath}) {
        for (const std::string& entry : *list) {
            const bool fixed = entry.starts_with('/') || entry == "$ORIGIN" ||
                               entry.starts_with("$ORIGIN/") || entry == "${ORIGIN}" ||
                               entry.starts_with("${ORIGIN}/");
            if (!fixed)
                unfixed.push_back(entry);
        }
    }
    return unfixed;
}

}  // namespace qlpos::test
