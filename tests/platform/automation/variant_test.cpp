/*
 * Checks how VARIANT values are converted, copied and cleared. Small builders make tagged values,
 * a table pairs each source and target type with its expected outcome, and Describe turns results
 * into text so that values of different types can be compared in one way. The remaining tests
 * cover what a table of values cannot show: references, conversion in place, reference counts and
 * who owns a string. Those that use CountedObject read its count directly, and failed calls are
 * checked for leaving their destination as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/automation/comptr.h"
#include "tests/platform/automation/fake_object.h"

namespace {

using qlpos::test::CountedObject;

// Stores the value in the union member that belongs to the tag. The casts wrap rather than check,
// which the table uses: Int(VT_UI8, -1) is 18446744073709551615, the largest unsigned 64-bit
// value.
CVariant Int(VARTYPE vt, LONGLONG value) {
    CVariant v;
    v.vt = vt;
    switch (vt) {
        case VT_I1:
            v.cVal = static_cast<char>(value);
            break;
        case VT_UI1:
            v.bVal = static_cast<BYTE>(value);
            break;
        case VT_I2:
            v.iVal = static_cast<SHORT>(value);
            break;
        case VT_UI2:
            v.uiVal = static_cast<USHORT>(value);
            break;
        case VT_I4:
        case VT_INT:
            v.lVal = static_cast<LONG>(value);
            break;
        case VT_UI4:
        case VT_UINT:
            v.ulVal = static_cast<ULONG>(value);
            break;
        case VT_BOOL:
            v.boolVal = static_cast<VARIANT_BOOL>(value);
            break;
        case VT_ERROR:
            v.scode = static_cast<HRESULT>(value);
            break;
        default:  // VT_I8, VT_UI8
            v.llVal = value;
            break;
    }
    return v;
}
CVariant Real(VARTYPE vt, double value) {
    CVariant v;
    v.vt = vt;
    // Narrowing to float happens here for VT_R4, so an expected value such as -0.1 is rounded just
    // as a converted one would be.
    if (vt == VT_R4)
        v.fltVal = static_cast<float>(value);
    else
        v.dblVal = value;
    return v;
}
CVariant Text(WStringView text) {
    return CVariant::String(text);
}
// Sets the tag alone. The table uses it for VT_NULL and for interface types, where the conversion
// is refused because of the type.
CVariant Typed(VARTYPE vt) {
    CVariant v;
    v.vt = vt;
    return v;
}

// A VARIANT as "vt:value", exact enough to compare results by.
std::string Describe(const VARIANT& v) {
    // Stays empty for types the switch does not list, so VT_NULL reads "1:" and VT_EMPTY "0:".
    char value[64] = "";
    switch (v.vt) {
        case VT_I1:
            // Whether plain char is signed depends on the platform; without the cast, -128 could
            // print as 128.
            std::snprintf(value, sizeof value, "%d", static_cast<signed char>(v.cVal));
            break;
        case VT_UI1:
            std::snprintf(value, sizeof value, "%u", v.bVal);
            break;
        // boolVal and iVal are both 16-bit signed members of the same union, so a true
        // VARIANT_BOOL prints as "11:-1".
        case VT_I2:
        case VT_BOOL:
            std::snprintf(value, sizeof value, "%d", v.iVal);
            break;
        case VT_UI2:
            std::snprintf(value, sizeof value, "%u", v.uiVal);
            break;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            std::snprintf(value, sizeof value, "%d", v.lVal);
            break;
        case VT_UI4:
        case VT_UINT:
            std::snprintf(value, sizeof value, "%u", v.ulVal);
            break;
        case VT_I8:
            // The cast makes the argument fit %lld whatever type LONGLONG is defined as.
            std::snprintf(value, sizeof value, "%lld", static_cast<long long>(v.llVal));
            break;
        case VT_UI8:
            std::snprintf(value, sizeof value, "%llu", static_cast<unsigned long long>(v.ullVal));
            break;
        case VT_R4:
            // Nine significant digits tell any two floats apart, as seventeen do for doubles
            // below, so equal text means equal values.
            std::snprintf(value, sizeof value, "%.9g", v.fltVal);
            break;
        case VT_R8:
            std::snprintf(value, sizeof value, "%.17g", v.dblVal);
            break;
        case VT_BSTR:
            // Returned directly because a string may be longer than the buffer. The quotes make an
            // empty string visible.
            return "8:\"" + WideToUtf8(BstrView(v.bstrVal)) + "\"";
        default:
            break;
    }
    // The tag is part of the text, so the right number in the wrong type still fails: VT_I4 12 is
    // "3:12" and VT_I2 12 is "2:12".
    return std::to_string(v.vt) + ":" + value;
}

// One conversion: the source, the target type and the outcome.
struct Coercion {
    CVariant from;
    VARTYPE to;
    HRESULT result;
    CVariant expected;  // compared when result is S_OK
};

std::vector<Coercion> Coercions() {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Taken from numeric_limits because the literal 9223372036854775808 does not fit a long long,
    // so its negative cannot be written directly. As a double, -2^63 still fits VT_I8, while +2^63
    // is one past the largest value.
    constexpr LONGLONG i8min = std::numeric_limits<LONGLONG>::min();
    // Fills the expected column of rows that must fail; the test does not compare it.
    const CVariant none;
    // The rows are copied from an initializer list, so the vector owns its own copy of each
    // string. Text must be a number from end to end: "12abc", "1e" and a 7 followed by an embedded
    // null are type mismatches, whereas a well-formed number that is too large is an overflow.
    // Reals become text with 15 significant digits for VT_R8 and 7 for VT_R4, which is why a third
    // has a different length in each.
    return {
        // Integers to integers: range checked against the target.
        {Int(VT_I4, 255), VT_UI1, S_OK, Int(VT_UI1, 255)},
        {Int(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, none},
        {Int(VT_I4, -1), VT_UI1, DISP_E_OVERFLOW, none},
        {Int(VT_I4, -128), VT_I1, S_OK, Int(VT_I1, -128)},
        {Int(VT_I4, -129), VT_I1, DISP_E_OVERFLOW, none},
        {Int(VT_I4, 32767), VT_I2, S_OK, Int(VT_I2, 32767)},
        {Int(VT_I4, 32768), VT_I2, DISP_E_OVERFLOW, none},
        {Int(VT_I4, 65535), VT_UI2, S_OK, Int(VT_UI2, 65535)},
        {Int(VT_UI4, 0xFFFFFFFF), VT_I4, DISP_E_OVERFLOW, none},
        {Int(VT_UI4, 0xFFFFFFFF), VT_I8, S_OK, Int(VT_I8, 0xFFFFFFFF)},
        {Int(VT_I4, -1), VT_UINT, DISP_E_OVERFLOW, none},
        {Int(VT_UINT, 7), VT_INT, S_OK, Int(VT_INT, 7)},
        {Int(VT_I8, 1LL << 40), VT_I4, DISP_E_OVERFLOW, none},
        {Int(VT_I8, -1), VT_UI8, DISP_E_OVERFLOW, none},
        {Int(VT_UI8, -1), VT_I8, DISP_E_OVERFLOW, none},
        {Int(VT_UI8, -1), VT_R8, S_OK, Real(VT_R8, 18446744073709551615.0)},
        // Reals to integers: to nearest, halves to even.
        {Real(VT_R8, 2.5), VT_I4, S_OK, Int(VT_I4, 2)},
        {Real(VT_R8, 3.5), VT_I4, S_OK, Int(VT_I4, 4)},
        {Real(VT_R8, -2.5), VT_I2, S_OK, Int(VT_I2, -2)},
        {Real(VT_R8, 2.6), VT_UI1, S_OK, Int(VT_UI1, 3)},
        {Real(VT_R4, -0.4f), VT_UI1, S_OK, Int(VT_UI1, 0)},
        {Real(VT_R8, 255.5), VT_UI1, DISP_E_OVERFLOW, none},
        {Real(VT_R8, 1e10), VT_I4, DISP_E_OVERFLOW, none},
        {Real(VT_R8, -9223372036854775808.0), VT_I8, S_OK, Int(VT_I8, i8min)},
        {Real(VT_R8, 9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, none},
        {Real(VT_R8, nan), VT_I4, DISP_E_OVERFLOW, none},
        {Real(VT_R8, 1e300), VT_UI8, DISP_E_OVERFLOW, none},
        // Reals between themselves.
        {Real(VT_R8, 0.5), VT_R4, S_OK, Real(VT_R4, 0.5)},
        {Real(VT_R8, 1e39), VT_R4, DISP_E_OVERFLOW, none},
        {Real(VT_R4, 0.25), VT_R8, S_OK, Real(VT_R8, 0.25)},
        {Int(VT_I4, -3), VT_R4, S_OK, Real(VT_R4, -3)},
        // VARIANT_BOOL: true is -1.
        {CVariant::Bool(true), VT_I4, S_OK, Int(VT_I4, -1)},
        {CVariant::Bool(true), VT_UI1, S_OK, Int(VT_UI1, 255)},
        {CVariant::Bool(true), VT_UI4, S_OK, Int(VT_UI4, 0xFFFFFFFF)},
        {CVariant::Bool(false), VT_UI2, S_OK, Int(VT_UI2, 0)},
        {CVariant::Bool(true), VT_R8, S_OK, Real(VT_R8, -1)},
        {CVariant::Bool(true), VT_BSTR, S_OK, Text(u"-1")},
        {CVariant::Bool(false), VT_BSTR, S_OK, Text(u"0")},
        {Int(VT_I4, 7), VT_BOOL, S_OK, CVariant::Bool(true)},
        {Int(VT_UI8, 0), VT_BOOL, S_OK, CVariant::Bool(false)},
        {Real(VT_R8, 0.25), VT_BOOL, S_OK, CVariant::Bool(true)},
        // VT_EMPTY is zero; VT_NULL, VT_ERROR and interfaces are no numbers.
        {CVariant(), VT_I4, S_OK, Int(VT_I4, 0)},
        {CVariant(), VT_BOOL, S_OK, CVariant::Bool(false)},
        {CVariant(), VT_BSTR, S_OK, Text(u"")},
        {Typed(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Typed(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, none},
        {Int(VT_ERROR, 5), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Int(VT_I4, 5), VT_ERROR, DISP_E_TYPEMISMATCH, none},
        {Typed(VT_DISPATCH), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Typed(VT_UNKNOWN), VT_BSTR, DISP_E_TYPEMISMATCH, none},
        {Int(VT_I4, 5), VT_DISPATCH, DISP_E_TYPEMISMATCH, none},
        // Text to numbers.
        {Text(u"42"), VT_I4, S_OK, Int(VT_I4, 42)},
        {Text(u" \t-17 "), VT_I2, S_OK, Int(VT_I2, -17)},
        {Text(u"+8"), VT_UI1, S_OK, Int(VT_UI1, 8)},
        {Text(u"1e3"), VT_I4, S_OK, Int(VT_I4, 1000)},
        {Text(u"2.5"), VT_I4, S_OK, Int(VT_I4, 2)},
        {Text(u".5E1"), VT_I4, S_OK, Int(VT_I4, 5)},
        {Text(u"70000"), VT_I2, DISP_E_OVERFLOW, none},
        {Text(u"18446744073709551615"), VT_UI8, S_OK, Int(VT_UI8, -1)},
        {Text(u"18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, none},
        {Text(u"-9223372036854775808"), VT_I8, S_OK, Int(VT_I8, i8min)},
        {Text(u"-9223372036854775809"), VT_I8, DISP_E_OVERFLOW, none},
        {Text(u"1" + WString(40, u'0')), VT_I8, DISP_E_OVERFLOW, none},
        {Text(u"1" + WString(40, u'0')), VT_R8, S_OK, Real(VT_R8, 1e40)},
        {Text(u"1.5"), VT_R8, S_OK, Real(VT_R8, 1.5)},
        {Text(u"-0.1"), VT_R4, S_OK, Real(VT_R4, -0.1f)},
        {Text(u"1e400"), VT_R8, DISP_E_OVERFLOW, none},
        {Text(u"1e40"), VT_R4, DISP_E_OVERFLOW, none},
        {Text(u"True"), VT_BOOL, S_OK, CVariant::Bool(true)},
        {Text(u" FALSE "), VT_BOOL, S_OK, CVariant::Bool(false)},
        {Text(u"-1"), VT_BOOL, S_OK, CVariant::Bool(true)},
        {Text(u"0.0"), VT_BOOL, S_OK, CVariant::Bool(false)},
        {Text(u""), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"  "), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"1 2"), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Text(u"."), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Text(u"--1"), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Text(WString(u"7\0", 2)), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, none},
        // Numbers to text.
        {Int(VT_I4, -42), VT_BSTR, S_OK, Text(u"-42")},
        {Int(VT_I1, -128), VT_BSTR, S_OK, Text(u"-128")},
        {Int(VT_UI8, -1), VT_BSTR, S_OK, Text(u"18446744073709551615")},
        {Int(VT_I8, i8min), VT_BSTR, S_OK, Text(u"-9223372036854775808")},
        {Real(VT_R8, 0.1), VT_BSTR, S_OK, Text(u"0.1")},
        {Real(VT_R8, -2.5), VT_BSTR, S_OK, Text(u"-2.5")},
        {Real(VT_R8, 1.0 / 3), VT_BSTR, S_OK, Text(u"0.333333333333333")},
        {Real(VT_R8, 1e20), VT_BSTR, S_OK, Text(u"1E+20")},
        {Real(VT_R4, 0.1f), VT_BSTR, S_OK, Text(u"0.1")},
        {Real(VT_R4, 1.0f / 3), VT_BSTR, S_OK, Text(u"0.3333333")},
        // Targets that are no VARIANT type.
        {Int(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, none},
        {Int(VT_I4, 1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, none},
        {Int(VT_I4, 1), 0x0FFF, DISP_E_BADVARTYPE, none},
        // Same type: a copy.
        {Text(u"same"), VT_BSTR, S_OK, Text(u"same")},
        {Int(VT_I2, 9), VT_I2, S_OK, Int(VT_I2, 9)},
        // Anything empties.
        {Text(u"x"), VT_EMPTY, S_OK, CVariant()},
    };
}

TEST(VariantChangeType, CoercesAsOleAutomationDoes) {
    const std::vector<Coercion> cases = Coercions();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Coercion& c = cases[i];
        // The table has no row names, so the index, counted from 0, and the source value identify
        // a failing row.
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Describe(c.from) + " to vt " +
                     std::to_string(c.to));
        // A new, empty result for each row; the check for an untouched destination depends on it.
        CVariant result;
        ASSERT_EQ(VariantChangeType(&result, &c.from, 0, c.to), c.result);
        if (c.result == S_OK)
            EXPECT_EQ(Describe(result), Describe(c.expected));
        else
            EXPECT_EQ(result.vt, VT_EMPTY);  // dest untouched on failure
    }
}

TEST(VariantChangeType, FollowsReferences) {
    LONG number = 5;
    // Holds the address of number and no copy, so number has to outlive it.
    CVariant refLong = CVariant::RefLong(&number);
    CVariant result;
    ASSERT_EQ(VariantChangeType(&result, &refLong, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(result), "8:\"5\"");

    CVariant inner = Text(u"12");
    CVariant refVariant;
    refVariant.vt = VT_VARIANT | VT_BYREF;
    // The reference does not own inner; each CVariant cleans up its own content when the test
    // ends.
    refVariant.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&result, &refVariant, 0, VT_I4), S_OK);
    EXPECT_EQ(Describe(result), "3:12");

    // A VT_VARIANT reference to a typed reference is followed too.
    CVariant middle = CVariant::RefLong(&number);
    // Two steps now: refVariant leads to middle, and middle leads to number.
    refVariant.pvarVal = &middle;
    ASSERT_EQ(VariantChangeType(&result, &refVariant, 0, VT_R8), S_OK);
    EXPECT_EQ(result.dblVal, 5.0);

    // ...but not a reference to a reference to a VARIANT, nor a null reference.
    CVariant outer;
    outer.vt = VT_VARIANT | VT_BYREF;
    // outer leads to refVariant, which is itself a reference to a VARIANT. That is one level more
    // than is followed.
    outer.pvarVal = &refVariant;
    EXPECT_EQ(VariantChangeType(&result, &outer, 0, VT_I4), E_INVALIDARG);
    CVariant dangling;
    dangling.vt = VT_I4 | VT_BYREF;
    dangling.plVal = nullptr;
    EXPECT_EQ(VariantChangeType(&result, &dangling, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeType, ConvertsInPlace) {
    CVariant v = Text(u"123");
    // Source and destination are the same, so the text has to be read before it is freed to make
    // room for the number.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(Describe(v), "3:123");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(v), "8:\"123\"");
    // Converting a reference in place leaves what it refers to alone.
    BSTR target = SysAllocString(u"77");
    CVariant ref = CVariant::RefString(&target);
    // ref gives up its pointer and becomes a plain VT_UI2, tag 18. The string still belongs to the
    // test, which frees it below.
    ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_UI2), S_OK);
    EXPECT_EQ(Describe(ref), "18:77");
    EXPECT_EQ(BstrView(target), u"77");
    SysFreeString(target);
    // A failure keeps the source intact.
    CVariant text = Text(u"not a number");
    EXPECT_EQ(VariantChangeType(&text, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Describe(text), "8:\"not a number\"");
}

TEST(VariantChangeType, MovesBetweenInterfacesThroughQueryInterface) {
    // The object lives on the stack and its count starts at 0. It is declared before the variants,
    // so they are destroyed first and release it while it still exists.
    CountedObject object;
    CVariant unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &object;
    // Assigning the pointer by hand adds no reference, so this one is for unknown to release.
    object.AddRef();
    {
        CVariant dispatch;
        ASSERT_EQ(VariantChangeType(&dispatch, &unknown, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(dispatch.vt, VT_DISPATCH);
        EXPECT_EQ(dispatch.pdispVal, static_cast<IDispatch*>(&object));
        // One reference for each variant. The inner scope then ends dispatch's share, and the
        // count falls to 1.
        EXPECT_EQ(object.Refs(), 2u);
    }
    EXPECT_EQ(object.Refs(), 1u);

    CountedObject plain(/*dispatchable=*/false);
    CVariant plainUnknown;
    plainUnknown.vt = VT_UNKNOWN;
    plainUnknown.punkVal = &plain;
    plain.AddRef();
    CVariant dispatch;
    // The object refuses IDispatch, and that is reported as a type mismatch and not as
    // E_NOINTERFACE. The count below shows that the failed attempt kept no reference.
    EXPECT_EQ(VariantChangeType(&dispatch, &plainUnknown, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(plain.Refs(), 1u);
}

TEST(Variant, ClearFreesWhatItOwnsAndNothingItRefersTo) {
    CountedObject object;
    // A plain VARIANT, so nothing is cleared except by the calls under test.
    VARIANT v;
    // Has to come before the first VariantClear, which would otherwise act on whatever tag the
    // memory happened to hold.
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_DISPATCH;
    v.pdispVal = &object;
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.Refs(), 0u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"owned");  // a leak here would fail the ASan run
    EXPECT_EQ(VariantClear(&v), S_OK);

    IDispatch* target = &object;
    object.AddRef();
    v.vt = VT_DISPATCH | VT_BYREF;
    v.ppdispVal = &target;
    // With VT_BYREF the variant just points at target, so the reference taken above must survive
    // the clear.
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.Refs(), 1u);

    // A tag that VariantClear refuses. It must leave the tag in place, since it cannot know what
    // the content is.
    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 0x0FFF);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyIsDeep) {
    CountedObject object;
    CVariant source = CVariant::Dispatch(&object);
    {
        CVariant copy(source);
        EXPECT_EQ(copy.pdispVal, source.pdispVal);
        EXPECT_EQ(object.Refs(), 2u);
    }
    EXPECT_EQ(object.Refs(), 1u);

    CVariant bytes;
    bytes.vt = VT_BSTR;
    // Three bytes are not a whole number of 16-bit characters. Copying by character count would
    // keep just two of them, so the length in bytes has to be carried over.
    bytes.bstrVal = SysAllocStringByteLen("odd", 3);
    CVariant copy;
    copy = source;  // the copy's old content is released by the next copy
    // copy held a second reference to the object; overwriting it with the string must release
    // that, which brings the count back to 1.
    ASSERT_EQ(VariantCopy(&copy, &bytes), S_OK);
    EXPECT_EQ(object.Refs(), 1u);
    // Two separate strings are needed, as each variant frees its own.
    EXPECT_NE(copy.bstrVal, bytes.bstrVal);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 3u);
    EXPECT_EQ(std::memcmp(copy.bstrVal, "odd", 3), 0);

    VARIANT bad;
    // Just the tag is set, so both calls must refuse on the tag before they read the rest. As a
    // plain VARIANT, bad is not cleared at the end.
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&copy, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(copy.vt, VT_BSTR);  // untouched
}

