// The library as an in-process server: its exports, class factories, unload rule and what
// registration writes and removes.
#include <dlfcn.h>

#include <set>

#include "platform/automation/typeinfo.h"
#include "service/foundation/guids.h"
#include "tests/service/foundation/server_fixture.h"

namespace qlpos::test {
namespace {

// The library loaded on its own, as a registration tool or COM would load it.
class LoadedLibrary {
  public:
    // RTLD_NOW resolves every symbol here, so a library with an unresolved symbol fails to load
    // instead of failing at a later call. A failed load leaves m_module null, which Loaded()
    // reports.
    LoadedLibrary() : m_module(dlopen(ServiceLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    // Interfaces and entry points obtained from the library must not be used after this, so tests
    // declare the LoadedLibrary before any ComPtr: locals are destroyed in reverse order.
    ~LoadedLibrary() {
        if (m_module)
            dlclose(m_module);
    }
    template <class F>
    F Entry(const char* name) const {
        // dlsym gives null for a name that is not exported. F must match the entry point's real
        // signature, as nothing checks the cast.
        return reinterpret_cast<F>(dlsym(m_module, name));
    }
    bool Loaded() const { return m_module != nullptr; }

  private:
    void* m_module;
};

WString ReadDefault(HKEY root, const WString& path, const OLECHAR* name = u"") {
    CRegKey key;
    if (key.Open(root, path.c_str()) != ERROR_SUCCESS)
        return u"<missing>";
    DWORD type = 0;
    std::vector<BYTE> data;
    if (key.QueryValue(name, &type, &data) != ERROR_SUCCESS || type != REG_SZ)
        return u"<none>";
    // The registry hands back bytes and a UTF-16 unit takes two, so 12 bytes become 6 units.
    WString text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
    // Stored text may include its terminator, which would make it unequal to the expected string.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

// Any failure to open counts as absent; a key without values still exists.
bool KeyExists(HKEY root, const WString& path) {
    CRegKey key;
    return key.Open(root, path.c_str()) == ERROR_SUCCESS;
}

// Every key below root\path, as paths relative to root.
void CollectKeys(HKEY root, const WString& path, std::set<WString>* keys) {
    CRegKey key;
    if (key.Open(root, path.c_str()) != ERROR_SUCCESS)
        return;
    // Depth first: each child is added before its own subkeys. The starting path itself is not
    // added, so a caller that wants it counted inserts it.
    for (const WString& child : key.SubKeyNames()) {
        const WString childPath = path.empty() ? child : path + u"\\" + child;
        keys->insert(childPath);
        CollectKeys(root, childPath, keys);
    }
}

TEST(ServerExports, OnlyTheFourEntryPointsAreExported) {
    // nm prints address, type and name. The awk filter keeps global text, data, bss and read-only
    // symbols, so weak ones, such as inline functions and template instances, do not count as
    // exports. Sorting makes the order fixed for the comparison.
    const auto result = RunCommand("nm -D --defined-only '" + ServiceLibraryPath().string() +
                                   "' | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort");
    EXPECT_EQ(result.output,
              "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");
}

TEST(ServerExports, FactoryCreatesIndependentObjectsAndUnloadFollowsTheirLifetime) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    auto getClassObject = library.Entry<PFN_DllGetClassObject>("DllGetClassObject");
    auto canUnloadNow = library.Entry<PFN_DllCanUnloadNow>("DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnloadNow);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_MsrSO, IID_IClassFactory,
                             reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())),
              S_OK);
    EXPECT_EQ(canUnloadNow(), S_OK) << "a factory reference alone does not hold the library";

    ComPtr<IDispatch> first, second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch,
                                      reinterpret_cast<void**>(first.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch,
                                      reinterpret_cast<void**>(second.ReleaseAndGetAddressOf())),
              S_OK);
    // The factory must build a new object on each call, not hand out a shared one.
    EXPECT_NE(first.Get(), second.Get());

