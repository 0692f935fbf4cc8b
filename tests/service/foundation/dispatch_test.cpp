// The dispatch interfaces as a caller meets them through the loaded library: names and
// DISPIDs, argument checking, by-reference parameters, the common properties, the stubs and
// the ResultCode rule.
#include "platform/opos/opos.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/server_fixture.h"

namespace qlpos::test {
namespace {

const OLECHAR* const kProgIds[] = {u"QLPOSPrinter.ServiceObject", u"QLPOSPrinter.CashDrawerSO",
                                   u"QLPOSPrinter.MsrSO"};

class Dispatch : public RegisteredServer {
  protected:
    // Returns the DISPID or the failing HRESULT in one value, so a table row can expect
    // DISP_E_UNKNOWNNAME in the place of an id. If a lookup returned S_OK without writing the id,
    // 12345 would come back and match no row.
    DISPID IdOf(IDispatch* object, const OLECHAR* name) {
        DISPID id = 12345;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        const HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
        return hr == S_OK ? id : hr;
    }
    // The arguments come in rgvarg order, last parameter first: {text, Long(3)} passes 3 as the
    // first parameter and text as the second. There is room for one named id, so named must be 0
    // or 1.
    HRESULT InvokeRaw(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> reversed,
                      UINT* argErr = nullptr, UINT named = 0) {
        DISPID namedIds[] = {0};
        DISPPARAMS params{reversed.data(), named ? namedIds : nullptr,
                          static_cast<UINT>(reversed.size()), named};
        CVariant result;
        UINT ignored = 0;
        return object->Invoke(id, GUID_NULL, 0, flags, &params, &result, nullptr,
                              argErr ? argErr : &ignored);
    }
    LONG Number(IDispatch* object, LONG index) {
        return CallLong(object, u"GetPropertyNumber", {Long(index)});
    }
    // A refused value does not show here, because Invoke returns S_OK either way. Tests read
    // PIDX_ResultCode or the property itself afterwards to learn whether the value was taken.
    void SetNumber(IDispatch* object, LONG index, LONG value) {
        CVariant result;
        EXPECT_EQ(CallByName(object, u"SetPropertyNumber", {Long(index), Long(value)}, &result),
                  S_OK);
        EXPECT_EQ(result.vt, VT_EMPTY) << "SetPropertyNumber returns nothing";
    }
    WString String(IDispatch* object, LONG index) {
        CVariant result;
        EXPECT_EQ(CallByName(object, u"GetPropertyString", {Long(index)}, &result), S_OK);
        // The variant type is checked first because bstrVal is meaningful only for VT_BSTR;
        // another type gives a marker text that no test expects.
        return result.vt == VT_BSTR ? WString(BstrView(result.bstrVal)) : u"<not a string>";
    }
    // Opens the object on a device entry of its class; the entry reaches the virtual printer
    // through the printer entry Dev1, so that claims succeed.
    void Open(IDispatch* object, const OLECHAR* deviceClass, const OLECHAR* progId) {
        AddDevice(deviceClass, u"Dev1", progId);
        ConnectToVirtualPrinter(deviceClass);
        CVariant cls = CVariant::String(deviceClass);
        CVariant name = CVariant::String(u"Dev1");
        CVariant sink = CVariant::Dispatch(nullptr);
        ASSERT_EQ(CallLong(object, u"OpenService", {cls, name, sink}), OPOS_SUCCESS);
    }
    void ConnectToVirtualPrinter(const OLECHAR* deviceClass) {
        // Port 0 means the virtual printer is not listening yet. A test that opens several objects
        // starts it once and shares it between them.
        if (m_printer.TcpPort() == 0) {
            ASSERT_TRUE(m_printer.StartTcp()) << m_printer.LastError();
        }
        const WString root = u"Software\\OLEforRetail\\ServiceOPOS\\";
        CRegKey printer;
        ASSERT_EQ(printer.Create(HKEY_LOCAL_MACHINE, (root + u"POSPrinter\\Dev1").c_str()),
                  ERROR_SUCCESS);
        printer.SetDWORDValue(u"Interface", 2);
        printer.SetStringValue(u"IPAddr", u"127.0.0.1");
        printer.SetDWORDValue(u"IPPort", m_printer.TcpPort());
        // For the class POSPrinter this is the same key as above, so that one entry holds the
        // address values and also a ConnPrinter naming itself. For the other classes it is a
        // separate entry that points to the printer's.
        CRegKey own;
        ASSERT_EQ(own.Create(HKEY_LOCAL_MACHINE, (root + deviceClass + u"\\Dev1").c_str()),
                  ERROR_SUCCESS);
        own.SetStringValue(u"ConnPrinter", u"Dev1");
    }

