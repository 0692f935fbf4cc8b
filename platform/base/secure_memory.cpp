#include "platform/base/secure_memory.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

// Under the address sanitizer, blocks off its heap are shown to its leak checker (a fuzzing
// build keeps them on the heap, where it looks anyway).
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
#elif defined(__SANITIZE_ADDRESS__)
#define QLPOS_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QLPOS_LEAK_CHECKED 1
#endif
#endif
#ifdef QLPOS_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// sodium_malloc puts a block right before its rear guard page, so the block is aligned as far
// as its size is: sizes are rounded up to this. The first kHeader bytes hold the size asked
// for, which the leak checker's root region needs again when the block goes.
constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kHeader = kAlignment;

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing parses cards millions of times: plain heap blocks, which the address sanitizer
// bounds to the byte, instead of mapping pages for each; they are still zeroed when freed.
void* AllocateBlock(std::size_t size) {
    return std::malloc(size);
}
void FreeBlock(void* block, std::size_t size) {
    SecureZero(block, size);
    std::free(block);
}
#else
bool Initialise() {
    // sodium_init is idempotent and thread-safe; it learns the page size the allocator needs.
    if (sodium_init() < 0)
        return false;
    // One block made, zeroed and freed now binds every call libsodium makes for them: the
    // dynamic linker's first binding of a call saves the vector registers on the stack, and
    // once a card has been copied they hold bytes of it.
    void* probe = sodium_malloc(kAlignment);
    if (!probe)
        return false;
    sodium_memzero(probe, kAlignment);
    sodium_free(probe);
    return true;
}

bool SodiumReady() {
    static const bool ready = Initialise();
    return ready;
}

void* AllocateBlock(std::size_t size) {
    return SodiumReady() ? sodium_malloc(size) : nullptr;
}
void FreeBlock(void* block, std::size_t) {
    sodium_free(block);  // zeroes the whole block before its pages go
}
#endif

}  // namespace

void SecureZero(void* data, std::size_t size) {
    if (data && size)
        sodium_memzero(data, size);
}

void* SecureAllocate(std::size_t size) {
    if (size == 0)
        size = 1;
    if (size > static_cast<std::size_t>(-1) / 2)
        return nullptr;
    const std::size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    auto* block = static_cast<unsigned char*>(AllocateBlock(kHeader + rounded));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    void* data = block + kHeader;
#ifdef QLPOS_LEAK_CHECKED
    // Pointers held here (an object's strings, its thread's state) keep their blocks alive.
    __lsan_register_root_region(data, size);
#endif
    return data;
}

void SecureFree(void* data) {
    if (!data)
        return;
    auto* block = static_cast<unsigned char*>(data) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
#ifdef QLPOS_LEAK_CHECKED
    __lsan_unregister_root_region(data, size);
#endif
    FreeBlock(block, kHeader + (size + kAlignment - 1) / kAlignment * kAlignment);
}

void* CSecureObject::operator new(std::size_t size) {
    if (void* data = SecureAllocate(size))
        return data;
    throw std::bad_alloc();
}

void CSecureObject::operator delete(void* data) noexcept {
    SecureFree(data);
}
