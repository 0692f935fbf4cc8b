// One-dimensional SAFEARRAYs of texts and numbers: their bounds, their elements, and the
// VARIANTs that carry them (copied deep, freed whole, refused as numbers).
#include <gtest/gtest.h>

#include "platform/automation/comptr.h"

namespace {

// The texts of a VT_BSTR array, first to last.
std::vector<WString> Texts(SAFEARRAY* array) {
    // The starting bounds describe an empty range, so if the calls fail without writing them the
    // loop does not run.
    LONG first = 0;
    LONG last = -1;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &first), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &last), S_OK);
    std::vector<WString> texts;
    for (LONG i = first; i <= last; ++i) {
        // A new CBstr for each element owns the copy that SafeArrayGetElement hands out and frees
        // it at the end of the pass.
        CBstr text;
        EXPECT_EQ(SafeArrayGetElement(array, &i, text.ReleaseAndGetAddressOf()), S_OK);
        texts.push_back(text.Str());
    }
    return texts;
}

TEST(SafeArray, ATextVectorKeepsCopiesOfItsElementsWithinItsBounds) {
    // Lower bound 1 and four elements make the valid indexes 1 to 4. Index 4 is never set and must
    // read back as an empty text.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 1, 4);
    ASSERT_TRUE(array);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    for (LONG i = 1; i <= 3; ++i) {
        // Each text is freed at the end of its pass, so the array has to hold its own copy; i = 2
        // gives "track 2".
        CBstr text(WString(u"track ") + static_cast<char16_t>(u'0' + i));
        EXPECT_EQ(SafeArrayPutElement(array, &i, text.Get()), S_OK);
    }
    CBstr replaced(u"track 3 again");
    LONG three = 3;
    EXPECT_EQ(SafeArrayPutElement(array, &three, replaced.Get()), S_OK);
    EXPECT_EQ(Texts(array), (std::vector<WString>{u"track 1", u"track 2", u"track 3 again", u""}));

    CBstr text(u"x");
    // 0 and 5 lie just outside the bounds 1 to 4, which catches a check that assumes a lower bound
    // of 0.
    for (LONG outside : {0, 5, -1}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(SafeArrayPutElement(array, &outside, text.Get()), DISP_E_BADINDEX);
        BSTR none = nullptr;
        EXPECT_EQ(SafeArrayGetElement(array, &outside, &none), DISP_E_BADINDEX);
    }
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, OnlyNumberAndTextVectorsAreMade) {
    for (VARTYPE vt : {VT_I4, VT_BSTR}) {
        SAFEARRAY* array = SafeArrayCreateVector(vt, 0, 2);
        EXPECT_TRUE(array) << vt;
        SafeArrayDestroy(array);
    }
    // VT_R8 is refused too, so being a numeric type is not enough.
    for (VARTYPE vt : {VT_EMPTY, VT_VARIANT, VT_DISPATCH, VT_R8})
        EXPECT_FALSE(SafeArrayCreateVector(vt, 0, 2)) << vt;
}

TEST(SafeArray, AVariantCarriesItsArrayCopiedDeepAndFreedWhole) {
    CVariant original;
    original.vt = VT_ARRAY | VT_BSTR;
    // The variant owns the array from here on and frees it, so there is no SafeArrayDestroy in
    // this test.
    original.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG zero = 0;
    CBstr text(u"first");
    ASSERT_EQ(SafeArrayPutElement(original.parray, &zero, text.Get()), S_OK);

    CVariant copy;
    ASSERT_EQ(VariantCopyInd(&copy, &original), S_OK);
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    // With a shared pointer, clearing the original would leave the copy with freed memory, which
    // the second Texts(copy.parray) check would then read.
    ASSERT_NE(copy.parray, original.parray);
    EXPECT_EQ(Texts(copy.parray), (std::vector<WString>{u"first", u""}));

    // An array is no number and no text.
    CVariant number;
    EXPECT_EQ(VariantChangeType(&number, &original, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantClear(&original), S_OK);
    EXPECT_EQ(original.vt, VT_EMPTY);
    EXPECT_EQ(Texts(copy.parray), (std::vector<WString>{u"first", u""}));

    CVariant numbers;
    numbers.vt = VT_ARRAY | VT_I4;
    numbers.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    LONG value = 42;
    // A number is passed by its address, whereas a BSTR is passed as the pointer itself.
    ASSERT_EQ(SafeArrayPutElement(numbers.parray, &zero, &value), S_OK);
    // Copy construction has to carry the array as well, not only VariantCopyInd.
    CVariant numbersCopy(numbers);
    LONG read = 0;
    EXPECT_EQ(SafeArrayGetElement(numbersCopy.parray, &zero, &read), S_OK);
    EXPECT_EQ(read, 42);
}

}  // namespace