    // msr is a second reference to the first object, so that object lives until both first and msr
    // are reset below.
    ComPtr<IUnknown> msr;
    EXPECT_EQ(
        first->QueryInterface(IID_IMsrSO, reinterpret_cast<void**>(msr.ReleaseAndGetAddressOf())),
        S_OK);
    ComPtr<IUnknown> drawer;
    EXPECT_EQ(first->QueryInterface(IID_ICashDrawerSO,
                                    reinterpret_cast<void**>(drawer.ReleaseAndGetAddressOf())),
              E_NOINTERFACE);
    ComPtr<IUnknown> outer;
    // IID_IUnknown is the one interface an aggregating caller may ask for, so the refusal can only
    // be due to the outer object.
    EXPECT_EQ(factory->CreateInstance(first.Get(), IID_IUnknown,
                                      reinterpret_cast<void**>(outer.ReleaseAndGetAddressOf())),
              CLASS_E_NOAGGREGATION);

    EXPECT_EQ(canUnloadNow(), S_FALSE);
    first.Reset();
    msr.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "the second object is still alive";
    second.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);

    // A server lock holds the library just as a live object does, and must be balanced by an
    // unlock before the library can go.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST(ServerExports, UnknownClassIsNotAvailable) {
    LoadedLibrary library;
    auto getClassObject = library.Entry<PFN_DllGetClassObject>("DllGetClassObject");
    // Starts non-null so that the check below proves the call cleared the output pointer on
    // failure.
    void* object = reinterpret_cast<void*>(1);
    // The type library's identifier is a valid GUID that names no class.
    EXPECT_EQ(getClassObject(LIBID_QLPOSPrinter, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

struct ClassRow {
    const OLECHAR* progId;
    const CLSID* clsid;
    const IID* iid;
    const OLECHAR* interfaceName;
};
// The expected registration of each class, shared by the tests below. A new row also changes the
// key count that the registration test expects.
const ClassRow kClasses[] = {
    {u"QLPOSPrinter.ServiceObject", &CLSID_ServiceObject, &IID_IServiceObject, u"IServiceObject"},
    {u"QLPOSPrinter.CashDrawerSO", &CLSID_CashDrawerSO, &IID_ICashDrawerSO, u"ICashDrawerSO"},
    {u"QLPOSPrinter.MsrSO", &CLSID_MsrSO, &IID_IMsrSO, u"IMsrSO"},
};

using Registration = RegisteredServer;

TEST_F(Registration, WritesClassesAndTypeLibraryAndUnregisterRemovesThem) {
    const WString library = ServiceLibraryPath().u16string();
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(WideToUtf8(row.progId));
        const WString clsid = GuidToString(*row.clsid);
        CLSID resolved{};
        EXPECT_EQ(CLSIDFromProgID(row.progId, &resolved), S_OK);
        EXPECT_EQ(resolved, *row.clsid);
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, row.progId), row.progId);
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, WString(row.progId) + u"\\CLSID"), clsid);
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid), row.progId);
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\ProgID"), row.progId);
        // The server path must be the same text that was passed to the registration tool.
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32"),
                  library);
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32",
                              u"ThreadingModel"),
                  u"Apartment");
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, u"Interface\\" + GuidToString(*row.iid)),
                  row.interfaceName);
    }
    const WString typeLib = u"TypeLib\\" + GuidToString(LIBID_QLPOSPrinter) + u"\\1.0";
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, typeLib), u"QLPOSPrinter");
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, typeLib + u"\\409\\linux64"), library);

    // Exactly these class keys and nothing else under the ProgIDs and CLSIDs.
    std::set<WString> keys;
    for (const ClassRow& row : kClasses) {
        keys.insert(row.progId);
        CollectKeys(HKEY_CLASSES_ROOT, row.progId, &keys);
        CollectKeys(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidToString(*row.clsid), &keys);
    }
    // Per class, two keys come from the ProgID (itself and its CLSID subkey) and two from below
    // the class identifier (ProgID and InprocServer32): 6 + 6 = 12. The CLSID\{...} key itself is
    // not collected.
    EXPECT_EQ(keys.size(), 3u * 2 + 3u * 2);

    const auto result = RunCommand(
        "'" + (BinDir() / "qlpos-regsvr").string() + "' -u '" + ServiceLibraryPath().string() + "'",
        true);
    ASSERT_EQ(result.status, 0) << result.output;
    for (const ClassRow& row : kClasses) {
        CLSID resolved{};
        EXPECT_EQ(CLSIDFromProgID(row.progId, &resolved), CO_E_CLASSSTRING);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, row.progId));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidToString(*row.clsid)));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Interface\\" + GuidToString(*row.iid)));
    }
    // Checks the parent of the version key, so removing only 1.0 would not be enough.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\" + GuidToString(LIBID_QLPOSPrinter)));
}

