// The method table against the real service objects' type information: every method of
// every class has the table's name, result, parameter count, parameter names, types and
// by-reference flags, and the table lists every method the type information has. Then a
// few typed calls with outputs through the real service objects.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "controls/controls.h"
#include "controls/method_info.h"
#include "platform/automation/com.h"
#include "platform/opos/methods.h"
#include "tests/controls/service_registry.h"
#include "tests/support/fixtures.h"

namespace {

using namespace opos;
using qlpos::test::TempRegistry;

// Checks the table of callable methods against the type information that the service library's
// objects give through IDispatch, in both directions. The fixture registers the library in a
// temporary store; one object per class is then created by ProgID, each table entry of that class
// is described through it and compared, and a last set comparison shows names that only one side
// has. Other tests look names up per class and make typed calls on opened control objects.
// kTableProgIds and kTableClasses run in parallel, so index c has to mean the same class in both.
constexpr const char16_t* kTableProgIds[] = {u"QLPOSPrinter.ServiceObject",
                                             u"QLPOSPrinter.CashDrawerSO", u"QLPOSPrinter.MsrSO"};
constexpr DeviceClass kTableClasses[] = {DeviceClass::POSPrinter, DeviceClass::CashDrawer,
                                         DeviceClass::MSR};

// Gives the VARTYPE that type information should report for a table type. There is no default
// label, so a compiler that checks enum switches can point out a new MethodType; until it gets a
// case it would compare as VT_DISPATCH.
VARTYPE TypeOf(MethodType type) {
    switch (type) {
        case MethodType::Void:
            return VT_VOID;
        case MethodType::Long:
            return VT_I4;
        case MethodType::Boolean:
            return VT_BOOL;
        case MethodType::Text:
            return VT_BSTR;
        case MethodType::Tracks:
            return VT_VARIANT;
        case MethodType::Dispatch:
            break;
    }
    return VT_DISPATCH;
}

// The names of every function the object's type information describes.
std::set<std::string> DescribedNames(IDispatch* object) {
    // Every early return gives back what was collected so far, so a failure here shows up as a
    // difference in the caller's set comparison.
    std::set<std::string> names;
    ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.ReleaseAndGetAddressOf())))
        return names;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)))
        return names;
    // The count is copied out because attr must not be read once ReleaseTypeAttr has run.
    const UINT count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc)))
            continue;
        CBstr name;
        UINT got = 0;
        // Room for one name is enough: the function's own comes first, its parameters' names after
        // it. The memid is read before desc is released.
        info->GetNames(desc->memid, name.ReleaseAndGetAddressOf(), 1, &got);
        info->ReleaseFuncDesc(desc);
        names.insert(WideToUtf8(name.View()));
    }
    return names;
}

class MethodTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(qlpos::test::RegisterServiceLibrary(), S_OK);
        qlpos::test::WriteDemoDevices();
    }

    // Creates the service object straight through COM, with no control object or Open in between.
    // An unknown ProgID or a failed creation gives an empty pointer, which the caller asserts on.
    static ComPtr<IDispatch> Create(const char16_t* progId) {
        CLSID clsid;
        ComPtr<IDispatch> object;
        if (SUCCEEDED(CLSIDFromProgID(progId, &clsid)))
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
        return object;
    }

    TempRegistry m_registry;
};