    qlpos::sim::CVirtualPrinter m_printer;
};

// Ids belong to one object's interface and cannot be carried over to another: CloseService is 10
// on the printer but 9 on the drawer. The last two rows ask an object for a method that only
// another one has.
TEST_F(Dispatch, NamesResolveCaseInsensitivelyToTheirDispids) {
    struct Row {
        const OLECHAR* progId;
        const OLECHAR* name;
        DISPID id;
    };
    const Row rows[] = {
        {u"QLPOSPrinter.ServiceObject", u"COFreezeEvents", 1},
        {u"QLPOSPrinter.ServiceObject", u"closeservice", 10},
        {u"QLPOSPrinter.ServiceObject", u"PrintNormal", 21},
        {u"QLPOSPrinter.ServiceObject", u"DRAWRULEDLINE", 38},
        {u"QLPOSPrinter.CashDrawerSO", u"CloseService", 9},
        {u"QLPOSPrinter.CashDrawerSO", u"OpenDrawer", 12},
        {u"QLPOSPrinter.CashDrawerSO", u"UpdateFirmware", 18},
        {u"QLPOSPrinter.MsrSO", u"ClearInput", 9},
        {u"QLPOSPrinter.MsrSO", u"RetrieveCardProperty", 22},
        {u"QLPOSPrinter.MsrSO", u"UpdateKey", 24},
        {u"QLPOSPrinter.CashDrawerSO", u"PrintNormal", DISP_E_UNKNOWNNAME},
        {u"QLPOSPrinter.MsrSO", u"OpenDrawer", DISP_E_UNKNOWNNAME},
    };
    for (const Row& row : rows) {
        ComPtr<IDispatch> object = Create(row.progId);
        EXPECT_EQ(IdOf(object.Get(), row.name), row.id) << WideToUtf8(row.name);
    }
}

// The first name is the member and the rest are its parameters, whose ids are positions counted
// from 0. One unknown name makes the whole call fail, yet the ids that were found are still filled
// in, so the array is checked even after the error.
TEST_F(Dispatch, ParameterNamesFollowTheMemberName) {
    ComPtr<IDispatch> printer = Create(u"QLPOSPrinter.ServiceObject");
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"PrintBarCode"), const_cast<LPOLESTR>(u"symbology"),
                        const_cast<LPOLESTR>(u"Nonsense")};
    DISPID ids[3] = {};
    EXPECT_EQ(printer->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 18);
    EXPECT_EQ(ids[1], 2) << "Symbology is the third parameter";
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
}

