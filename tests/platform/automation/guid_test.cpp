/*
 * Checks the conversion between GUIDs and their braced text, in both directions. Writing gives one
 * fixed upper-case form, while parsing takes either case but no other variation. Failed parses
 * have to clear the result, and the class and interface parsers report the same bad text with
 * different errors.
 */
#include <gtest/gtest.h>

#include "platform/automation/guid.h"

namespace {

// The values differ enough that swapped fields or bytes would change the text.
constexpr GUID kSample = {
    0x0123ABCD, 0x45EF, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};
constexpr char16_t kSampleText[] = u"{0123ABCD-45EF-6789-ABCD-EF0123456789}";

TEST(Guid, WritesTheBracedUpperCaseForm) {
    OLECHAR buffer[39];
    // 32 digits, 4 hyphens and 2 braces make 38 characters; the terminator, which the returned
    // length includes, makes 39.
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_EQ(WStringView(buffer), kSampleText);
    EXPECT_EQ(GuidToString(kSample), kSampleText);
    EXPECT_EQ(GuidToString(IID_IDispatch), u"{00020400-0000-0000-C000-000000000046}");
}

TEST(Guid, RefusesABufferWithoutRoomForTheTerminator) {
    // The marker shows that a refused call writes nothing, not even a shortened text.
    OLECHAR buffer[39] = {u'x'};
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);
    EXPECT_EQ(buffer[0], u'x');
}

TEST(Guid, ParsesEitherCase) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(kSampleText, &clsid), S_OK);
    EXPECT_EQ(clsid, kSample);
    IID iid{};
    EXPECT_EQ(IIDFromString(u"{0123abcd-45ef-6789-abcd-ef0123456789}", &iid), S_OK);
    EXPECT_EQ(iid, kSample);
}

TEST(Guid, RefusesEverythingButTheStrictBracedForm) {
    const char16_t* const malformed[] = {
        u"",
        u"0123ABCD-45EF-6789-ABCD-EF0123456789",     // no braces
        u"{0123ABCD-45EF-6789-ABCD-EF0123456789",    // no closing brace
        u"{0123ABCD-45EF-6789-ABCD-EF0123456789}x",  // trailing text
        u"{0123ABCD-45EF-6789-ABCDEF0123456789}",    // missing hyphen
        u"{0123ABCD-45EF-6789-ABCD-EF012345678}",    // one digit short
        u"{0123ABCG-45EF-6789-ABCD-EF0123456789}",   // not hexadecimal
        u"{ 123ABCD-45EF-6789-ABCD-EF0123456789}",   // blank
        u"{0123ABCD+45EF-6789-ABCD-EF0123456789}",   // wrong separator
        u"QLPOS.TestCalculator",                     // a ProgID is no CLSID
    };
    for (const char16_t* text : malformed) {
        SCOPED_TRACE(WideToUtf8(text));
        // Preset to a valid value, so GUID_NULL below can only come from the failing call.
        CLSID clsid = kSample;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, GUID_NULL);
        IID iid = kSample;
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
}

TEST(Guid, RoundTripsThroughText) {
    // GUID_NULL is also what a failed parse leaves behind, so for it the S_OK check is what tells
    // success from failure.
    for (const GUID& guid : {GUID_NULL, kSample, IID_IUnknown, CLSID_PSDispatch}) {
        GUID parsed{};
        ASSERT_EQ(CLSIDFromString(GuidToString(guid).c_str(), &parsed), S_OK);
        EXPECT_EQ(parsed, guid);
    }
}

}  // namespace
