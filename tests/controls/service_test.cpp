// The control objects end to end with the real service library, loaded by ProgID from a
// temporary registry store: how names resolve at Open, and that typed calls, calls by name
// and properties reach the service objects and bring their answers back.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "platform/automation/com.h"
#include "tests/controls/service_registry.h"
#include "tests/controls/standard_properties.h"
#include "tests/support/fixtures.h"

namespace {

using namespace opos;
using qlpos::test::TempRegistry;

// Runs the three control objects against the service library, which COM finds through entries in a
// temporary registry store. The store is a fixture member, so it exists before SetUp registers the
// library and writes the demo devices into it. Open goes from a name to a device key, from there
// to a ProgID, a CLSID and a library file; two tests break this chain at several points and check
// the codes. The others compare typed calls, calls by name and property access on open devices.
// Within a test the order counts, because a later call can overwrite ResultCode.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(qlpos::test::RegisterServiceLibrary(), S_OK);
        qlpos::test::WriteDemoDevices();
    }

    TempRegistry m_registry;
};

TEST_F(ServiceTest, OpenResolvesDeviceKeysAndLogicalNames) {
    // Entries that lead nowhere, each in its own way.
    CRegKey printers;
    // Logical names are values of the class key itself: the value's name is the logical name, its
    // data the name of the device key. Dangling points to a key that is never created.
    printers.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter");
    printers.SetStringValue(u"Dangling", u"Gone");
    // Followed as a path, this would reach the demo drawer's key, which does exist. The case
    // expects OPOS_E_NOEXIST, so a logical name must not lead out of its own class.
    printers.SetStringValue(u"Upward", u"..\\CashDrawer\\QLStdCD");
    // This entry and the next do have a device key, so the name resolves and the failure comes one
    // step later, as OPOS_E_NOSERVICE instead of OPOS_E_NOEXIST.
    qlpos::test::WriteDeviceEntry(DeviceClass::POSPrinter, u"Unregistered",
                                  u"QLPOSPrinter.NoSuchObject");
    qlpos::test::WriteDeviceEntry(DeviceClass::POSPrinter, u"NoProgId", nullptr);
    // A class whose library file is not there.
    qlpos::test::TempDir folder;
    // ProgID, CLSID and server path are all registered, so every registry lookup succeeds and only
    // loading the file can fail. The path lies in a new temporary folder into which nothing is
    // written.
    const std::u16string clsid = u"{6A1F0C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";
    CRegKey progId;
    progId.Create(HKEY_CLASSES_ROOT, u"QLTest.MissingLibrary\\CLSID");
    progId.SetStringValue(u"", clsid);
    CRegKey server;
    server.Create(HKEY_CLASSES_ROOT, (u"CLSID\\" + clsid + u"\\InprocServer32").c_str());
    server.SetStringValue(u"", Utf8ToWide((folder.Path() / "libQLMissing.so").string()));
    qlpos::test::WriteDeviceEntry(DeviceClass::POSPrinter, u"MissingLibrary",
                                  u"QLTest.MissingLibrary");

    // The rows also fix how names match: "ql-80" opens the key "QL-80", an empty name must not be
    // taken for the class key itself, and a device is looked for only under the class of the
    // control object that opens it.
    const struct {
        DeviceClass cls;
        std::u16string name;
        Long expected;
    } cases[] = {
        {DeviceClass::POSPrinter, u"QL-80", OPOS_SUCCESS},
        {DeviceClass::POSPrinter, u"ql-80", OPOS_SUCCESS},
        {DeviceClass::POSPrinter, u"ReceiptPrinter", OPOS_SUCCESS},
        {DeviceClass::CashDrawer, u"QLStdCD", OPOS_SUCCESS},
        {DeviceClass::MSR, u"QL-80_MSR", OPOS_SUCCESS},
        {DeviceClass::POSPrinter, u"NoSuchDevice", OPOS_E_NOEXIST},
        {DeviceClass::POSPrinter, u"", OPOS_E_NOEXIST},
        {DeviceClass::POSPrinter, u"Dangling", OPOS_E_NOEXIST},
        {DeviceClass::POSPrinter, u"Upward", OPOS_E_NOEXIST},
        {DeviceClass::POSPrinter, u"..\\CashDrawer\\QLStdCD", OPOS_E_NOEXIST},
        {DeviceClass::CashDrawer, u"QL-80", OPOS_E_NOEXIST},  // a printer, not a drawer
        {DeviceClass::POSPrinter, u"Unregistered", OPOS_E_NOSERVICE},
        {DeviceClass::POSPrinter, u"NoProgId", OPOS_E_NOSERVICE},
        {DeviceClass::POSPrinter, u"MissingLibrary", OPOS_E_NOSERVICE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        // A new object for each row, so no state from an earlier Open reaches the next one.
        std::unique_ptr<CControlObject> control;
        if (c.cls == DeviceClass::POSPrinter)
            control = std::make_unique<POSPrinter>();
        else if (c.cls == DeviceClass::CashDrawer)
            control = std::make_unique<CashDrawer>();
        else
            control = std::make_unique<MSR>();
        EXPECT_EQ(control->Open(c.name), c.expected);
        // A failed Open must leave the object closed, whatever step it failed at.
        EXPECT_EQ(control->IsOpen(), c.expected == OPOS_SUCCESS);
        if (control->IsOpen()) {
            // Open alone leads to the idle state; no claim is needed for it.
            EXPECT_EQ(control->State(), OPOS_S_IDLE);
            EXPECT_EQ(control->Close(), OPOS_SUCCESS);
        }
    }
}

TEST_F(ServiceTest, OpenResultTellsWhyAnOpenFailed) {
    CRegKey printers;
    printers.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter");
    printers.SetStringValue(u"Dangling", u"Gone");
    qlpos::test::WriteDeviceEntry(DeviceClass::POSPrinter, u"Unregistered",
                                  u"QLPOSPrinter.NoSuchObject");
    qlpos::test::WriteDeviceEntry(DeviceClass::POSPrinter, u"NoProgId", nullptr);
    qlpos::test::TempDir folder;
    const std::u16string clsid = u"{6A1F0C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5C}";
    CRegKey progId;
    progId.Create(HKEY_CLASSES_ROOT, u"QLTest.AbsentLibrary\\CLSID");
    progId.SetStringValue(u"", clsid);
    CRegKey server;
    server.Create(HKEY_CLASSES_ROOT, (u"CLSID\\" + clsid + u"\\InprocServer32").c_str());
    server.SetStringValue(u"", Utf8ToWide((folder.Path() / "libQLAbsent.so").string()));
    qlpos::test::WriteDeviceEntry(DeviceClass::POSPrinter, u"AbsentLibrary",
                                  u"QLTest.AbsentLibrary");

    // OpenResult is finer than the return code. NoProgId and Unregistered stop before a CLSID is
    // known and give OPOS_OR_REGPROGID; AbsentLibrary has a CLSID but no object can be created,
    // which gives OPOS_OR_CREATE. In the row that is not UTF-8, 0xC3 begins a two-byte sequence
    // that the string ends without completing.
    const struct {
        std::string name;  // UTF-8
        Long rc;
        Long openResult;
    } cases[] = {
        {"ReceiptPrinter", OPOS_SUCCESS, OPOS_SUCCESS},
        {"NoSuchDevice", OPOS_E_NOEXIST, OPOS_OR_REGBADNAME},
        {"Dangling", OPOS_E_NOEXIST, OPOS_OR_REGBADNAME},
        {"QLStdCD", OPOS_E_NOEXIST, OPOS_OR_REGBADNAME},  // a drawer, not a printer
        {"QL-\xC3", OPOS_E_NOEXIST, OPOS_OR_REGBADNAME},  // not UTF-8
        {"NoProgId", OPOS_E_NOSERVICE, OPOS_OR_REGPROGID},
        {"Unregistered", OPOS_E_NOSERVICE, OPOS_OR_REGPROGID},
        {"AbsentLibrary", OPOS_E_NOSERVICE, OPOS_OR_CREATE},
        {"QL-80", OPOS_SUCCESS, OPOS_SUCCESS},
    };
    // One printer serves all rows, so each Open must replace the OpenResult of the one before. The
    // last row succeeds after a run of failures and must bring it back to OPOS_SUCCESS.
    POSPrinter printer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printer.Open(c.name), c.rc);
        EXPECT_EQ(printer.OpenResult(), c.openResult);
        // Asked after failed opens too, when there is no service object to ask, so the control
        // object has to answer this name itself.
        EXPECT_EQ(printer.GetProperty("OpenResult"), PropertyValue(c.openResult));
        if (!printer.IsOpen())
            continue;
        // A second Open is refused and changes OpenResult, but must not harm the open device: the
        // Close below still succeeds.
        EXPECT_EQ(printer.Open(c.name), OPOS_E_ILLEGAL);
        EXPECT_EQ(printer.OpenResult(), OPOS_OR_ALREADYOPEN);
        // Needed before the next row, whose Open would otherwise be refused as already open.
        EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
    }
}