TEST_F(Dispatch, InvokeChecksTheCallBeforeRunningIt) {
    ComPtr<IDispatch> drawer = Create(u"QLPOSPrinter.CashDrawerSO");
    IDispatch* d = drawer.Get();
    // The rows below hold plain VARIANT copies of these two, while the strings stay owned here, so
    // both must outlive the loop.
    CVariant text = CVariant::String(u"abc");
    CVariant number = CVariant::String(u"1000");
    VARIANT shortValue;
    shortValue.vt = VT_I2;
    shortValue.iVal = 5;
    struct Row {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> reversed;
        UINT named;
        HRESULT expected;
    };
    // S_OK in a row says only that the arguments were accepted and the method ran. What the method
    // itself answered goes into a result that InvokeRaw drops.
    const Row rows[] = {
        {"unknown DISPID", 99, DISPATCH_METHOD, {}, 0, DISP_E_MEMBERNOTFOUND},
        {"property get of a method", 12, DISPATCH_PROPERTYGET, {}, 0, DISP_E_MEMBERNOTFOUND},
        {"too few arguments", 8, DISPATCH_METHOD, {}, 0, DISP_E_BADPARAMCOUNT},
        {"too many arguments", 12, DISPATCH_METHOD, {Long(1)}, 0, DISP_E_BADPARAMCOUNT},
        {"named arguments", 8, DISPATCH_METHOD, {Long(1)}, 1, DISP_E_NONAMEDARGS},
        {"text for a long", 8, DISPATCH_METHOD, {text}, 0, DISP_E_TYPEMISMATCH},
        {"numeric text for a long is coerced", 8, DISPATCH_METHOD, {number}, 0, S_OK},
        {"a short for a long is coerced", 7, DISPATCH_METHOD, {shortValue}, 0, S_OK},
        {"method with property-get flag too",
         12,
         DISPATCH_METHOD | DISPATCH_PROPERTYGET,
         {},
         0,
         S_OK},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(InvokeRaw(d, row.id, row.flags, row.reversed, nullptr, row.named), row.expected)
            << row.what;
    }
    CVariant ok = CVariant::String(u"x");
    // Starts at a position no argument has, so a call that fails without reporting the bad
    // argument is noticed.
    UINT argErr = 99;
    // SetPropertyNumber(PropIndex, Number) with text as Number: rgvarg index 0 is the last.
    EXPECT_EQ(InvokeRaw(d, 3, DISPATCH_METHOD, {text, Long(3)}, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // Now the text stands for PropIndex, the first parameter, which is at rgvarg index 1.
    EXPECT_EQ(InvokeRaw(d, 3, DISPATCH_METHOD, {Long(3), ok}, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
}

// Two things have to hold for each reference: the value behind it is the same, and for the string
// the pointer is too. A stub that freed the string and allocated an equal one would fail the
// pointer check.
TEST_F(Dispatch, DirectIOIsAStubThatLeavesItsReferencesAlone) {
    for (const OLECHAR* progId : kProgIds) {
        SCOPED_TRACE(WideToUtf8(progId));
        ComPtr<IDispatch> object = Create(progId);
        LONG data = 7;
        CBstr text(u"keep");
        BSTR before = text.Get();
        CVariant command = CVariant::Long(5);
        CVariant dataRef = CVariant::RefLong(&data);
        // A second pointer to the string that text owns. The reference is to this variable, so a
        // replaced string would show here and not in text.
        BSTR raw = text.Get();
        CVariant textRef = CVariant::RefString(&raw);
        EXPECT_EQ(CallLong(object.Get(), u"DirectIO", {command, dataRef, textRef}), OPOS_E_ILLEGAL);
        EXPECT_EQ(data, 7);
        EXPECT_EQ(raw, before);
        EXPECT_EQ(Number(object.Get(), PIDX_ResultCode), OPOS_E_ILLEGAL);
        // Script hosts pass variables as by-reference VARIANTs: accepted the same way.
        CVariant inner = CVariant::Long(9);
        VARIANT variantRef;
        variantRef.vt = VT_VARIANT | VT_BYREF;
        // Points at inner itself, so a write through the nested reference would change the 9
        // checked below.
        variantRef.pvarVal = &inner;
        EXPECT_EQ(CallLong(object.Get(), u"DirectIO", {command, variantRef, textRef}),
                  OPOS_E_ILLEGAL);
        EXPECT_EQ(inner.lVal, 9);
        // A by-value long where a reference is needed is refused.
        EXPECT_EQ(CallByName(object.Get(), u"DirectIO", {command, command, textRef}, nullptr),
                  DISP_E_TYPEMISMATCH);
    }
}

TEST_F(Dispatch, StatisticsAndFirmwareMethodsAreRefusedForLackOfCapability) {
    for (const OLECHAR* progId : kProgIds) {
        SCOPED_TRACE(WideToUtf8(progId));
        ComPtr<IDispatch> object = Create(progId);
        IDispatch* o = object.Get();
        CBstr buffer(u"<stats/>");
        BSTR raw = buffer.Get();
        CVariant ref = CVariant::RefString(&raw);
        CVariant text = CVariant::String(u"file.bin");
        // An arbitrary start value that shows whether CompareFirmwareVersion writes its result
        // parameter although it refuses the call.
        LONG compare = 3;
        CVariant compareRef = CVariant::RefLong(&compare);
        for (LONG cap : {PIDX_CapStatisticsReporting, PIDX_CapUpdateStatistics,
                         PIDX_CapCompareFirmwareVersion, PIDX_CapUpdateFirmware}) {
            EXPECT_EQ(Number(o, cap), 0);
        }
        EXPECT_EQ(CallLong(o, u"RetrieveStatistics", {ref}), OPOS_E_ILLEGAL);
        EXPECT_EQ(raw, buffer.Get()) << "the buffer is left unchanged";
        EXPECT_EQ(Number(o, PIDX_ResultCode), OPOS_E_ILLEGAL);
        EXPECT_EQ(CallLong(o, u"ResetStatistics", {text}), OPOS_E_ILLEGAL);
        EXPECT_EQ(CallLong(o, u"UpdateStatistics", {text}), OPOS_E_ILLEGAL);
        EXPECT_EQ(CallLong(o, u"CompareFirmwareVersion", {text, compareRef}), OPOS_E_ILLEGAL);
        EXPECT_EQ(compare, 3);
        EXPECT_EQ(CallLong(o, u"UpdateFirmware", {text}), OPOS_E_ILLEGAL);
    }
}

// A VARIANT_BOOL is a 16-bit number and can hold more than 0 and -1, so a caller may pass 2 or -2.
// Those count as false here, unlike in a plain test for nonzero.
TEST_F(Dispatch, FreezeEventsCountsOnlyOneAndMinusOneAsTrueAndLeavesResultCode) {
    for (const OLECHAR* progId : kProgIds) {
        SCOPED_TRACE(WideToUtf8(progId));
        ComPtr<IDispatch> object = Create(progId);
        IDispatch* o = object.Get();
        LONG data = 0;
        BSTR text = nullptr;
        // DirectIO leaves OPOS_E_ILLEGAL as the result code. Without it the code might already be
        // OPOS_SUCCESS, and COFreezeEvents overwriting it with its own success would go unnoticed.
        CallLong(o, u"DirectIO", {Long(0), CVariant::RefLong(&data), CVariant::RefString(&text)});
        const LONG resultCode = Number(o, PIDX_ResultCode);
        struct Row {
            SHORT freeze;
            LONG frozen;
        };
        // The order matters: 2 comes right after 1, so the object has to go from frozen to not
        // frozen, and a call that ignored the value 2 would fail the row.
        for (const Row row : {Row{1, 1}, Row{2, 0}, Row{-1, 1}, Row{0, 0}, Row{-2, 0}}) {
            VARIANT freeze;
            freeze.vt = VT_BOOL;
            freeze.boolVal = row.freeze;
            EXPECT_EQ(CallLong(o, u"COFreezeEvents", {freeze}), OPOS_SUCCESS);
            EXPECT_EQ(Number(o, PIDX_FreezeEvents), row.frozen) << row.freeze;
        }
        EXPECT_EQ(Number(o, PIDX_ResultCode), resultCode);
    }
}

TEST_F(Dispatch, CommonPropertiesBeforeAndAfterOpenService) {
    struct Row {
        const OLECHAR* progId;
        const OLECHAR* deviceClass;
        LONG version;
    };
    const Row rows[] = {
        {u"QLPOSPrinter.ServiceObject", u"POSPrinter", 1013011},
        {u"QLPOSPrinter.CashDrawerSO", u"CashDrawer", 1013001},
        {u"QLPOSPrinter.MsrSO", u"MSR", 1013002},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.progId));
        ComPtr<IDispatch> object = Create(row.progId);
        IDispatch* o = object.Get();
        EXPECT_EQ(Number(o, PIDX_State), OPOS_S_CLOSED);
        EXPECT_EQ(Number(o, PIDX_ServiceObjectVersion), row.version);
        EXPECT_FALSE(String(o, PIDX_ServiceObjectDescription).empty());
        // Reading an index without a property behind it is not an error of the call: a string read
        // gives this fixed text and a number read gives 0.
        EXPECT_EQ(String(o, 1999999), u"[Error]");
        EXPECT_EQ(Number(o, 424242), 0);

        CVariant cls = CVariant::String(row.deviceClass);
        CVariant missing = CVariant::String(u"NoSuchDevice");
        CVariant sink = CVariant::Dispatch(nullptr);
        // The failed open comes first on purpose. The same object is opened properly below, which
        // shows that a failure does not block a later attempt.
        EXPECT_EQ(CallLong(o, u"OpenService", {cls, missing, sink}), OPOS_E_NOEXIST);
        EXPECT_EQ(Number(o, PIDX_ResultCode), OPOS_E_NOEXIST);

        Open(o, row.deviceClass, row.progId);
        EXPECT_EQ(Number(o, PIDX_State), OPOS_S_IDLE);
        EXPECT_EQ(Number(o, PIDX_Claimed), 0);
        EXPECT_EQ(Number(o, PIDX_DeviceEnabled), 0);
        EXPECT_EQ(Number(o, PIDX_PowerState), OPOS_PS_UNKNOWN);
        EXPECT_EQ(Number(o, PIDX_PowerNotify), OPOS_PN_DISABLED);
        EXPECT_EQ(Number(o, PIDX_BinaryConversion), 0);
        EXPECT_EQ(CallLong(o, u"CloseService"), OPOS_SUCCESS);
        EXPECT_EQ(Number(o, PIDX_State), OPOS_S_CLOSED);
    }
    // The temporary object lives until the end of the whole expression, so the raw pointer from
    // Get() stays valid while String uses it.
    EXPECT_EQ(
        String(Create(u"QLPOSPrinter.ServiceObject").Get(), PIDX_ServiceObjectDescription).size(),
        76u);
}

// Climbs through the states in order, since each one changes the answer to the same request:
// BinaryConversion gives OPOS_E_NOTCLAIMED at first, OPOS_E_DISABLED once claimed, and is taken
// only when the device is also enabled.
TEST_F(Dispatch, AccessCheckGuardsDeviceOperations) {
    ComPtr<IDispatch> printer = Create(u"QLPOSPrinter.ServiceObject");
    IDispatch* p = printer.Get();
    Open(p, u"POSPrinter", u"QLPOSPrinter.ServiceObject");

    SetNumber(p, PIDX_BinaryConversion, 1);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_E_NOTCLAIMED);
    SetNumber(p, PIDX_DeviceEnabled, 1);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(Number(p, PIDX_DeviceEnabled), 0);

    // A refused timeout claims nothing and does no lasting harm: the claim with 0 that follows
    // succeeds.
    EXPECT_EQ(CallLong(p, u"ClaimDevice", {Long(-2)}), OPOS_E_ILLEGAL);
    EXPECT_EQ(CallLong(p, u"ClaimDevice", {Long(0)}), OPOS_SUCCESS);
    SetNumber(p, PIDX_BinaryConversion, 1);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_E_DISABLED);
    EXPECT_EQ(Number(p, PIDX_BinaryConversion), 0);

    SetNumber(p, PIDX_DeviceEnabled, 1);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_SUCCESS);
    SetNumber(p, PIDX_BinaryConversion, 2);
    EXPECT_EQ(Number(p, PIDX_BinaryConversion), 2);
    // Read as unsigned, -1 is 4294967295 and lies far above the accepted 2. The refusal leaves the
    // earlier value in place.
    SetNumber(p, PIDX_BinaryConversion, -1);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_E_ILLEGAL) << "compared as unsigned";
    EXPECT_EQ(Number(p, PIDX_BinaryConversion), 2);
    // This is already the current value, so it is the enabled state and not the value that gets it
    // refused. The same call succeeds at the end, after the release.
    SetNumber(p, PIDX_PowerNotify, OPOS_PN_DISABLED);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_E_ILLEGAL) << "not while enabled";

    // Releasing also disables the device, so no separate disable is needed before it.
    EXPECT_EQ(CallLong(p, u"ReleaseDevice"), OPOS_SUCCESS);
    EXPECT_EQ(Number(p, PIDX_Claimed), 0);
    EXPECT_EQ(Number(p, PIDX_DeviceEnabled), 0);
    SetNumber(p, PIDX_PowerNotify, OPOS_PN_ENABLED);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_E_ILLEGAL) << "no power reporting";
    SetNumber(p, PIDX_PowerNotify, OPOS_PN_DISABLED);
    EXPECT_EQ(Number(p, PIDX_ResultCode), OPOS_SUCCESS);
}

