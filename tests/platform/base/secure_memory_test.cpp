// Secure memory as its users see it: blocks of any size aligned for any object, on pages a
// core dump leaves out, for raw blocks, containers and whole objects alike; wiping empties
// what it zeroes.
#include "platform/base/secure_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/page_flags.h"

namespace qlpos::test {
namespace {

TEST(SecureMemory, BlocksOfAnySizeAreAlignedWritableAndKeptOutOfDumps) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{217},
                                   std::size_t{4096}, std::size_t{70000}}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(SecureAllocate(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(i);
        EXPECT_TRUE(OnNoDumpPage(block));
        EXPECT_TRUE(OnNoDumpPage(block + (size ? size - 1 : 0)));
        SecureFree(block);
    }
    SecureFree(nullptr);
}

TEST(SecureMemory, ContainersAndObjectsLiveOnNoDumpPages) {
    CSecureBytes bytes(217, 0x5A);
    EXPECT_TRUE(OnNoDumpPage(bytes.data()));
    struct CSecret : CSecureObject {
        long long value = 7;
    };
    const auto secret = std::make_unique<CSecret>();
    EXPECT_TRUE(OnNoDumpPage(secret.get()));
    EXPECT_EQ(secret->value, 7);

    // An ordinary heap block is not: the check tells the two apart.
    const auto plain = std::make_unique<long long>(7);
    EXPECT_FALSE(OnNoDumpPage(plain.get()));
}

TEST(SecureMemory, WipingZeroesAndEmpties) {
    std::u16string text = u"4111111111111111";
    const char16_t* characters = text.data();
    SecureWipe(&text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.data(), characters) << "wiped in place, not reallocated";
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(characters[i], u'\0');

    CSecureBytes bytes(8, 0x33);
    SecureWipe(&bytes);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace qlpos::test
