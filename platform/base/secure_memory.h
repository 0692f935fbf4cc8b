// Memory for card data and other secrets: wiped before it is given back, and kept out of core
// dumps and swap. Windows keeps such data with SecureZeroMemory and locked pages; here the
// pages come from libsodium's guarded allocator (sodium_malloc: MADV_DONTDUMP, mlock, a guard
// page each side, zeroed by sodium_free).
//
// Secure allocations are whole pages each (a few microseconds to make and to free), so they
// suit buffers that live long or come once per card, not per byte. The process's own dump
// settings (prctl(PR_SET_DUMPABLE), RLIMIT_CORE) are the application's and are never changed.
// Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// Zeroes size bytes at data in a way the compiler cannot drop as a dead store.
void SecureZero(void* data, std::size_t size);

// Zeroes a string's characters and empties it (its capacity is kept).
template <class C, class T, class A>
void SecureWipe(std::basic_string<C, T, A>* text) {
    if (!text->empty())
        SecureZero(text->data(), text->size() * sizeof(C));
    text->clear();
}
template <class E, class A>
void SecureWipe(std::vector<E, A>* items) {
    if (!items->empty())
        SecureZero(items->data(), items->size() * sizeof(E));
    items->clear();
}

// size bytes (at least one) aligned for any object, on no-dump, locked pages; nullptr when
// the pages cannot be had. What it returns is not zero-filled.
void* SecureAllocate(std::size_t size);
// Zeroes and returns memory from SecureAllocate; nullptr does nothing.
void SecureFree(void* data);

// An allocator of secure memory for the standard containers.
template <class T>
struct CSecureAllocator {
    using value_type = T;
    CSecureAllocator() = default;
    template <class U>
    CSecureAllocator(const CSecureAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (void* data = SecureAllocate(count * sizeof(T)))
            return static_cast<T*>(data);
        throw std::bad_alloc();
    }
    void deallocate(T* data, std::size_t) noexcept { SecureFree(data); }
    template <class U>
    bool operator==(const CSecureAllocator<U>&) const noexcept {
        return true;
    }
};

// Bytes of card data: a card reply, a track block.
using CSecureBytes = std::vector<BYTE, CSecureAllocator<BYTE>>;

// A class whose objects are to live on secure pages derives from this (heap objects only; a
// derived class's own members are covered too). Objects that hold pointers to ordinary heap
// memory stay visible to the leak checker of a sanitizer build.
struct CSecureObject {
    static void* operator new(std::size_t size);
    static void operator delete(void* data) noexcept;
};