TEST_F(MethodTableTest, EveryMethodOfEveryClassIsAsTheServiceObjectDescribesIt) {
    for (std::size_t c = 0; c < std::size(kTableClasses); ++c) {
        SCOPED_TRACE(DeviceClassNameUtf8(kTableClasses[c]));
        ComPtr<IDispatch> object = Create(kTableProgIds[c]);
        ASSERT_TRUE(object);
        // The classes mask has one bit per DeviceClass value; a class with value 2 would be bit 1u
        // << 2 = 4.
        const unsigned bit = 1u << static_cast<unsigned>(kTableClasses[c]);
        std::set<std::string> listed;
        for (const MethodEntry& method : AllMethods()) {
            if (!(method.classes & bit))
                continue;
            SCOPED_TRACE(method.name);
            listed.insert(std::string(method.name));
            // Compares addresses, so of two entries with one name in the same class at least one
            // fails here.
            EXPECT_EQ(FindMethod(kTableClasses[c], method.name), &method);
            MethodInfo info;
            ASSERT_EQ(DescribeMethod(object.Get(), Utf8ToWide(std::string(method.name)), &info),
                      S_OK);
            EXPECT_EQ(WideToUtf8(info.name), method.name);
            // A method without a result may be described as VT_EMPTY or VT_VOID; both count as
            // Void.
            const VARTYPE result = info.result == VT_EMPTY ? VARTYPE{VT_VOID} : info.result;
            EXPECT_EQ(result, TypeOf(method.result));
            // Fatal on a mismatch, because the loop below uses one index for both lists.
            ASSERT_EQ(info.params.size(), method.params.size());
            for (std::size_t p = 0; p < info.params.size(); ++p) {
                SCOPED_TRACE(method.params[p].name);
                EXPECT_EQ(WideToUtf8(info.params[p].name), method.params[p].name);
                EXPECT_EQ(info.params[p].type, TypeOf(method.params[p].type));
                EXPECT_EQ(info.params[p].byRef, method.params[p].byRef);
            }
        }
        // Only complete after the loop, and compared with exact letter case, unlike the lookup by
        // name.
        EXPECT_EQ(DescribedNames(object.Get()), listed);
    }
}

TEST_F(MethodTableTest, MethodsAreFoundByNameInTheirClassesOnly) {
    const struct {
        DeviceClass cls;
        const char* name;
        bool found;
    } cases[] = {
        {DeviceClass::POSPrinter, "printnormal", true}, {DeviceClass::MSR, "PrintNormal", false},
        {DeviceClass::CashDrawer, "DIRECTIO", true},    {DeviceClass::MSR, "WriteTracks", true},
        {DeviceClass::CashDrawer, "ClearInput", false}, {DeviceClass::MSR, "Nothing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindMethod(c.cls, c.name) != nullptr, c.found);
    }
}

// Outputs come back through the real service objects as those leave them: their stubs
// answer OPOS_E_ILLEGAL and write nothing back, so the caller's values stay.
TEST_F(MethodTableTest, TypedCallsWithOutputsReachTheRealServiceObjects) {
    POSPrinter printer;
    CashDrawer drawer;
    MSR msr;
    ASSERT_EQ(printer.Open(u"ReceiptPrinter"), OPOS_SUCCESS);
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    ASSERT_EQ(msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);
    for (CControlObject* control :
         {static_cast<CControlObject*>(&printer), static_cast<CControlObject*>(&drawer),
          static_cast<CControlObject*>(&msr)}) {
        SCOPED_TRACE(DeviceClassNameUtf8(control->Class()));
        Long data = 5;
        // The ä takes two bytes in UTF-8, so the comparison below also covers text outside ASCII
        // in the narrow-string overload.
        std::string text = "in ä";
        EXPECT_EQ(control->DirectIO(1, data, text), OPOS_E_ILLEGAL);
        EXPECT_EQ(data, 5);
        EXPECT_EQ(text, "in ä");
        std::u16string statistics = u"<keep/>";
        EXPECT_EQ(control->RetrieveStatistics(statistics), OPOS_E_ILLEGAL);
        EXPECT_EQ(statistics, u"<keep/>");
        EXPECT_EQ(control->ResultCode(), OPOS_E_ILLEGAL);
        Long compared = 9;
        EXPECT_EQ(control->CompareFirmwareVersion("fw.bin", compared), OPOS_E_ILLEGAL);
        EXPECT_EQ(compared, 9);
    }
    // The four texts travel as one argument, the Tracks type that TypeOf maps to VT_VARIANT; empty
    // ones keep their place in the list.
    EXPECT_EQ(msr.WriteTracks({"1", "2", "", ""}, 100), OPOS_E_ILLEGAL);
    EXPECT_EQ(msr.ResultCode(), OPOS_E_ILLEGAL);
}

}  // namespace
