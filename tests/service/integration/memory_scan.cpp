#include "tests/service/integration/memory_scan.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/base/secure_memory.h"

namespace qlpos::test {
namespace {

// The scan takes its own memory straight from the kernel, never from the heap: an allocation
// would reuse freed blocks and overwrite the very copies it is looking for.
class CScratch {
  public:
    explicit CScratch(std::size_t size) : m_size(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~CScratch() {
        if (m_data)
            munmap(m_data, m_size);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

  private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readWrite = false;
    bool noDump = false;
    std::string_view line;  // into the smaps text
};

constexpr std::size_t kSmapsRoom = std::size_t{64} << 20;  // only the pages written are used
constexpr std::size_t kMostMappings = 1 << 16;
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kMostHits = 1 << 12;

// A hit as the scan notes it, without allocating (see MemoryHit).
struct RawHit {
    std::uintptr_t address;
    std::size_t mapping;
    bool wide;
};

// /proc/self/smaps into text; its length, 0 when it cannot be read whole.
std::size_t ReadSmaps(const CScratch& text) {
    const int fd = open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t length = 0;
    for (;;) {
        const ssize_t n = read(fd, text.Data() + length, text.Size() - length);
        if (n <= 0)
            break;
        length += static_cast<std::size_t>(n);
        if (length == text.Size()) {
            length = 0;
            break;
        }
    }
    close(fd);
    return length;
}

// The mappings of the smaps text, in order; their count.
std::size_t ParseMappings(std::string_view text, Mapping* mappings) {
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        unsigned long start = 0;
        unsigned long stop = 0;
        char perms[5] = {};
        char head[128] = {};
        std::memcpy(head, line.data(), std::min(line.size(), sizeof head - 1));
        if (std::sscanf(head, "%lx-%lx %4s", &start, &stop, perms) == 3) {
            if (count == kMostMappings)
                break;
            mappings[count++] = {start, stop, perms[0] == 'r' && perms[1] == 'w', false, line};
        } else if (line.rfind("VmFlags:", 0) == 0 && count > 0) {
            mappings[count - 1].noDump = line.find(" dd") != std::string_view::npos;
        }
    }
    return count;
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

namespace {

constexpr std::size_t kScanStack = std::size_t{1} << 20;

// One scan's inputs and what it found, shared with the thread that runs it.
struct ScanJob {
    std::span<const unsigned char> masked;
    Mapping* mappings = nullptr;
    std::size_t count = 0;
    int mem = -1;
    unsigned char* buffer = nullptr;
    std::size_t overlap = 0;
    std::uintptr_t stackLow = 0;  // the scanning thread's own stack, left out
    std::uintptr_t stackHigh = 0;
    RawHit* raw = nullptr;
    std::size_t hitCount = 0;
};

void Scan(ScanJob& job) {
    const unsigned char first = job.masked[0] ^ kScanMask;
    for (std::size_t m = 0; m < job.count; ++m) {
        const Mapping& mapping = job.mappings[m];
        if (!mapping.readWrite || mapping.end - mapping.start > kScanLargestRegion)
            continue;
        for (std::uintptr_t at = mapping.start; at < mapping.end; at += kChunk) {
            const auto want = static_cast<std::size_t>(
                std::min<std::uintptr_t>(mapping.end - at, kChunk + job.overlap));
            const ssize_t got = pread(job.mem, job.buffer, want, static_cast<off_t>(at));
            if (got <= 0)
                continue;  // a page that cannot be read holds nothing a dump would show
            const auto size = static_cast<std::size_t>(got);
            // The scan's own registers spill onto its own stack: that part reads as zeros.
            const std::uintptr_t low = std::max(at, job.stackLow);
            const std::uintptr_t high = std::min(at + size, job.stackHigh);
            if (low < high)
                std::memset(job.buffer + (low - at), 0, high - low);
            const std::size_t last = std::min(size, kChunk);  // matches starting in this chunk
            for (std::size_t i = 0; i < last;) {
                const void* found = std::memchr(job.buffer + i, first, last - i);
                if (!found)
                    break;
                i = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - job.buffer);
                for (const std::size_t step : {std::size_t{1}, std::size_t{2}}) {
                    if (i + job.masked.size() * step <= size && job.hitCount < kMostHits &&
                        MatchesAt(job.buffer + i, job.masked, step)) {
                        job.raw[job.hitCount++] = {at + i, m, step == 2};
                    }
                }
                ++i;
            }
            // The chunk is a copy of this process's memory, the secret in it if it was there.
            SecureZero(job.buffer, size);
        }
    }
}

void* RunScan(void* job) {
    Scan(*static_cast<ScanJob*>(job));
    return nullptr;
}

}  // namespace

std::vector<MemoryHit> FindInOwnMemory(std::span<const unsigned char> masked) {
    std::vector<MemoryHit> hits;
    const auto cannotScan = [&hits] {
        hits.push_back({0, false, false, "the scan could not read this process's mappings"});
        return hits;
    };
    const CScratch text(kSmapsRoom);
    const CScratch table(kMostMappings * sizeof(Mapping));
    // Chunks overlap by the longest match, so a secret across two chunks is seen whole. The
    // chunk buffer is zeroed after each chunk, so where it lies the scan reads zeros.
    const std::size_t overlap = masked.size() * 2;
    const CScratch buffer(kChunk + overlap);
    // Hits are noted here and turned into MemoryHit only after the scan, which runs on a
    // thread and stack of its own: what the scan copies passes through its vector registers,
    // and their spills (by the compiler, or by the dynamic linker binding a first call) must
    // land where the scan does not look, not on a stack it reads.
    const CScratch noted(kMostHits * sizeof(RawHit));
    const CScratch stack(kScanStack);
    if (masked.empty() || !text.Data() || !table.Data() || !buffer.Data() || !noted.Data() ||
        !stack.Data())
        return cannotScan();
    ScanJob job;
    job.masked = masked;
    job.mappings = new (table.Data()) Mapping[kMostMappings];
    const std::size_t length = ReadSmaps(text);
    job.count = ParseMappings({reinterpret_cast<const char*>(text.Data()), length}, job.mappings);
    job.mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    job.buffer = buffer.Data();
    job.overlap = overlap;
    job.stackLow = reinterpret_cast<std::uintptr_t>(stack.Data());
    job.stackHigh = job.stackLow + stack.Size();
    job.raw = reinterpret_cast<RawHit*>(noted.Data());
    if (job.count == 0 || job.mem < 0) {
        if (job.mem >= 0)
            close(job.mem);
        return cannotScan();
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack.Data(), stack.Size());
    pthread_t scanner;
    const bool started = pthread_create(&scanner, &attributes, &RunScan, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(scanner, nullptr);
    close(job.mem);
    if (!started)
        return cannotScan();
    for (std::size_t h = 0; h < job.hitCount; ++h) {
        const Mapping& mapping = job.mappings[job.raw[h].mapping];
        hits.push_back(
            {job.raw[h].address, job.raw[h].wide, mapping.noDump, std::string(mapping.line)});
    }
    return hits;
}

}  // namespace qlpos::test
