#include "platform/base/secure_memory.h"

#include <sodium.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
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

}  // namespace

void SecureZero(void* data, std::size_t size) {
    if (data && size)
        sodium_memzero(data, size);
}

void* SecureAllocate(std::size_t size) {
    if (size == 0)
        size = 1;
    if (!SodiumReady() || size > static_cast<std::size_t>(-1) / 2)
        return nullptr;
    const std::size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    auto* block = static_cast<unsigned char*>(sodium_malloc(kHeader + rounded));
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
#ifdef QLPOS_LEAK_CHECKED
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    __lsan_unregister_root_region(data, size);
#endif
    sodium_free(block);  // zeroes the whole block before its pages go
}

void* CSecureObject::operator new(std::size_t size) {
    if (void* data = SecureAllocate(size))
        return data;
    throw std::bad_alloc();
}

void CSecureObject::operator delete(void* data) noexcept {
    SecureFree(data);
}
