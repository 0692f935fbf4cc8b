/*
 * Checks the BSTR functions and the CBstr wrapper around them. A BSTR points at UTF-16 characters
 * with their byte count stored just in front, so lengths come from that count and not from a
 * search for a NUL. CBstr::Attach takes over strings that the raw functions return, while a test
 * holding a plain BSTR frees it itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/automation/comptr.h"

namespace {

// The byte count stored in the four bytes before the characters.
DWORD PrefixOf(BSTR text) {
    DWORD count;
    // Copied bytewise, so the count is not read through a DWORD pointer into character storage.
    std::memcpy(&count, reinterpret_cast<const BYTE*>(text) - 4, 4);
    return count;
}

TEST(Bstr, CarriesItsByteCountAndATerminator) {
    CBstr text = CBstr::Attach(SysAllocString(u"Receipt"));
    ASSERT_TRUE(text.Get());
    EXPECT_EQ(text.Length(), 7u);
    EXPECT_EQ(SysStringByteLen(text.Get()), 14u);
    // Seven characters of two bytes each; the terminator is not counted.
    EXPECT_EQ(PrefixOf(text.Get()), 14u);
    EXPECT_EQ(text.Get()[7], u'\0');
    EXPECT_EQ(text.View(), u"Receipt");
}

TEST(Bstr, KeepsEmbeddedNuls) {
    // The explicit 6 keeps the final NUL: a, b, NUL, c, d, NUL.
    const WString source(u"ab\0cd\0", 6);
    CBstr text(source);
    EXPECT_EQ(text.Length(), 6u);
    EXPECT_EQ(text.Str(), source);
    CBstr copy(text);
    EXPECT_NE(copy.Get(), text.Get());
    EXPECT_EQ(copy.Str(), source);
    // SysAllocString stops at the first NUL; SysAllocStringLen does not.
    CBstr cut = CBstr::Attach(SysAllocString(source.c_str()));
    EXPECT_EQ(cut.View(), u"ab");
}

TEST(Bstr, HoldsOddByteCounts) {
    BSTR bytes = SysAllocStringByteLen("abc", 3);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // Three bytes hold one whole character: 3 / 2 rounds down to 1.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    const auto* raw = reinterpret_cast<const BYTE*>(bytes);
    EXPECT_EQ(std::memcmp(raw, "abc", 3), 0);
    // The characters end in a whole NUL OLECHAR whatever the byte count.
    EXPECT_EQ(raw[3], 0);
    // Bytes 4 and 5, so the terminator lies past the padding byte at 3.
    EXPECT_EQ(bytes[2], u'\0');
    SysFreeString(bytes);
}

TEST(Bstr, NullSourcesAndNullStrings) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(BstrView(nullptr), u"");
    SysFreeString(nullptr);

    CBstr zeros = CBstr::Attach(SysAllocStringLen(nullptr, 3));
    ASSERT_TRUE(zeros.Get());
    EXPECT_EQ(zeros.Str(), WString(3, u'\0'));
    CBstr empty = CBstr::Attach(SysAllocStringView(WStringView()));
    ASSERT_TRUE(empty.Get());
    EXPECT_EQ(empty.Length(), 0u);
}

TEST(Bstr, RefusesSizesBeyondTwoGigabytes) {
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    // Doubled to bytes in 32 bits, 0x80000000 would wrap to 0 and pass for a tiny request.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
    // Adding 4 bytes of prefix and 2 of terminator gives 0x100000000, which wraps to 0 in 32 bits.
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFAu), nullptr);
}

TEST(Bstr, ReallocationReplacesTheString) {
    BSTR text = SysAllocString(u"drawer");
    ASSERT_TRUE(SysReAllocString(&text, u"printer"));
    EXPECT_EQ(BstrView(text), u"printer");
    // The new text may come from the old string itself.
    ASSERT_TRUE(SysReAllocStringLen(&text, text + 2, 3));
    // Skipping two characters of "printer" and taking three gives "int". The source lies inside
    // the block being replaced, so it has to be copied before that block is freed.
    EXPECT_EQ(BstrView(text), u"int");
    ASSERT_TRUE(SysReAllocString(&text, text + 1));
    EXPECT_EQ(BstrView(text), u"nt");
    ASSERT_TRUE(SysReAllocStringLen(&text, nullptr, 2));
    EXPECT_EQ(BstrView(text), WString(2, u'\0'));
    EXPECT_FALSE(SysReAllocStringLen(&text, nullptr, 0xFFFFFFFFu));
    EXPECT_EQ(SysStringLen(text), 2u);  // untouched by the refusal
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    SysFreeString(text);
}

}  // namespace
