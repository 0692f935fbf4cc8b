// Looks for a secret in the test process's own memory, as a core dump of it would show: every
// readable and writable mapping, read through /proc/self/mem (so unmapped holes and guard
// pages cost nothing), with the mapping's "dd" (do not dump) flag from /proc/self/smaps.
//
// The secret is given masked (each byte XORed with kScanMask), so that the scanner and the
// test hold no plain copy of it; it is looked for as 8-bit text and as UTF-16LE. Mappings
// larger than kScanLargestRegion are left out: only a sanitizer's shadow memory is that large,
// and it holds no program data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qlpos::test {

constexpr unsigned char kScanMask = 0x5A;
constexpr std::size_t kScanLargestRegion = std::size_t{1} << 30;

struct MemoryHit {
    std::uintptr_t address = 0;
    bool wide = false;    // found as UTF-16LE
    bool noDump = false;  // its mapping is kept out of core dumps
    std::string mapping;  // the mapping's line in /proc/self/maps
};

// Every place the masked secret occurs in readable, writable memory.
std::vector<MemoryHit> FindInOwnMemory(std::span<const unsigned char> masked);

}  // namespace qlpos::test