TEST_F(ServiceTest, EveryStandardPropertyIsAnsweredByTheServiceObject) {
    POSPrinter printer;
    CashDrawer drawer;
    MSR msr;
    ASSERT_EQ(printer.Open("ReceiptPrinter"), OPOS_SUCCESS);
    ASSERT_EQ(drawer.Open("QLStdCD"), OPOS_SUCCESS);
    ASSERT_EQ(msr.Open("QL-80_MSR"), OPOS_SUCCESS);
    for (CControlObject* control :
         {static_cast<CControlObject*>(&printer), static_cast<CControlObject*>(&drawer),
          static_cast<CControlObject*>(&msr)}) {
        for (const qlpos::test::StandardProperty& property :
             qlpos::test::StandardProperties(control->Class())) {
            SCOPED_TRACE(std::string(DeviceClassNameUtf8(control->Class())) + "." + property.name);
            // The same question asked by index, through the service object's own method.
            const CallResult asked = control->Call(
                property.text ? u"GetPropertyString" : u"GetPropertyNumber", {property.index});
            // Ok means that the call was delivered. It is asserted first because asked.result is
            // the yardstick for the value read by name.
            ASSERT_EQ(asked.status, CallStatus::Ok);
            const std::optional<PropertyValue> value = control->GetProperty(property.name);
            // An empty optional would mean that the name was not resolved for this class.
            ASSERT_TRUE(value.has_value());
            // The property's kind picks the variant alternative; std::get throws if GetProperty
            // returned the other one.
            if (property.text)
                EXPECT_EQ(CallValue(std::get<std::u16string>(*value)), asked.result);
            else
                EXPECT_EQ(CallValue(std::get<Long>(*value)), asked.result);
        }
    }

    // Names the service objects do not support are still forwarded, and answered as they
    // answer an index they do not know.
    EXPECT_EQ(printer.JrnLineChars(), 0);
    EXPECT_EQ(printer.GetProperty("CapSlpPresent"), PropertyValue(0));
    // An unsupported text property answers "[Error]" where an unsupported number answers 0. The
    // UTF-8 getter below must give the same text.
    EXPECT_EQ(printer.SlpLineCharsList(), u"[Error]");
    EXPECT_EQ(printer.JrnLineCharsListUtf8(), "[Error]");
    EXPECT_EQ(printer.ServiceObjectVersion(), 1013011);
    EXPECT_EQ(drawer.DrawerOpened(), 0);
    EXPECT_EQ(msr.AccountNumberUtf8(), "");
    // A set the service object refuses answers with its ResultCode.
    for (CControlObject* control :
         {static_cast<CControlObject*>(&printer), static_cast<CControlObject*>(&drawer),
          static_cast<CControlObject*>(&msr)}) {
        SCOPED_TRACE(DeviceClassNameUtf8(control->Class()));
        // With an argument the accessor sets the property and returns the ResultCode that follows.
        // 7 is a value the service object refuses.
        EXPECT_EQ(control->PowerNotify(7), OPOS_E_ILLEGAL);
        EXPECT_EQ(control->ResultCode(), OPOS_E_ILLEGAL);
        // True although the value is refused: it says that the name was known and the set was
        // passed on. Whether the set took effect is told by ResultCode alone.
        EXPECT_TRUE(control->SetProperty("PowerNotify", PropertyValue(7)));
        EXPECT_EQ(control->ResultCode(), OPOS_E_ILLEGAL);
        // Unclaimed: the access check comes first.
        EXPECT_EQ(control->BinaryConversion(1), OPOS_E_NOTCLAIMED);
    }
    // Reading this property gave 0 above, but setting it meets the claim check first, so the
    // answer is OPOS_E_NOTCLAIMED.
    EXPECT_EQ(printer.JrnLineChars(40), OPOS_E_NOTCLAIMED);
}