// UpdateKey ends in OPOS_E_ILLEGAL like the other stubs, but only once the device is claimed and
// enabled; before that the state decides the answer. AuthenticateDevice gives OPOS_E_ILLEGAL even
// on an unclaimed device.
TEST_F(Dispatch, MsrUpdateKeyRunsTheAccessCheckOtherStubsDoNot) {
    ComPtr<IDispatch> msr = Create(u"QLPOSPrinter.MsrSO");
    IDispatch* m = msr.Get();
    Open(m, u"MSR", u"QLPOSPrinter.MsrSO");
    CVariant text = CVariant::String(u"k");
    EXPECT_EQ(CallLong(m, u"UpdateKey", {text, text}), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(CallLong(m, u"AuthenticateDevice", {text}), OPOS_E_ILLEGAL);
    EXPECT_EQ(CallLong(m, u"ClaimDevice", {Long(0)}), OPOS_SUCCESS);
    EXPECT_EQ(CallLong(m, u"UpdateKey", {text, text}), OPOS_E_DISABLED);
    SetNumber(m, PIDX_DeviceEnabled, 1);
    EXPECT_EQ(CallLong(m, u"UpdateKey", {text, text}), OPOS_E_ILLEGAL);
    // Closing is accepted while the device is still claimed and enabled.
    EXPECT_EQ(CallLong(m, u"CloseService"), OPOS_SUCCESS);
}

}  // namespace
}  // namespace qlpos::test
