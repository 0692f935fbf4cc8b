/*
 * Builds type infos and type libraries from static method tables and checks what they report:
 * attributes, function descriptions, names, ids and the links between them. Most tests start from
 * PrinterInterface, which makes a new object on each call, so the reference counts they expect are
 * absolute numbers. Descriptions and strings obtained from a type info are handed back or freed by
 * the test once checked. The failing calls matter as much as the successful ones, since several
 * tests pin down what an output holds after an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/comptr.h"
#include "platform/automation/typeinfo.h"

// Named, not anonymous: the constants below share names with other files of this program.
namespace typeinfo_test {

constexpr IID kIidPrinter = {
    0x1F0E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
constexpr CLSID kClsidPrinter = {
    0x1F0E2D3D, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
constexpr GUID kLibid = {
    0x1F0E2D3E, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// The order matters: a parameter's id is its position here, so Station is 0, Data 1, Result 2 and
// Text 3. The two VT_BYREF entries are the ones reported as in/out pointers.
const PARAMDATA kPrintParams[] = {
    {u"Station", VT_I4},
    {u"Data", VT_BSTR},
    {u"Result", VT_I4 | VT_BYREF},
    {u"Text", VT_BSTR | VT_BYREF},
};
const PARAMDATA kEnabledParams[] = {{u"Value", VT_BOOL}};
// The member ids 7, 8 and 9 differ on purpose from the table positions 0, 1 and 2. GetFuncDesc
// takes a position while GetNames and GetDocumentation take an id, so mixing up the two makes a
// test fail.
const METHODDATA kMethods[] = {
    {u"PrintNormal", kPrintParams, 7, 7, CC_STDCALL, 4, DISPATCH_METHOD, VT_I4},
    {u"DeviceName", nullptr, 8, 8, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_BSTR},
    {u"DeviceEnabled", kEnabledParams, 9, 9, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
};
// The count must match kMethods; tests rely on it when they treat position 3 as one past the end.
const INTERFACEDATA kInterface = {kMethods, 3};

ComPtr<ITypeInfo> PrinterInterface() {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(CreateDispatchTypeInfo(u"IPrinter", kIidPrinter, &kInterface, 0x409,
                                     info.ReleaseAndGetAddressOf()),
              S_OK);
    // The returned pointer carries the sole reference, which is why later checks can expect
    // exactly 1, 2 or 3.
    return info;
}

// References held on an object, read without changing them.
ULONG RefsOf(IUnknown* object) {
    // Release returns the count left after it, so the pair reports the count from before the
    // AddRef: 1 goes to 2 and back, and 1 is returned. The object must be alive, or the AddRef
    // itself is invalid.
    object->AddRef();
    return object->Release();
}

TEST(DispatchTypeInfo, DescribesTheInterface) {
    ComPtr<ITypeInfo> info = PrinterInterface();
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kIidPrinter);
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->cFuncs, 3);
    EXPECT_EQ(attr->cVars, 0);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
    // The attribute block is lent by the type info and must go back to the same object, after the
    // last read of attr.
    info->ReleaseTypeAttr(attr);

    CBstr name;
    // MEMBERID_NIL asks about the interface itself, whereas 8 below asks about one member. The
    // null arguments are outputs the test does not want.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.ReleaseAndGetAddressOf(), nullptr, nullptr,
                                     nullptr),
              S_OK);
    EXPECT_EQ(name.View(), u"IPrinter");
    // ReleaseAndGetAddressOf frees the name from the previous call first, so one CBstr can serve
    // several calls without a leak.
    ASSERT_EQ(info->GetDocumentation(8, name.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(name.View(), u"DeviceName");
    EXPECT_EQ(info->GetDocumentation(99, name.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);
}

TEST(DispatchTypeInfo, DescribesAMethodWithInAndInOutParameters) {
    ComPtr<ITypeInfo> info = PrinterInterface();
    FUNCDESC* desc = nullptr;
    // Position 0 in the table, which is the member with id 7.
    ASSERT_EQ(info->GetFuncDesc(0, &desc), S_OK);
    EXPECT_EQ(desc->memid, 7);
    EXPECT_EQ(desc->funckind, FUNC_DISPATCH);
    EXPECT_EQ(desc->invkind, INVOKE_FUNC);
    EXPECT_EQ(desc->callconv, CC_STDCALL);
    EXPECT_EQ(desc->elemdescFunc.tdesc.vt, VT_I4);
    // ASSERT rather than EXPECT, because the loop below indexes four parameter entries and would
    // read past a shorter array.
    ASSERT_EQ(desc->cParams, 4);
    struct Expected {
        VARTYPE vt;
        VARTYPE pointee;  // for VT_PTR
        USHORT flags;
    };
    // A by-reference parameter turns into VT_PTR plus the type it points to: VT_I4 | VT_BYREF in
    // the table is expected as VT_PTR to VT_I4, with both the in and out flags. Plain parameters
    // keep their type and are in only.
    const Expected expected[] = {
        {VT_I4, 0, PARAMFLAG_FIN},
        {VT_BSTR, 0, PARAMFLAG_FIN},
        {VT_PTR, VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOUT},
        {VT_PTR, VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOUT},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        const ELEMDESC& param = desc->lprgelemdescParam[i];
        EXPECT_EQ(param.tdesc.vt, expected[i].vt);
        // lptdesc shares a union with other members and has meaning here just for VT_PTR, so it is
        // not read for the plain types.
        if (expected[i].vt == VT_PTR) {
            ASSERT_NE(param.tdesc.lptdesc, nullptr);
            EXPECT_EQ(param.tdesc.lptdesc->vt, expected[i].pointee);
        }
        EXPECT_EQ(param.paramdesc.wParamFlags, expected[i].flags);
    }
    info->ReleaseFuncDesc(desc);
}

TEST(DispatchTypeInfo, DescribesProperties) {
    ComPtr<ITypeInfo> info = PrinterInterface();
    FUNCDESC* get = nullptr;
    ASSERT_EQ(info->GetFuncDesc(1, &get), S_OK);
    EXPECT_EQ(get->invkind, INVOKE_PROPERTYGET);
    EXPECT_EQ(get->cParams, 0);
    EXPECT_EQ(get->elemdescFunc.tdesc.vt, VT_BSTR);
    info->ReleaseFuncDesc(get);

    FUNCDESC* put = nullptr;
    ASSERT_EQ(info->GetFuncDesc(2, &put), S_OK);
    EXPECT_EQ(put->invkind, INVOKE_PROPERTYPUT);
    // The table gives the setter VT_EMPTY as its return type, which the description must report as
    // VT_VOID.
    EXPECT_EQ(put->elemdescFunc.tdesc.vt, VT_VOID);
    ASSERT_EQ(put->cParams, 1);
    EXPECT_EQ(put->lprgelemdescParam[0].tdesc.vt, VT_BOOL);
    info->ReleaseFuncDesc(put);

    FUNCDESC* none = nullptr;
    // Valid positions are 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(info->GetFuncDesc(3, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none, nullptr);
}

TEST(DispatchTypeInfo, NamesAMemberThenItsParameters) {
    ComPtr<ITypeInfo> info = PrinterInterface();
    // Six slots for five names: the method and its four parameters. The spare slot shows that the
    // count comes from the method and not from the array size.
    BSTR names[6] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(7, names, 6, &count), S_OK);
    ASSERT_EQ(count, 5u);
    const char16_t* expected[] = {u"PrintNormal", u"Station", u"Data", u"Result", u"Text"};
    for (UINT i = 0; i < count; ++i) {
        EXPECT_EQ(BstrView(names[i]), expected[i]);
        SysFreeString(names[i]);
    }
    // An array that is too short is no error. It gets as many names as fit, here the method and
    // its first parameter, and just those two need freeing.
    ASSERT_EQ(info->GetNames(7, names, 2, &count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(BstrView(names[1]), u"Station");
    SysFreeString(names[0]);
    SysFreeString(names[1]);
    EXPECT_EQ(info->GetNames(42, names, 6, &count), TYPE_E_ELEMENTNOTFOUND);
    // A zero count after a failure matters to callers that free names[0] up to count, since the
    // array may still hold old pointers.
    EXPECT_EQ(count, 0u);
}

TEST(DispatchTypeInfo, FindsIdsOfNamesCaseInsensitively) {
    ComPtr<ITypeInfo> info = PrinterInterface();
    // The first name is a member; the names after it are parameters of that member.
    struct Case {
        std::vector<const char16_t*> names;
        HRESULT result;
        std::vector<DISPID> ids;
    };
    // Parameter ids follow the declaration and not the order of the request, so DATA, text,
    // Station gives 1, 3, 0. One unknown parameter fails the call but the others are still filled
    // in: Bogus gets DISPID_UNKNOWN while Result gets 2. With an unknown member there is nothing
    // to look parameters up in, so Data is unknown as well. A mere prefix such as Print does not
    // match.
    const Case cases[] = {
        {{u"PrintNormal"}, S_OK, {7}},
        {{u"printnormal"}, S_OK, {7}},
        {{u"DEVICEENABLED"}, S_OK, {9}},
        {{u"printNormal", u"DATA", u"text", u"Station"}, S_OK, {7, 1, 3, 0}},
        {{u"PrintNormal", u"Bogus", u"Result"}, DISP_E_UNKNOWNNAME, {7, DISPID_UNKNOWN, 2}},
        {{u"Print"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u"Nope", u"Data"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
        {{u""}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.names[0]));
        std::vector<LPOLESTR> names;
        for (const char16_t* name : c.names)
            names.push_back(const_cast<LPOLESTR>(name));
        // 12345 appears in no expected list, so an id the call forgot to write shows up as a
        // mismatch.
        std::vector<DISPID> ids(names.size(), 12345);
        EXPECT_EQ(DispGetIDsOfNames(info.Get(), names.data(), static_cast<UINT>(names.size()),
                                    ids.data()),
                  c.result);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(DispatchTypeInfo, FoldsCaseBeyondAscii) {
    // The sharp s folds to two letters, so the five-character name has to match the six-character
    // GRÖSSE. Comparing lengths first, or folding one character to one character, would miss it.
    const METHODDATA methods[] = {
        {u"Größe", nullptr, 1, 7, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_I4}};
    const INTERFACEDATA data = {methods, 1};
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(CreateDispTypeInfo(&data, 0, info.ReleaseAndGetAddressOf()), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"GRÖSSE")};
    DISPID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 1);
}

TEST(DispatchTypeInfo, AnonymousWhenMadeByCreateDispTypeInfo) {
    ComPtr<ITypeInfo> info;
    // This call takes neither a name nor an IID, so the type info reports GUID_NULL and an empty
    // name. The methods are described as usual.
    ASSERT_EQ(CreateDispTypeInfo(&kInterface, 0, info.ReleaseAndGetAddressOf()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, GUID_NULL);
    EXPECT_EQ(attr->cFuncs, 3);
    info->ReleaseTypeAttr(attr);
    CBstr name;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.ReleaseAndGetAddressOf(), nullptr, nullptr,
                                     nullptr),
              S_OK);
    EXPECT_EQ(name.View(), u"");
}

TEST(DispatchTypeInfo, RefusesMalformedTables) {
    const PARAMDATA params[] = {{u"x", VT_I4}};
    const METHODDATA unnamed[] = {{nullptr, params, 1, 0, CC_STDCALL, 1, DISPATCH_METHOD, VT_I4}};
    const METHODDATA noParams[] = {{u"F", nullptr, 1, 0, CC_STDCALL, 1, DISPATCH_METHOD, VT_I4}};
    // Three ways a table can contradict itself: a method without a name, a parameter count of 1
    // with no parameter table, and a method count of 2 with no method table.
    const INTERFACEDATA tables[] = {{unnamed, 1}, {noParams, 1}, {nullptr, 2}};
    for (const INTERFACEDATA& table : tables) {
        // A non-null dummy that is never dereferenced. It proves that the failing call sets the
        // output to null instead of leaving it alone.
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
        EXPECT_EQ(CreateDispatchTypeInfo(u"I", kIidPrinter, &table, 0, &info), E_INVALIDARG);
        EXPECT_EQ(info, nullptr);
    }
    ITypeInfo* info = nullptr;
    EXPECT_EQ(CreateDispTypeInfo(nullptr, 0, &info), E_INVALIDARG);
    EXPECT_EQ(DispGetIDsOfNames(nullptr, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST(CoClassTypeInfo, PointsAtItsDefaultInterface) {
    ComPtr<ITypeInfo> iface = PrinterInterface();
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(CreateCoClassTypeInfo(u"Printer", kClsidPrinter, iface.Get(),
                                    coclass.ReleaseAndGetAddressOf()),
              S_OK);
    EXPECT_EQ(RefsOf(iface.Get()), 2u);  // ours and the coclass's

    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kClsidPrinter);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->cImplTypes, 1);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
    coclass->ReleaseTypeAttr(attr);

    HREFTYPE ref = 99;
    // The reference is a token issued by this coclass, so it is passed back to the same object in
    // GetRefTypeInfo below. The 99 is just a starting value.
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    ComPtr<ITypeInfo> resolved;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, resolved.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(resolved.Get(), iface.Get());
    // The third reference belongs to resolved, so GetRefTypeInfo hands out a counted pointer to
    // the same object and not a copy.
    EXPECT_EQ(RefsOf(iface.Get()), 3u);
    EXPECT_EQ(coclass->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);

    // Both have to let go before the count can return to 1; a coclass that kept its reference
    // would leave it at 2.
    resolved.Reset();
    coclass.Reset();
    EXPECT_EQ(RefsOf(iface.Get()), 1u);
}

TEST(TypeLib, HoldsItsTypeInfos) {
    ComPtr<ITypeInfo> iface = PrinterInterface();
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(CreateCoClassTypeInfo(u"Printer", kClsidPrinter, iface.Get(),
                                    coclass.ReleaseAndGetAddressOf()),
              S_OK);
    // The position in this array becomes the index in the library: 0 is the interface and 1 the
    // coclass.
    ITypeInfo* const infos[] = {iface.Get(), coclass.Get()};
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(
        CreateTypeLib(u"PrinterLib", kLibid, 1, 2, 0x409, infos, 2, lib.ReleaseAndGetAddressOf()),
        S_OK);

    ASSERT_EQ(lib->GetTypeInfoCount(), 2u);
    TYPEKIND kind;
    ASSERT_EQ(lib->GetTypeInfoType(1, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_COCLASS);
    EXPECT_EQ(lib->GetTypeInfoType(2, &kind), TYPE_E_ELEMENTNOTFOUND);
    ComPtr<ITypeInfo> found;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kIidPrinter, found.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), iface.Get());
    // kLibid identifies the library and not a type inside it, so the lookup must fail.
    EXPECT_EQ(lib->GetTypeInfoOfGuid(kLibid, found.ReleaseAndGetAddressOf()),
              TYPE_E_ELEMENTNOTFOUND);
    ASSERT_EQ(lib->GetTypeInfo(1, found.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), coclass.Get());

    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kLibid);
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 2);
    lib->ReleaseTLibAttr(attr);

    CBstr name;
    // Here -1 stands for the library itself, and 1 below is the index of a type info, not a member
    // id.
    ASSERT_EQ(lib->GetDocumentation(-1, name.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(name.View(), u"PrinterLib");
    ASSERT_EQ(lib->GetDocumentation(1, name.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(name.View(), u"Printer");
}

TEST(TypeLib, FindsTypeAndMemberNames) {
    ComPtr<ITypeInfo> iface = PrinterInterface();
    ITypeInfo* const infos[] = {iface.Get()};
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(CreateTypeLib(u"PrinterLib", kLibid, 1, 0, 0, infos, 1, lib.ReleaseAndGetAddressOf()),
              S_OK);
    struct Case {
        const char16_t* name;
        BOOL known;
        MEMBERID id;
    };
    // Lookup ignores case. A type name is reported with MEMBERID_NIL and a member with its own id;
    // for unknown names the id column is not read.
    const Case cases[] = {
        {u"iprinter", TRUE, MEMBERID_NIL},
        {u"DeviceName", TRUE, 8},
        {u"devicename", TRUE, 8},
        {u"Station", FALSE, 0},  // parameters are not members
        {u"Nothing", FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        // Both calls take a non-const string, so they get a writable copy instead of the literal.
        WString buffer(c.name);
        // Starting from the opposite of the expected answer catches a call that returns S_OK
        // without writing it.
        BOOL known = !c.known;
        ASSERT_EQ(lib->IsName(buffer.data(), 0, &known), S_OK);
        EXPECT_EQ(known, c.known);
        ITypeInfo* found[2] = {};
        MEMBERID ids[2] = {};
        // The count goes in as the capacity of both arrays and comes back as the number of
        // matches.
        USHORT count = 2;
        ASSERT_EQ(lib->FindName(buffer.data(), 0, found, ids, &count), S_OK);
        ASSERT_EQ(count, c.known ? 1 : 0);
        if (c.known) {
            EXPECT_EQ(found[0], iface.Get());
            EXPECT_EQ(ids[0], c.id);
            // FindName returns a counted pointer; without this Release the interface would outlive
            // the test.
            found[0]->Release();
        }
    }
}

TEST(TypeLib, ReleasesItsTypeInfosWithItself) {
    ComPtr<ITypeInfo> iface = PrinterInterface();
    ITypeInfo* const infos[] = {iface.Get()};
    // A raw pointer rather than a ComPtr, so the test can see Release return 0 and know that the
    // library is gone.
    ITypeLib* lib = nullptr;
    ASSERT_EQ(CreateTypeLib(u"PrinterLib", kLibid, 1, 0, 0, infos, 1, &lib), S_OK);
    EXPECT_EQ(RefsOf(iface.Get()), 2u);
    EXPECT_EQ(lib->Release(), 0u);
    EXPECT_EQ(RefsOf(iface.Get()), 1u);

    ITypeInfo* const withNull[] = {iface.Get(), nullptr};
    // The valid first entry must not stay referenced when the null second one is refused, hence
    // the count of 1 below. lib still holds the address of the destroyed library, so finding null
    // there shows that the failing call wrote it.
    EXPECT_EQ(CreateTypeLib(u"PrinterLib", kLibid, 1, 0, 0, withNull, 2, &lib), E_INVALIDARG);
    EXPECT_EQ(lib, nullptr);
    EXPECT_EQ(RefsOf(iface.Get()), 1u);
}

TEST(TypeInfo, AnswersOnlyItsOwnInterfaces) {
    ComPtr<ITypeInfo> info = PrinterInterface();
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(info.As(IID_IUnknown, &unknown), S_OK);
    // Under COM's identity rule, asking for IUnknown has to give the same pointer each time.
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(info.Get()));
    ComPtr<IDispatch> dispatch;
    // It describes a dispatch interface but is not one itself.
    EXPECT_EQ(info.As(IID_IDispatch, &dispatch), E_NOINTERFACE);
    EXPECT_FALSE(dispatch);
}

}  // namespace typeinfo_test