TEST_F(ServiceTest, OpenTwiceIsIllegalAndCloseTwiceFindsItClosed) {
    CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    EXPECT_EQ(drawer.Open(u"QLStdCD"), OPOS_E_ILLEGAL);
    // The refused second Open must leave the first one in force.
    EXPECT_TRUE(drawer.IsOpen());
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(drawer.Close(), OPOS_E_CLOSED);
    // State can be read on a closed object and then answers OPOS_S_CLOSED.
    EXPECT_EQ(drawer.State(), OPOS_S_CLOSED);
    // A closed object can be opened again. The drawer is still open when the test ends, and as a
    // local it is destroyed before the fixture's registry store.
    EXPECT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
}

TEST_F(ServiceTest, EachClassReachesItsOwnServiceObject) {
    POSPrinter printer;
    CashDrawer drawer;
    MSR msr;
    ASSERT_EQ(printer.Open(u"ReceiptPrinter"), OPOS_SUCCESS);
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    ASSERT_EQ(msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);
    // The three version numbers differ (1013011, 1013001, 1013002), so a control object connected
    // to another class's service object would be noticed.
    EXPECT_EQ(printer.GetPropertyNumber(PIDX_ServiceObjectVersion), 1013011);
    EXPECT_EQ(drawer.GetProperty("ServiceObjectVersion"), PropertyValue(1013001));
    EXPECT_EQ(msr.GetProperty("serviceobjectversion"), PropertyValue(1013002));
    EXPECT_FALSE(printer.GetPropertyString(PIDX_ServiceObjectDescription).empty());
    // The order of closing differs from that of opening: each control object must close without
    // regard to the others.
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(msr.Close(), OPOS_SUCCESS);
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
}

