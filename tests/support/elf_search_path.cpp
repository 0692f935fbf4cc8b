/*
 * Reads the library search folders straight from an ELF file's section table and picks out those
 * that depend on where a program is started. ReadElfSearchPath checks the header, walks the
 * sections to the dynamic ones and looks up each path's text in the string table linked to them.
 * Split turns that text into entries, which UnfixedEntries then sorts out by their prefix.
 */
#include "tests/support/elf_search_path.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace qlpos::test {

namespace {

// Reads only the parts it needs: test and sanitizer builds are big files.
class CElfFile {
  public:
    explicit CElfFile(const std::filesystem::path& path) : m_in(path, std::ios::binary) {}

    // Copies the file's bytes over the object as they stand, so T must be a plain struct laid out
    // as in the file.
    template <class T>
    bool ReadAt(std::uint64_t offset, T* out) {
        return ReadBytes(offset, sizeof(T), out);
    }

    // The NUL-terminated text at offset, of at most limit bytes.
    bool ReadText(std::uint64_t offset, std::uint64_t limit, std::string* text) {
        // The buffer starts as NULs and a short read is accepted, so text near the end of the file
        // still works; the resize then cuts at the first NUL.
        text->assign(static_cast<std::size_t>(limit), '\0');
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(text->data(), static_cast<std::streamsize>(limit));
        if (m_in.gcount() <= 0)
            return false;
        text->resize(std::strlen(text->c_str()));
        return true;
    }

  private:
    bool ReadBytes(std::uint64_t offset, std::size_t size, void* out) {
        // An earlier read past the end leaves the stream failed, and without this the next seek
        // and read would fail too.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
        return m_in.gcount() == static_cast<std::streamsize>(size);
    }

    std::ifstream m_in;
};

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        // For the last entry colon is npos, and the huge count makes substr take the rest.
        // "/a::/b" gives "/a", "" and "/b"; an empty list gives one empty entry.
        entries.push_back(list.substr(start, colon - start));
        if (colon == std::string::npos)
            return entries;
        start = colon + 1;
    }
}

}  // namespace

std::optional<ElfSearchPath> ReadElfSearchPath(const std::filesystem::path& path) {
    CElfFile file(path);
    Elf64_Ehdr header;
    if (!file.ReadAt(0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    // The dynamic section names the string table its entries point into (sh_link).
    auto section = [&](std::uint64_t index, Elf64_Shdr* out) {
        // The file's own entry size is the step between headers, and an index outside the table
        // counts as unreadable.
        return index < header.e_shnum &&
               file.ReadAt(header.e_shoff + index * header.e_shentsize, out);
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
        // Stops before a partial entry: with 16-byte entries, a size of 40 reads those at 0 and
        // 16.
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!file.ReadAt(dynamic.sh_offset + at, &entry))
                return std::nullopt;
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag != DT_RPATH && entry.d_tag != DT_RUNPATH)
                continue;
            std::string text;
            // The text must start inside the string table, and what is left of the table limits
            // its length.
            if (entry.d_un.d_val >= strings.sh_size ||
                !file.ReadText(strings.sh_offset + entry.d_un.d_val,
                               strings.sh_size - entry.d_un.d_val, &text))
                return std::nullopt;
            (entry.d_tag == DT_RPATH ? result.rpath : result.runpath) = Split(text);
        }
    }
    return result;
}

std::vector<std::string> UnfixedEntries(const ElfSearchPath& paths) {
    std::vector<std::string> unfixed;
    for (const auto* list : {&paths.rpath, &paths.runpath}) {
        for (const std::string& entry : *list) {
            // The slash after the variable matters: "$ORIGIN/lib" is fixed, but "$ORIGINAL" is
            // not.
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