TEST(Variant, CopyIndCopiesWhatAReferencePointsTo) {
    BSTR text = SysAllocString(u"byref");
    CVariant ref = CVariant::RefString(&text);
    CVariant copy;
    ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    // The copy owns a string of its own and so does not depend on text staying allocated.
    EXPECT_NE(copy.bstrVal, text);
    EXPECT_EQ(BstrView(copy.bstrVal), u"byref");

    // VariantCopy keeps the reference itself.
    CVariant shallow;
    ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
    EXPECT_EQ(shallow.vt, VT_BSTR | VT_BYREF);
    EXPECT_EQ(shallow.pbstrVal, &text);

    CVariant inner = CVariant::Long(9);
    CVariant refVariant;
    refVariant.vt = VT_VARIANT | VT_BYREF;
    refVariant.pvarVal = &inner;
    // copy still holds the string from above, which this call has to free before storing the
    // number.
    ASSERT_EQ(VariantCopyInd(&copy, &refVariant), S_OK);
    EXPECT_EQ(Describe(copy), "3:9");

    // In place: the reference becomes the value.
    ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);
    // ref now owns a separate string and frees it when it goes out of scope.
    EXPECT_EQ(ref.vt, VT_BSTR);
    EXPECT_EQ(BstrView(ref.bstrVal), u"byref");
    // The original is still the test's to free. shallow still points at the variable text, but
    // clearing a reference frees nothing, so the string is not freed twice.
    SysFreeString(text);
}

}  // namespace