TEST_F(ServiceTest, DirectIOIsRefusedAndLeavesItsArgumentsAlone) {
    CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    Long data = 7;
    std::u16string text = u"abc";
    EXPECT_EQ(drawer.DirectIO(1, data, text), OPOS_E_ILLEGAL);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(text, u"abc");
    EXPECT_EQ(drawer.ResultCode(), OPOS_E_ILLEGAL);

    // By name, the arguments are passed as values and the caller's own variables stay out of it;
    // what the service object leaves in by-reference parameters comes back in outputs. The method
    // is found in any case and reported as the type information spells it.
    const CallResult call = drawer.Call(u"directio", {Long{1}, Long{7}, u"abc"});
    ASSERT_EQ(call.status, CallStatus::Ok);
    EXPECT_EQ(call.method, u"DirectIO");
    EXPECT_EQ(call.result, CallValue(OPOS_E_ILLEGAL));
    // DirectIO takes three arguments, but only the two by-reference ones are outputs, in the order
    // of the parameters. The event number 1 is not among them.
    ASSERT_EQ(call.outputs.size(), 2u);
    EXPECT_EQ(call.outputs[0].name, u"pData");
    EXPECT_EQ(call.outputs[0].value, Value(7));
    EXPECT_EQ(call.outputs[1].name, u"pString");
    EXPECT_EQ(call.outputs[1].value, Value(u"abc"));
}

