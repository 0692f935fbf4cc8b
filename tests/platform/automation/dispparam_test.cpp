/*
 * Checks DispGetParam, which finds an argument by the position it was written in, converts it to a
 * requested type and says which argument failed. COM stores arguments in reverse and puts named
 * ones in front, so the tests are mainly about mapping positions to array slots. The fixture
 * supplies one call with five arguments; the separate tests build named and malformed ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/comptr.h"

namespace {

// The call Print(10, "20", 30.5, "x", 1e12) as COM passes it: last argument first.
class DispGetParamTest : public ::testing::Test {
  protected:
    // Position p lies in m_args[4 - p]. m_params points into m_args, so a test can replace an
    // element and the next call sees it.
    DispGetParamTest() {
        m_args[4] = CVariant::Long(10);
        m_args[3] = CVariant::String(u"20");
        m_args[2].vt = VT_R8;
        m_args[2].dblVal = 30.5;
        m_args[1] = CVariant::String(u"x");
        m_args[0].vt = VT_R8;
        m_args[0].dblVal = 1e12;
        m_params = {m_args, nullptr, 5, 0};
    }

    CVariant m_args[5];
    DISPPARAMS m_params{};
};

TEST_F(DispGetParamTest, ReadsArgumentsByTheirWrittenPosition) {
    struct Case {
        UINT position;
        VARTYPE vt;
        HRESULT result;
        LONG value;   // when S_OK
        UINT argErr;  // when a coercion fails: the rgvarg index
    };
    // Position 3 is slot 5 - 1 - 3 = 1, where "x" is no number; position 4 is slot 0, where 1e12
    // exceeds a LONG. For a position that does not exist there is no slot to report, so argErr
    // keeps its 99.
    const Case cases[] = {
        {0, VT_I4, S_OK, 10, 0},
        {1, VT_I4, S_OK, 20, 0},
        {2, VT_I4, S_OK, 30, 0},  // 30.5 rounds to even
        {3, VT_I4, DISP_E_TYPEMISMATCH, 0, 1},
        {4, VT_I4, DISP_E_OVERFLOW, 0, 0},
        {5, VT_I4, DISP_E_PARAMNOTFOUND, 0, 99},
        {100, VT_I4, DISP_E_PARAMNOTFOUND, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        CVariant result;
        UINT argErr = 99;
        ASSERT_EQ(DispGetParam(&m_params, c.position, c.vt, &result, &argErr), c.result);
        // Success must leave argErr alone as well.
        EXPECT_EQ(argErr, c.result == S_OK ? 99u : c.argErr);
        if (c.result == S_OK) {
            EXPECT_EQ(result.vt, VT_I4);
            EXPECT_EQ(result.lVal, c.value);
        }
    }
}

TEST_F(DispGetParamTest, CoercesToTheRequestedType) {
    CVariant text;
    ASSERT_EQ(DispGetParam(&m_params, 0, VT_BSTR, &text, nullptr), S_OK);
    EXPECT_EQ(BstrView(text.bstrVal), u"10");
    CVariant flag;
    // 30.5 is not zero, so it converts to true.
    ASSERT_EQ(DispGetParam(&m_params, 2, VT_BOOL, &flag, nullptr), S_OK);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
    // The arguments themselves are left as they were.
    EXPECT_EQ(m_args[4].vt, VT_I4);
    EXPECT_EQ(m_args[3].vt, VT_BSTR);
}

TEST_F(DispGetParamTest, FollowsByReferenceArguments) {
    BSTR target = SysAllocString(u"41");
    // Replaces "x" at position 3. The variant holds the address of target, not the string, so
    // target has to stay alive until the call is done and is freed here.
    m_args[1] = CVariant::RefString(&target);
    CVariant result;
    ASSERT_EQ(DispGetParam(&m_params, 3, VT_I4, &result, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 41);
    SysFreeString(target);
}

TEST(DispGetParam, TakesANamedArgumentByItsPosition) {
    // Print(1, Data := 2): the named argument comes first in rgvarg.
    CVariant args[2] = {CVariant::Long(2), CVariant::Long(1)};
    // Names the first slot as position 1, so position 1 finds args[0]. Position 0 is counted from
    // the end: 2 - 1 - 0 = 1, which is args[1].
    DISPID names[1] = {1};
    const DISPPARAMS params = {args, names, 2, 1};
    CVariant result;
    ASSERT_EQ(DispGetParam(&params, 1, VT_I4, &result, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 2);
    ASSERT_EQ(DispGetParam(&params, 0, VT_I4, &result, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 1);
    // Only one positional argument was passed.
    CVariant missing;
    EXPECT_EQ(DispGetParam(&params, 2, VT_I4, &missing, nullptr), DISP_E_PARAMNOTFOUND);
}

TEST(DispGetParam, RefusesMalformedParameters) {
    CVariant result;
    // Claims one argument but has no array to read it from.
    const DISPPARAMS noArray = {nullptr, nullptr, 1, 0};
    EXPECT_EQ(DispGetParam(&noArray, 0, VT_I4, &result, nullptr), E_INVALIDARG);
    CVariant args[1];
    // Two names cannot belong to one argument; subtracting them from the count would go below
    // zero.
    const DISPPARAMS tooManyNames = {args, nullptr, 1, 2};
    EXPECT_EQ(DispGetParam(&tooManyNames, 0, VT_I4, &result, nullptr), E_INVALIDARG);
    EXPECT_EQ(DispGetParam(nullptr, 0, VT_I4, &result, nullptr), E_INVALIDARG);
    // A null array is valid when the count is zero, so the argument is merely not found.
    const DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(DispGetParam(&none, 0, VT_I4, &result, nullptr), DISP_E_PARAMNOTFOUND);
}

}  // namespace
