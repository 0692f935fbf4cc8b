/*
 * Drives class activation end to end: registry text leads from a ProgID to a CLSID and on to a
 * library path, and that library is loaded and asked for a factory or an object. Most tests share
 * a fixture that registers the test server and demands that it is not mapped before and after each
 * test, so objects, factories and server locks must be gone when a test body ends. Failures are
 * checked for their result code and often for a cleared out-value too. The closing test needs no
 * server and follows the per-thread count of CoInitialize.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/com.h"
#include "platform/automation/comptr.h"
#include "platform/base/trusted_library.h"
#include "tests/platform/automation/fake_object.h"
#include "tests/platform/automation/hkcr.h"
#include "tests/platform/automation/server/test_server.h"
#include "tests/support/fixtures.h"

namespace {

using qlpos::test::CLSID_Calculator;
using qlpos::test::kCalculatorProgId;
using qlpos::test::WriteClassesText;

std::string ServerPath() {
    return (qlpos::test::BinDir() / qlpos::test::kTestServerFile).string();
}

// Whether the dynamic linker has the test server mapped.
bool ServerLoaded() {
    // RTLD_NOLOAD only finds a library that is already mapped and never maps it. A hit still adds
    // a reference, so without the dlclose below the check itself would keep the server loaded.
    void* handle = dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

WString ClsidKey(REFCLSID clsid) {
    return u"CLSID\\" + GuidToString(clsid);
}

// A temporary registry holding the test server's class entries, as its installer would write
// them; the server is unloaded again at the end of each test.
class ComTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A server left mapped by an earlier test would make the later checks on loading and
        // unloading meaningless, so the test body is skipped in that case.
        ASSERT_FALSE(ServerLoaded());
        Register(kCalculatorProgId, CLSID_Calculator, Utf8ToWide(ServerPath()));
    }
    void TearDown() override {
        // The ComPtr locals of the test body are already destroyed here, so a server that is still
        // mapped after this call means a leaked reference or lock.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(ServerLoaded());
    }

    // Links progId and clsid in both directions and names the library; the empty value name is the
    // key's default value. A failed ASSERT returns from this function only, so the calling test
    // carries on with a partial registration.
    static void Register(const WString& progId, REFCLSID clsid, WStringView path) {
        ASSERT_EQ(WriteClassesText(progId + u"\\CLSID", u"", GuidToString(clsid)), ERROR_SUCCESS);
        ASSERT_EQ(WriteClassesText(ClsidKey(clsid) + u"\\ProgID", u"", progId), ERROR_SUCCESS);
        ASSERT_EQ(WriteClassesText(ClsidKey(clsid) + u"\\InprocServer32", u"", path),
                  ERROR_SUCCESS);
    }

    static ComPtr<IDispatch> CreateCalculator() {
        // ASSERT macros need a void function, so failures are recorded with EXPECT and the caller
        // has to test the returned pointer before using it.
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(kCalculatorProgId, &clsid), S_OK);
        ComPtr<IDispatch> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
                  S_OK);
        return object;
    }

    qlpos::test::TempRegistry m_registry;
};

TEST_F(ComTest, CreatesAnObjectByProgIdAndCallsIt) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kCalculatorProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Calculator);
    ComPtr<IDispatch> calculator;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                               reinterpret_cast<void**>(calculator.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_TRUE(calculator);

    // Upper case on purpose: the server's method is Add, and names are matched without regard to
    // case.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"ADD")};
    DISPID add = 0;
    ASSERT_EQ(calculator->GetIDsOfNames(GUID_NULL, names, 1, 0, &add), S_OK);
    EXPECT_EQ(add, qlpos::test::kDispidAdd);

    // Add(40, "2"): arguments last first.
    CVariant args[2] = {CVariant::String(u"2"), CVariant::Long(40)};
    DISPPARAMS params = {args, nullptr, 2, 0};
    CVariant result;
    ASSERT_EQ(
        calculator->Invoke(add, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
        S_OK);
    // The text "2" was converted to a number for the call, so 40 + 2 comes back as a VT_I4 of 42.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    // args[0] is the second parameter, because arguments are stored in reverse. argErr reports the
    // position in this array, hence 0 and not 1; starting it at 99 proves that it was written.
    args[0] = CVariant::String(u"two");
    UINT argErr = 99;
    EXPECT_EQ(
        calculator->Invoke(add, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argErr),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
}

TEST_F(ComTest, KeepsTheServerWhileAnObjectLives) {
    ComPtr<IDispatch> calculator = CreateCalculator();
    ASSERT_TRUE(calculator);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    // The object still works after the server was asked.
    CVariant name;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ASSERT_EQ(calculator->Invoke(qlpos::test::kDispidName, GUID_NULL, 0, DISPATCH_PROPERTYGET,
                                 &none, &name, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(BstrView(name.bstrVal), u"Calculator");

    // The last reference has to go before the server is asked again; otherwise it would stay
    // mapped as it did above.
    calculator.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
    // Loaded again on demand.
    EXPECT_TRUE(CreateCalculator());
}

TEST_F(ComTest, KeepsALockedServer) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_Calculator, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());

    ComPtr<IUnknown> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown,
                                      reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
              S_OK);
    object.Reset();
    // Undoes LockServer(TRUE) while the factory pointer is still held. A lock left open would keep
    // the server mapped and fail the check in TearDown.
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
}

TEST_F(ComTest, MapsEveryFailureToItsResult) {
    constexpr CLSID unknownClass = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    constexpr CLSID missingFile = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
    constexpr CLSID noExports = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
    constexpr CLSID notServed = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
    constexpr CLSID noServerKey = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};
    qlpos::test::TempDir empty;
    Register(u"Test.Missing", missingFile, Utf8ToWide((empty.Path() / "libnone.so").string()));
    // A real library that is no server: it lacks DllGetClassObject.
    Register(u"Test.NoExports", noExports,
             Utf8ToWide((qlpos::test::BinDir() / "libqlpos-platform.so").string()));
    // Registered with the test server, which does not serve this class.
    Register(u"Test.NotServed", notServed, Utf8ToWide(ServerPath()));
    // The class key exists but has no InprocServer32 below it, which must give the same result as
    // a class that is not registered at all.
    ASSERT_EQ(WriteClassesText(ClsidKey(noServerKey), u"", u"No server"), ERROR_SUCCESS);
    // A real server that anyone could have replaced: it must not run.
    constexpr CLSID othersMayWrite = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 6}};
    const auto looseCopy = empty.Path() / "libloose.so";
    std::filesystem::copy_file(ServerPath(), looseCopy);
    // The copy's content is the working server, so its write permissions alone must cause the
    // refusal.
    ASSERT_EQ(chmod(looseCopy.c_str(), 0666), 0);
    Register(u"Test.Loose", othersMayWrite, Utf8ToWide(looseCopy.string()));
    // A real server reached through two links, the second in a folder anyone may write.
    constexpr CLSID throughOpenHop = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 7}};
    const auto openFolder = empty.Path() / "open";
    std::filesystem::create_directory(openFolder);
    // Set explicitly because the umask limits the mode that create_directory gives.
    ASSERT_EQ(chmod(openFolder.c_str(), 0777), 0);
    // The chain is libchain.so to open/hop.so to the real server. Both ends are acceptable, so
    // checking only the registered path or only the final target would miss the open folder in the
    // middle.
    std::filesystem::create_symlink(ServerPath(), openFolder / "hop.so");
    std::filesystem::create_symlink(openFolder / "hop.so", empty.Path() / "libchain.so");
    Register(u"Test.Chain", throughOpenHop, Utf8ToWide((empty.Path() / "libchain.so").string()));

    struct Case {
        const char* what;
        CLSID clsid;
        CLSCTX context;
        bool aggregate;
        HRESULT result;
    };
    // Calculator is registered with an in-process library only, so asking for a local server finds
    // nothing although the class itself is known.
    const Case cases[] = {
        {"unregistered class", unknownClass, CLSCTX_INPROC_SERVER, false, REGDB_E_CLASSNOTREG},
        {"class without InprocServer32", noServerKey, CLSCTX_ALL, false, REGDB_E_CLASSNOTREG},
        {"local server only", CLSID_Calculator, CLSCTX_LOCAL_SERVER, false, REGDB_E_CLASSNOTREG},
        {"library missing", missingFile, CLSCTX_INPROC_SERVER, false, CO_E_DLLNOTFOUND},
        {"library without exports", noExports, CLSCTX_INPROC_SERVER, false, CO_E_ERRORINDLL},
        {"library others may write", othersMayWrite, CLSCTX_INPROC_SERVER, false, E_ACCESSDENIED},
        {"library through a link others may swap", throughOpenHop, CLSCTX_INPROC_SERVER, false,
         E_ACCESSDENIED},
        {"class the server lacks", notServed, CLSCTX_INPROC_SERVER, false,
         CLASS_E_CLASSNOTAVAILABLE},
        {"aggregation", CLSID_Calculator, CLSCTX_INPROC_SERVER, true, CLASS_E_NOAGGREGATION},
    };
    qlpos::test::CountedObject outer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts non-null so that the check below proves a failed call clears the out-pointer and
        // does not merely leave it alone.
        void* object = &outer;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.aggregate ? &outer : nullptr, c.context, IID_IUnknown,
                                   &object),
                  c.result);
        EXPECT_EQ(object, nullptr);
        // Aggregation is refused when the object is created, not when the factory is fetched, so
        // CoGetClassObject would succeed for that row.
        if (!c.aggregate) {
            void* factory = &outer;
            EXPECT_EQ(CoGetClassObject(c.clsid, c.context, nullptr, IID_IClassFactory, &factory),
                      c.result);
            EXPECT_EQ(factory, nullptr);
        }
    }
    // The refused aggregation must not keep a reference to the outer object, whose count starts at
    // 0.
    EXPECT_EQ(outer.Refs(), 0u);
    // The refused copy must not remain mapped under its own path either.
    EXPECT_EQ(dlopen(looseCopy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // The platform library stays loaded whatever was asked of it.
    CoFreeUnusedLibraries();
}

// The library loaded is the one checked: a copy swapped in between the check and the load is
// unloaded again and refused.
std::filesystem::path g_swapIn;  // the file the hook renames over the checked one
// The rename puts another file behind the same path in a single step. It uses up g_swapIn, so a
// second call without a new file there would throw.
void SwapLibrary(const std::string& resolved) {
    std::filesystem::rename(g_swapIn, resolved);
}

TEST_F(ComTest, ALibrarySwappedInAfterTheCheckIsNotUsed) {
    qlpos::test::TempDir dir;
    const auto checked = dir.Path() / "libchecked.so";
    std::filesystem::copy_file(ServerPath(), checked);
    g_swapIn = dir.Path() / "libswapped.so";
    // Both files are copies of the same server, so comparing their contents could not reveal the
    // swap.
    std::filesystem::copy_file(ServerPath(), g_swapIn);
    constexpr CLSID swapped = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 8}};
    Register(u"Test.Swapped", swapped, Utf8ToWide(checked.string()));
    qlpos::SetTrustedLibraryHook(&SwapLibrary);
    void* factory = nullptr;
    EXPECT_EQ(CoGetClassObject(swapped, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory),
              E_ACCESSDENIED);
    // The hook is global and would otherwise run for libraries loaded by later tests. The call
    // above is checked with EXPECT, so a wrong result still reaches this line.
    qlpos::SetTrustedLibraryHook(nullptr);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(dlopen(checked.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded again";
}

TEST_F(ComTest, ReadsTheServerPathByItsByteCount) {
    // Written with extra terminators, as some installers do.
    const WString path = Utf8ToWide(ServerPath());
    CRegKey key;
    ASSERT_EQ(
        key.Create(HKEY_CLASSES_ROOT, (ClsidKey(CLSID_Calculator) + u"\\InprocServer32").c_str()),
        ERROR_SUCCESS);
    // size() counts the three added terminators: a path of 40 characters is stored as 43, or 86
    // bytes. The reader has to drop them all to get a usable path.
    const WString padded = path + WString(3, u'\0');
    ASSERT_EQ(key.SetValue(u"", REG_SZ, padded.data(),
                           static_cast<DWORD>(padded.size() * sizeof(char16_t))),
              ERROR_SUCCESS);
    EXPECT_TRUE(CreateCalculator());
}

TEST_F(ComTest, TranslatesBetweenProgIdAndClsid) {
    CBstr progId;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_Calculator, progId.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(progId.View(), kCalculatorProgId);

    constexpr CLSID unregistered = {0x5C1A7E2F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 9}};
    // progId still holds the text from the successful call, so the null below shows that a failure
    // clears it.
    EXPECT_EQ(ProgIDFromCLSID(unregistered, progId.ReleaseAndGetAddressOf()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId.Get(), nullptr);

    ASSERT_EQ(WriteClassesText(u"Test.BadClsid\\CLSID", u"", u"5C1A7E20-3B4D"), ERROR_SUCCESS);
    ASSERT_EQ(WriteClassesText(u"Test.NoClsid", u"", u"A ProgID without its CLSID key"),
              ERROR_SUCCESS);
    // In order: no such key, a CLSID text that is no GUID, a key without a CLSID subkey, an empty
    // name, and a key path in place of a ProgID. They all give one result.
    const char16_t* const unknown[] = {u"Test.Unknown", u"Test.BadClsid", u"Test.NoClsid", u"",
                                       u"CLSID\\{5C1A7E20-3B4D-4E8F-9A61-2D0C7B4418E3}"};
    for (const char16_t* name : unknown) {
        SCOPED_TRACE(WideToUtf8(name));
        CLSID clsid = CLSID_Calculator;
        EXPECT_EQ(CLSIDFromProgID(name, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, GUID_NULL);
    }
    // ProgIDs are key names: case-insensitive.
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"qlpos.testcalculator", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Calculator);
}

// Threads create and drop objects while others ask for unused servers to be unloaded; one
// object held throughout keeps the server loaded, so no thread can lose the code it runs.
TEST_F(ComTest, ServesSeveralThreadsAtOnce) {
    ComPtr<IDispatch> keeper = CreateCalculator();
    ASSERT_TRUE(keeper);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Threads 0 and 2 only ask for unloading, while 1 and 3 each create and drop 50 objects.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 50; ++i) {
                if (t % 2 == 0) {
                    CoFreeUnusedLibraries();
                    continue;
                }
                ComPtr<IUnknown> object;
                if (CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())) !=
                    S_OK)
                    ++failures;
            }
        });
    }
    // Joining comes before failures is read and before keeper is released at the end of the test.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(ServerLoaded());
}

// The main thread's count runs 1, 2, then 1 after the first CoUninitialize, 2 again, and 0 after
// two more. S_OK marks a count leaving 0, S_FALSE a further call, even one naming another
// threading model. The other thread starts from its own 0. After the surplus CoUninitialize the
// count must still be 0, or the last CoInitialize would not return S_OK.
TEST(CoInitialize, CountsPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // one call is still open
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
    CoUninitialize();  // one too many is harmless
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

}  // namespace