TEST_F(Registration, RegisteringTwiceAndUnregisteringTwiceSucceed) {
    const std::string regsvr = "'" + (BinDir() / "qlpos-regsvr").string() + "' ";
    const std::string library = "'" + ServiceLibraryPath().string() + "'";
    // SetUp has already registered the library, so this is the second registration.
    EXPECT_EQ(RunCommand(regsvr + library, true).status, 0);
    EXPECT_EQ(RunCommand(regsvr + "-u " + library, true).status, 0);
    // Nothing is left to remove by now, and the tool must still exit with 0.
    EXPECT_EQ(RunCommand(regsvr + "-u " + library, true).status, 0);
}

// A plain TEST with its own TempRegistry, since the fixture would register the library first.
TEST(RegistrationTool, ReportsWhatWentWrongWithItsExitCode) {
    TempRegistry registry;
    TempDir dir;
    const std::string regsvr = "'" + (BinDir() / "qlpos-regsvr").string() + "'";
    struct Row {
        // Pasted into a shell command as it stands, so paths carry their own quotes.
        std::string arguments;
        int status;
        std::string message;
    };
    const Row rows[] = {
        {"", 1, "usage"},
        {"-x lib.so", 1, "usage"},
        {"'" + (dir.Path() / "missing.so").string() + "'", 3, "cannot load"},
        // A library without the entry points: the platform library itself.
        {"'" + (BinDir() / "libqlpos-platform.so").string() + "'", 4, "entry point"},
    };
    for (const Row& row : rows) {
        const auto result = RunCommand(regsvr + " " + row.arguments, true);
        EXPECT_EQ(result.status, row.status) << row.arguments;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    }
}

TEST_F(Registration, ObjectsReportTheirTypeInformation) {
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(WideToUtf8(row.progId));
        ComPtr<IDispatch> object = Create(row.progId);
        ASSERT_TRUE(object);
        UINT count = 0;
        EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(object->GetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        // The type information describes the dispatch interface, so its GUID is the interface's
        // and not the class's.
        EXPECT_EQ(attr->guid, *row.iid);
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        // The attributes belong to the type information and must be given back to it; attr is not
        // valid afterwards.
        info->ReleaseTypeAttr(attr);
        ComPtr<ITypeInfo> none;
        // With a count of 1, index 0 is the only valid one.
        EXPECT_EQ(object->GetTypeInfo(1, 0, none.ReleaseAndGetAddressOf()), DISP_E_BADINDEX);
    }
}

}  // namespace
}  // namespace qlpos::test

namespace qlpos::test {
namespace {

TEST_F(Registration, TypeInformationOutlivesTheUnloadedLibrary) {
    // Declared outside the block so that it outlives the drawer object, whose last reference goes
    // at the closing brace.
    ComPtr<ITypeInfo> info;
    {
        ComPtr<IDispatch> drawer = Create(u"QLPOSPrinter.CashDrawerSO");
        ASSERT_EQ(drawer->GetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()), S_OK);
    }
    // Unloads libraries whose DllCanUnloadNow answers S_OK. The calls on info below must then work
    // without the library's code or data.
    CoFreeUnusedLibraries();
    BSTR names[3] = {};
    UINT count = 0;
    // GetNames puts the member's own name first and its parameters after it in order, so names[2]
    // is the second parameter.
    ASSERT_EQ(info->GetNames(17, names, 3, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(BstrView(names[0]), u"CompareFirmwareVersion");
    EXPECT_EQ(BstrView(names[2]), u"pResult");
    // The caller owns the returned strings. Entries left null are harmless, as SysFreeString
    // ignores null.
    for (BSTR name : names) SysFreeString(name);
}

}  // namespace
}  // namespace qlpos::test
