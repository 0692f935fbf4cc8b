#include "tests/service/integration/memory_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/secure_memory.h"

namespace qlpos::test {
namespace {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readWrite = false;
    bool noDump = false;
    std::string line;
};

std::vector<Mapping> ReadMappings() {
    std::vector<Mapping> mappings;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3) {
            Mapping mapping;
            mapping.start = start;
            mapping.end = end;
            mapping.readWrite = perms[0] == 'r' && perms[1] == 'w';
            mapping.line = line;
            mappings.push_back(std::move(mapping));
        } else if (line.rfind("VmFlags:", 0) == 0 && !mappings.empty()) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                mappings.back().noDump = mappings.back().noDump || flag == "dd";
        }
    }
    return mappings;
}

// Whether the masked secret starts at p, as 8-bit text (step 1) or UTF-16LE (step 2); the
// bytes there are unmasked one at a time, never the secret whole.
bool MatchesAt(const unsigned char* p, std::span<const unsigned char> masked, std::size_t step) {
    for (std::size_t i = 0; i < masked.size(); ++i) {
        if ((p[i * step] ^ kScanMask) != masked[i])
            return false;
        if (step == 2 && p[i * 2 + 1] != 0)
            return false;
    }
    return true;
}

}  // namespace

std::vector<MemoryHit> FindInOwnMemory(std::span<const unsigned char> masked) {
    std::vector<MemoryHit> hits;
    if (masked.empty())
        return hits;
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return hits;
    const std::vector<Mapping> mappings = ReadMappings();
    // Chunks overlap by the longest match, so a secret across two chunks is seen whole.
    const std::size_t overlap = masked.size() * 2;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<unsigned char> buffer(kChunk + overlap);
    const unsigned char first = masked[0] ^ kScanMask;
    for (const Mapping& mapping : mappings) {
        if (!mapping.readWrite || mapping.end - mapping.start > kScanLargestRegion)
            continue;
        for (std::uintptr_t at = mapping.start; at < mapping.end; at += kChunk) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uintptr_t>(mapping.end - at, kChunk + overlap));
            const ssize_t got = pread(mem, buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                continue;  // a page that cannot be read holds nothing a dump would show
            const auto size = static_cast<std::size_t>(got);
            const std::size_t last = std::min(size, kChunk);  // matches starting in this chunk
            for (std::size_t i = 0; i < last;) {
                const void* found = std::memchr(buffer.data() + i, first, last - i);
                if (!found)
                    break;
                i = static_cast<std::size_t>(static_cast<const unsigned char*>(found) -
                                             buffer.data());
                for (const std::size_t step : {std::size_t{1}, std::size_t{2}}) {
                    if (i + (masked.size() - 1) * step + step <= size &&
                        MatchesAt(buffer.data() + i, masked, step)) {
                        hits.push_back({at + i, step == 2, mapping.noDump, mapping.line});
                    }
                }
                ++i;
            }
            // The chunk is a copy of this process's memory, the secret in it if it was there:
            // left in the buffer it would be found again where the buffer itself lies.
            SecureZero(buffer.data(), size);
        }
    }
    close(mem);
    return hits;
}

}  // namespace qlpos::test
