/*
 * Registers small type libraries built in memory, reads the resulting class keys back, then
 * unregisters them and checks which keys are left. MakeLibrary supplies the libraries, which
 * differ just in version and locale, so the same library and interface keys recur from one
 * registration to the next. The expected key paths are built once from the GUIDs and shared by the
 * tests, while the fixture gives each test its own TempRegistry.
 */
#include <gtest/gtest.h>

#include "platform/automation/comptr.h"
#include "platform/automation/typeinfo.h"
#include "tests/platform/automation/hkcr.h"
#include "tests/support/fixtures.h"

namespace {

using qlpos::test::ClassesKeyExists;
using qlpos::test::ReadClassesText;
using qlpos::test::WriteClassesText;

constexpr GUID kLibid = {
    0x7A3B9C10, 0x1D2E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr IID kIidPrinter = {
    0x7A3B9C11, 0x1D2E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr IID kIidDrawer = {
    0x7A3B9C12, 0x1D2E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr CLSID kClsidPrinter = {
    0x7A3B9C13, 0x1D2E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr char16_t kPath[] = u"/opt/qlpos/libQLPOSPrinter.so";

const METHODDATA kMethods[] = {{u"Open", nullptr, 1, 7, CC_STDCALL, 0, DISPATCH_METHOD, VT_I4}};
const INTERFACEDATA kInterface = {kMethods, 1};

// A library with two dispatch interfaces and a coclass.
ComPtr<ITypeLib> MakeLibrary(WORD major, WORD minor, LCID lcid) {
    ComPtr<ITypeInfo> printer, drawer, coclass;
    CreateDispatchTypeInfo(u"IPrinter", kIidPrinter, &kInterface, lcid,
                           printer.ReleaseAndGetAddressOf());
    CreateDispatchTypeInfo(u"IDrawer", kIidDrawer, &kInterface, lcid,
                           drawer.ReleaseAndGetAddressOf());
    // The coclass comes after the printer because it takes the printer's type info as its
    // interface.
    CreateCoClassTypeInfo(u"Printer", kClsidPrinter, printer.Get(),
                          coclass.ReleaseAndGetAddressOf());
    // These are borrowed pointers. The ComPtrs drop their references on return, so the library has
    // to hold references of its own.
    ITypeInfo* const infos[] = {printer.Get(), drawer.Get(), coclass.Get()};
    ComPtr<ITypeLib> lib;
    // EXPECT_EQ, because the ASSERT macros return without a value and would not compile in a
    // function that returns a ComPtr.
    EXPECT_EQ(CreateTypeLib(u"PrinterLib", kLibid, major, minor, lcid, infos, 3,
                            lib.ReleaseAndGetAddressOf()),
              S_OK);
    return lib;
}

const WString kLibKey = u"TypeLib\\" + GuidToString(kLibid);
const WString kPrinterKey = u"Interface\\" + GuidToString(kIidPrinter);
const WString kDrawerKey = u"Interface\\" + GuidToString(kIidDrawer);

class RegisterTypeLibTest : public ::testing::Test {
  protected:
    qlpos::test::TempRegistry m_registry;
};

TEST_F(RegisterTypeLibTest, WritesTheLibraryAndItsDispatchInterfaces) {
    // The temporary library is released at the end of this statement, so the checks below read
    // what was stored and not a live object.
    ASSERT_EQ(RegisterTypeLib(MakeLibrary(1, 0, 0).Get(), kPath, u"/opt/qlpos/help"), S_OK);

    EXPECT_EQ(ReadClassesText(kLibKey + u"\\1.0"), u"PrinterLib");
    // The path below the library key is version, locale, platform: 1.0, then 0, then linux64.
    EXPECT_EQ(ReadClassesText(kLibKey + u"\\1.0\\0\\linux64"), kPath);
    EXPECT_EQ(ReadClassesText(kLibKey + u"\\1.0\\FLAGS"), u"0");
    EXPECT_EQ(ReadClassesText(kLibKey + u"\\1.0\\HELPDIR"), u"/opt/qlpos/help");

    // The CLSID of the standard IDispatch proxy and stub, which serves dispatch interfaces without
    // a proxy of their own.
    const WString psDispatch = u"{00020420-0000-0000-C000-000000000046}";
    for (const auto& [key, name] :
         {std::pair{kPrinterKey, u"IPrinter"}, {kDrawerKey, u"IDrawer"}}) {
        SCOPED_TRACE(WideToUtf8(key));
        EXPECT_EQ(ReadClassesText(key), name);
        EXPECT_EQ(ReadClassesText(key + u"\\ProxyStubClsid32"), psDispatch);
        EXPECT_EQ(ReadClassesText(key + u"\\ProxyStubClsid"), psDispatch);
        EXPECT_EQ(ReadClassesText(key + u"\\TypeLib"), GuidToString(kLibid));
        EXPECT_EQ(ReadClassesText(key + u"\\TypeLib", u"Version"), u"1.0");
    }
    // A coclass is registered by its server, not by its type library.
    EXPECT_FALSE(ClassesKeyExists(u"Interface\\" + GuidToString(kClsidPrinter)));
    EXPECT_FALSE(ClassesKeyExists(u"CLSID\\" + GuidToString(kClsidPrinter)));
}

TEST_F(RegisterTypeLibTest, WritesVersionAndLocaleInHexadecimal) {
    // Minor version 10 becomes "a" and locale 0x409 becomes "409". Decimal formatting would give
    // "1.10" and "1033", and the lookups below would miss.
    ASSERT_EQ(RegisterTypeLib(MakeLibrary(1, 10, 0x409).Get(), kPath, nullptr), S_OK);
    EXPECT_EQ(ReadClassesText(kLibKey + u"\\1.a\\409\\linux64"), kPath);
    EXPECT_EQ(ReadClassesText(kPrinterKey + u"\\TypeLib", u"Version"), u"1.a");
    // Without a help folder, the library's own folder serves.
    EXPECT_EQ(ReadClassesText(kLibKey + u"\\1.a\\HELPDIR"), u"/opt/qlpos");
}

TEST_F(RegisterTypeLibTest, UnregisterRemovesEverythingItWrote) {
    ASSERT_EQ(RegisterTypeLib(MakeLibrary(1, 0, 0x409).Get(), kPath, nullptr), S_OK);
    // An interface of another library stays.
    const WString other = u"Interface\\{00000000-1111-2222-3333-444444444444}";
    // The foreign key names another library in its TypeLib subkey, so a removal that ignored that
    // subkey would delete it and fail the test.
    ASSERT_EQ(
        WriteClassesText(other + u"\\TypeLib", u"", u"{00000000-1111-2222-3333-555555555555}"),
        ERROR_SUCCESS);

    // Registered for 0x409, removed by a call naming locale 0, as the service's own
    // unregistration does.
    ASSERT_EQ(UnRegisterTypeLib(kLibid, 1, 0, 0, SYS_WIN64), S_OK);
    // No other version was registered, so the whole library key has to go and not just its 1.0
    // subkey.
    EXPECT_FALSE(ClassesKeyExists(kLibKey));
    EXPECT_FALSE(ClassesKeyExists(kPrinterKey));
    EXPECT_FALSE(ClassesKeyExists(kDrawerKey));
    EXPECT_TRUE(ClassesKeyExists(other));

    EXPECT_EQ(UnRegisterTypeLib(kLibid, 1, 0, 0, SYS_WIN64), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(RegisterTypeLibTest, UnregisterKeepsOtherVersions) {
    ASSERT_EQ(RegisterTypeLib(MakeLibrary(1, 0, 0).Get(), kPath, nullptr), S_OK);
    // Version 2.0 re-registers the same interfaces, which now name 2.0.
    ASSERT_EQ(RegisterTypeLib(MakeLibrary(2, 0, 0).Get(), kPath, nullptr), S_OK);

    // Removing 1.0 must compare versions: the interface keys carry the same library GUID but now
    // say 2.0, so they stay until 2.0 is removed.
    ASSERT_EQ(UnRegisterTypeLib(kLibid, 1, 0, 0, SYS_WIN64), S_OK);
    EXPECT_FALSE(ClassesKeyExists(kLibKey + u"\\1.0"));
    EXPECT_EQ(ReadClassesText(kLibKey + u"\\2.0"), u"PrinterLib");
    EXPECT_EQ(ReadClassesText(kPrinterKey + u"\\TypeLib", u"Version"), u"2.0");

    ASSERT_EQ(UnRegisterTypeLib(kLibid, 2, 0, 0, SYS_WIN64), S_OK);
    EXPECT_FALSE(ClassesKeyExists(kLibKey));
    EXPECT_FALSE(ClassesKeyExists(kPrinterKey));
}

TEST_F(RegisterTypeLibTest, RefusesMissingArguments) {
    EXPECT_EQ(RegisterTypeLib(nullptr, kPath, nullptr), E_INVALIDARG);
    EXPECT_EQ(RegisterTypeLib(MakeLibrary(1, 0, 0).Get(), nullptr, nullptr), E_INVALIDARG);
    // The second call had a valid library and lacked just the path, so this also shows that the
    // arguments are checked before anything is written.
    EXPECT_FALSE(ClassesKeyExists(kLibKey));
}

}  // namespace