TEST_F(ServiceTest, TypedCallsAndCallsByNameBringBackTheServiceObjectsResults) {
    CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    // Not claimed: the access check answers, the same whichever way the call goes.
    EXPECT_EQ(drawer.CheckHealth(OPOS_CH_INTERNAL), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(drawer.ResultCode(), OPOS_E_NOTCLAIMED);
    std::u16string statistics = u"unchanged";
    // Besides checking the text, this call moves ResultCode to OPOS_E_ILLEGAL. The
    // OPOS_E_NOTCLAIMED read after the call by name below must therefore come from that call and
    // not from the typed CheckHealth above.
    EXPECT_EQ(drawer.RetrieveStatistics(statistics), OPOS_E_ILLEGAL);
    EXPECT_EQ(statistics, u"unchanged");
    CallResult call = drawer.Call(u"CHECKHEALTH", {OPOS_CH_INTERNAL});
    EXPECT_EQ(call.status, CallStatus::Ok);
    EXPECT_EQ(call.method, u"CheckHealth");
    EXPECT_EQ(call.result, CallValue(OPOS_E_NOTCLAIMED));
    EXPECT_EQ(drawer.ResultCode(), OPOS_E_NOTCLAIMED);

    call = drawer.Call(u"GetPropertyString", {PIDX_DeviceName});
    // The typed getter serves as the expected value, so the two ways are compared without fixing
    // the device name here.
    EXPECT_EQ(call.result, CallValue(drawer.GetPropertyString(PIDX_DeviceName)));

    // A setter has no result; it answers through ResultCode.
    call = drawer.Call(u"SetPropertyNumber", {PIDX_BinaryConversion, Long{1}});
    // Ok and an empty result say only that the setter ran; its refusal shows in the ResultCode
    // read below.
    EXPECT_EQ(call.status, CallStatus::Ok);
    EXPECT_EQ(call.result, CallValue());
    EXPECT_EQ(drawer.ResultCode(), OPOS_E_NOTCLAIMED);
    EXPECT_TRUE(drawer.SetProperty("BinaryConversion", PropertyValue(1)));
    EXPECT_EQ(drawer.ResultCode(), OPOS_E_NOTCLAIMED);
}

TEST_F(ServiceTest, FreezeEventsPassesTheNumberThroughByName) {
    CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    EXPECT_EQ(drawer.COFreezeEvents(true), OPOS_SUCCESS);
    // Sets the starting point for the next step: events are frozen and the property reads 1.
    EXPECT_EQ(drawer.GetProperty("FreezeEvents"), PropertyValue(1));
    // Only 1 and -1 freeze: a 2 must reach the service object as 2, not as TRUE.
    EXPECT_EQ(drawer.Call(u"COFreezeEvents", {Long{2}}).status, CallStatus::Ok);
    // Freezing was on before, so 0 proves that the 2 arrived unchanged and switched it off. Had it
    // been turned into TRUE on the way, the property would still read 1.
    EXPECT_EQ(drawer.GetProperty("FreezeEvents"), PropertyValue(0));
}

TEST_F(ServiceTest, CallsByNameCheckTheirArgumentsAgainstTheTypeInformation) {
    MSR msr;
    ASSERT_EQ(msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);
    // These lists are built to fail one check at a time. ClaimDevice takes one number, so "two"
    // has one argument too many for it; UpdateKey takes two texts, so the same list passes the
    // count there and fails on type.
    const std::vector<Value> one = {Long{1000}};
    const std::vector<Value> two = {Long{1000}, Long{1}};
    const std::vector<Value> text = {u"1000"};
    const std::vector<Value> name = {u"QL-80_MSR"};
    // PrintNormal is a printer method and thus unknown to an MSR. OpenService and CloseService are
    // refused by name in any letter case, so that the open state changes through Open and Close
    // alone.
    const struct {
        const char* label;
        std::u16string method;
        std::vector<Value> args;
        CallStatus expected;
    } cases[] = {
        {"unknown method", u"PrintNormal", one, CallStatus::UnknownMethod},
        {"open is Open's", u"OpenService", {}, CallStatus::UnknownMethod},
        {"close is Close's", u"closeservice", {}, CallStatus::UnknownMethod},
        {"too few", u"ClaimDevice", {}, CallStatus::ArgumentCount},
        {"too many", u"ClaimDevice", two, CallStatus::ArgumentCount},
        {"text for a long", u"ClaimDevice", text, CallStatus::ArgumentType},
        {"number for a string", u"UpdateKey", two, CallStatus::ArgumentType},
        {"trailing reference left out", u"CompareFirmwareVersion", name, CallStatus::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the status is compared. The last row is Ok even if the service object itself
        // refuses the request, since that refusal would be in the result.
        EXPECT_EQ(msr.Call(c.method, c.args).status, c.expected);
    }
    // A trailing by-reference parameter may be left out; it is still reported.
    const CallResult call = msr.Call(u"RetrieveStatistics", {});
    ASSERT_EQ(call.status, CallStatus::Ok);
    EXPECT_EQ(call.result, CallValue(OPOS_E_ILLEGAL));
    // Fatal, because the lines below read the first output.
    ASSERT_EQ(call.outputs.size(), 1u);
    EXPECT_EQ(call.outputs[0].name, u"pStatisticsBuffer");
    // A text that was left out goes in empty, and as the service object writes nothing back, it is
    // reported empty.
    EXPECT_EQ(call.outputs[0].value, Value(u""));
    // The offending argument is named by position.
    const CallResult mismatch = msr.Call(u"UpdateKey", {u"key", Long{5}});
    EXPECT_EQ(mismatch.status, CallStatus::ArgumentType);
    // Positions count from 0: the text u"key" at 0 is accepted and the number at 1 is the one
    // reported.
    EXPECT_EQ(mismatch.argument, 1u);
}

}  // namespace
