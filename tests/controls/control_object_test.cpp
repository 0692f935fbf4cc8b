// The control objects against a recording stand-in for a service object: what each method
// sends (name, argument order and types, by-reference parameters), what comes back, the
// closed state, and the open / close life cycle with its references and event sink.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "controls/controls.h"
#include "controls/event_sink.h"
#include "controls/service_object.h"
#include "platform/opos/methods.h"
#include "tests/controls/recording_service.h"

namespace {

using namespace opos;
using qlpos::test::Bool;
using qlpos::test::Num;
using qlpos::test::RecordingService;
using qlpos::test::RefNum;
using qlpos::test::RefStr;
using qlpos::test::SeenArg;
using qlpos::test::Str;
using qlpos::test::Texts;

// One typed method: how to call it, and what the service object must see.
struct TypedCase {
    const char* label;
    DeviceClass cls;
    // Takes the base class so that one table can hold methods of all three control classes; cls
    // must name the class the call casts to.
    std::function<Long(CControlObject&)> call;
    std::u16string method;
    // In the order the caller writes them. The whole vector is compared, so a missing, extra or
    // swapped argument fails; an empty list means the call must carry none.
    std::vector<SeenArg> args;
};

// Makes a control object that is still closed. The MSR case breaks out to the final return, which
// also gives a result for a value outside the enumerators.
std::unique_ptr<CControlObject> MakeControl(DeviceClass cls) {
    switch (cls) {
        case DeviceClass::POSPrinter:
            return std::make_unique<POSPrinter>();
        case DeviceClass::CashDrawer:
            return std::make_unique<CashDrawer>();
        case DeviceClass::MSR:
            break;
    }
    return std::make_unique<MSR>();
}

// Turns a call on a concrete control into one on the base class. T can't be deduced from a lambda,
// so the rows spell it out, and the static_cast isn't checked at run time: T has to match the
// row's cls, or the call runs on an object of another type.
template <class T>
std::function<Long(CControlObject&)> On(std::function<Long(T&)> call) {
    return [call](CControlObject& control) { return call(static_cast<T&>(control)); };
}

// Rows for the methods without by-reference parameters; the others are in RefCases(). Differing
// numbers make swapped arguments show: WaitForDrawerClose(100, 800, 50, 10) must arrive in just
// that order. CheckHealth passes OPOS_CH_INTERNAL and expects a plain 1, which pins the constant's
// value. A method added to the table behind AllMethods() and not marked own needs a row in one of
// the two lists, or the coverage test fails.
std::vector<TypedCase> TypedCases() {
    using P = POSPrinter;
    using C = CashDrawer;
    using M = MSR;
    const auto printer = DeviceClass::POSPrinter;
    const auto drawer = DeviceClass::CashDrawer;
    const auto msr = DeviceClass::MSR;
    return {
        {"COFreezeEvents",
         drawer,
         On<C>([](C& c) { return c.COFreezeEvents(true); }),
         u"COFreezeEvents",
         {Bool(true)}},
        {"GetPropertyNumber",
         drawer,
         On<C>([](C& c) { return c.GetPropertyNumber(PIDX_PowerState); }),
         u"GetPropertyNumber",
         {Num(PIDX_PowerState)}},
        {"CheckHealth",
         msr,
         On<M>([](M& c) { return c.CheckHealth(OPOS_CH_INTERNAL); }),
         u"CheckHealth",
         {Num(1)}},
        {"ClaimDevice",
         printer,
         On<P>([](P& c) { return c.ClaimDevice(1000); }),
         u"ClaimDevice",
         {Num(1000)}},
        {"ReleaseDevice",
         printer,
         On<P>([](P& c) { return c.ReleaseDevice(); }),
         u"ReleaseDevice",
         {}},
        {"ResetStatistics",
         drawer,
         On<C>([](C& c) { return c.ResetStatistics(u"all"); }),
         u"ResetStatistics",
         {Str(u"all")}},
        {"UpdateStatistics",
         drawer,
         On<C>([](C& c) { return c.UpdateStatistics(u"x=1"); }),
         u"UpdateStatistics",
         {Str(u"x=1")}},
        {"UpdateFirmware",
         msr,
         On<M>([](M& c) { return c.UpdateFirmware(u"fw.bin"); }),
         u"UpdateFirmware",
         {Str(u"fw.bin")}},
        {"ClearOutput", printer, On<P>([](P& c) { return c.ClearOutput(); }), u"ClearOutput", {}},
        {"BeginInsertion",
         printer,
         On<P>([](P& c) { return c.BeginInsertion(5); }),
         u"BeginInsertion",
         {Num(5)}},
        {"BeginRemoval",
         printer,
         On<P>([](P& c) { return c.BeginRemoval(6); }),
         u"BeginRemoval",
         {Num(6)}},
        {"CutPaper", printer, On<P>([](P& c) { return c.CutPaper(90); }), u"CutPaper", {Num(90)}},
        {"EndInsertion",
         printer,
         On<P>([](P& c) { return c.EndInsertion(); }),
         u"EndInsertion",
         {}},
        {"EndRemoval", printer, On<P>([](P& c) { return c.EndRemoval(); }), u"EndRemoval", {}},
        {"PrintBarCode",
         printer,
         On<P>([](P& c) { return c.PrintBarCode(2, u"123", 101, 80, 3, -2, -13); }),
         u"PrintBarCode",
         {Num(2), Str(u"123"), Num(101), Num(80), Num(3), Num(-2), Num(-13)}},
        {"PrintBitmap",
         printer,
         On<P>([](P& c) { return c.PrintBitmap(2, u"a.bmp", -11, -1); }),
         u"PrintBitmap",
         {Num(2), Str(u"a.bmp"), Num(-11), Num(-1)}},
        {"PrintImmediate",
         printer,
         On<P>([](P& c) { return c.PrintImmediate(2, u"now"); }),
         u"PrintImmediate",
         {Num(2), Str(u"now")}},
        {"PrintNormal",
         printer,
         On<P>([](P& c) { return c.PrintNormal(2, u"\x1b|cAHi\n"); }),
         u"PrintNormal",
         {Num(2), Str(u"\x1b|cAHi\n")}},
        {"PrintTwoNormal",
         printer,
         On<P>([](P& c) { return c.PrintTwoNormal(3, u"a", u"b"); }),
         u"PrintTwoNormal",
         {Num(3), Str(u"a"), Str(u"b")}},
        {"RotatePrint",
         printer,
         On<P>([](P& c) { return c.RotatePrint(2, 257); }),
         u"RotatePrint",
         {Num(2), Num(257)}},
        {"SetBitmap",
         printer,
         On<P>([](P& c) { return c.SetBitmap(1, 2, u"b.bmp", 300, -2); }),
         u"SetBitmap",
         {Num(1), Num(2), Str(u"b.bmp"), Num(300), Num(-2)}},
        {"SetLogo",
         printer,
         On<P>([](P& c) { return c.SetLogo(1, u"logo"); }),
         u"SetLogo",
         {Num(1), Str(u"logo")}},
        {"TransactionPrint",
         printer,
         On<P>([](P& c) { return c.TransactionPrint(2, 11); }),
         u"TransactionPrint",
         {Num(2), Num(11)}},
        {"ValidateData",
         printer,
         On<P>([](P& c) { return c.ValidateData(2, u"v"); }),
         u"ValidateData",
         {Num(2), Str(u"v")}},
        {"ChangePrintSide",
         printer,
         On<P>([](P& c) { return c.ChangePrintSide(1); }),
         u"ChangePrintSide",
         {Num(1)}},
        {"MarkFeed", printer, On<P>([](P& c) { return c.MarkFeed(4); }), u"MarkFeed", {Num(4)}},
        {"ClearPrintArea",
         printer,
         On<P>([](P& c) { return c.ClearPrintArea(); }),
         u"ClearPrintArea",
         {}},
        {"PageModePrint",
         printer,
         On<P>([](P& c) { return c.PageModePrint(2); }),
         u"PageModePrint",
         {Num(2)}},
        {"PrintMemoryBitmap",
         printer,
         On<P>([](P& c) { return c.PrintMemoryBitmap(2, u"BM", 1, 200, -1); }),
         u"PrintMemoryBitmap",
         {Num(2), Str(u"BM"), Num(1), Num(200), Num(-1)}},
        {"DrawRuledLine",
         printer,
         On<P>([](P& c) { return c.DrawRuledLine(2, u"0,100", 1, 2, 3, 4); }),
         u"DrawRuledLine",
         {Num(2), Str(u"0,100"), Num(1), Num(2), Num(3), Num(4)}},
        {"OpenDrawer", drawer, On<C>([](C& c) { return c.OpenDrawer(); }), u"OpenDrawer", {}},
        {"WaitForDrawerClose",
         drawer,
         On<C>([](C& c) { return c.WaitForDrawerClose(100, 800, 50, 10); }),
         u"WaitForDrawerClose",
         {Num(100), Num(800), Num(50), Num(10)}},
        {"ClearInput", msr, On<M>([](M& c) { return c.ClearInput(); }), u"ClearInput", {}},
        {"ClearInputProperties",
         msr,
         On<M>([](M& c) { return c.ClearInputProperties(); }),
         u"ClearInputProperties",
         {}},
        {"WriteTracks",
         msr,
         On<M>([](M& c) {
             // Mixes wide and narrow literals: the narrow ones must arrive as the same wide text,
             // ü included. The empty third track has to keep its place, or the fourth would move
             // up into it.
             return c.WriteTracks({u"1", "2 ü", u"", "4"}, 500);
         }),
         u"WriteTracks",
         {Texts({u"1", u"2 ü", u"", u"4"}), Num(500)}},
        {"AuthenticateDevice",
         msr,
         On<M>([](M& c) { return c.AuthenticateDevice(u"r1"); }),
         u"AuthenticateDevice",
         {Str(u"r1")}},
        {"DeauthenticateDevice",
         msr,
         On<M>([](M& c) { return c.DeauthenticateDevice(u"r2"); }),
         u"DeauthenticateDevice",
         {Str(u"r2")}},
        {"UpdateKey",
         msr,
         On<M>([](M& c) { return c.UpdateKey(u"k", u"name"); }),
         u"UpdateKey",
         {Str(u"k"), Str(u"name")}},
    };
}

// One typed method with by-reference parameters, called with a number and a text.
struct RefCase {
    // Must be the exact method name, unlike the label of a TypedCase: the coverage test widens it
    // and counts that method as covered.
    const char* label;
    DeviceClass cls;
    // Each call is handed both a number and a text, even where the method uses just one of them;
    // the other must then come back unchanged.
    std::function<Long(CControlObject&, Long&, std::u16string&)> call;
    std::vector<SeenArg> args;
    bool number;  // whether the number comes back
    bool text;    // whether the text comes back
};
// The RefNum(5) and RefStr(u"in") in these rows are the values the by-reference test starts from,
// so the two must change together.
std::vector<RefCase> RefCases() {
    return {
        {"DirectIO",
         DeviceClass::POSPrinter,
         [](CControlObject& c, Long& n, std::u16string& s) { return c.DirectIO(3, n, s); },
         {Num(3), RefNum(5), RefStr(u"in")},
         true,
         true},
        {"RetrieveStatistics",
         DeviceClass::CashDrawer,
         [](CControlObject& c, Long&, std::u16string& s) { return c.RetrieveStatistics(s); },
         {RefStr(u"in")},
         false,
         true},
        {"CompareFirmwareVersion",
         DeviceClass::MSR,
         [](CControlObject& c, Long& n, std::u16string&) {
             return c.CompareFirmwareVersion(u"fw", n);
         },
         {Str(u"fw"), RefNum(5)},
         true,
         false},
        {"RetrieveCardProperty",
         DeviceClass::MSR,
         [](CControlObject& c, Long&, std::u16string& s) {
             return static_cast<MSR&>(c).RetrieveCardProperty(u"Name", s);
         },
         {Str(u"Name"), RefStr(u"in")},
         false,
         true},
        {"RetrieveDeviceAuthenticationData",
         DeviceClass::MSR,
         [](CControlObject& c, Long&, std::u16string& s) {
             return static_cast<MSR&>(c).RetrieveDeviceAuthenticationData(s);
         },
         {RefStr(u"in")},
         false,
         true},
    };
}

// GoogleTest builds a new fixture for each test, so tests share no service. A control made in a
// test body is destroyed before the fixture, while m_service still exists to take its CloseService
// call.
class ControlObjectTest : public ::testing::Test {
  protected:
    // Opens control on a fresh recording service and forgets the OpenService call.
    void OpenOnFake(CControlObject& control) {
        ASSERT_EQ(opos::OpenServiceObject(control, m_service.Get(), u"DEV"), OPOS_SUCCESS);
        // Opening also reads the service object's version, so two calls are dropped here and the
        // tests count from zero.
        m_service->calls.clear();
    }
    // This is one reference by itself: References() gives 1 while no control is open on the
    // service and 2 while one is.
    ComPtr<RecordingService> m_service = RecordingService::Create();
};

TEST_F(ControlObjectTest, TypedMethodsSendTheirNameAndArgumentsInOrder) {
    for (const TypedCase& c : TypedCases()) {
        SCOPED_TRACE(c.label);
        m_service = RecordingService::Create();
        auto control = MakeControl(c.cls);
        OpenOnFake(*control);
        EXPECT_EQ(c.call(*control), RecordingService::kResult);
        // ASSERT, because the next lines index calls[0]. Exactly one call also shows that a typed
        // method adds no property reads of its own.
        ASSERT_EQ(m_service->calls.size(), 1u);
        EXPECT_EQ(m_service->calls[0].method, c.method);
        EXPECT_EQ(m_service->calls[0].args, c.args);
    }
}

// Compares the rows with the method table, so a method added there without a row fails by name. It
// checks one direction: a row whose name is not in the table goes unnoticed here.
TEST_F(ControlObjectTest, EveryMethodOfTheTableHasATypedCase) {
    std::set<std::u16string> covered;
    for (const TypedCase& c : TypedCases())
        covered.insert(c.method);
    for (const RefCase& c : RefCases())
        covered.insert(Utf8ToWide(c.label));
    for (const MethodEntry& method : AllMethods()) {
        if (!method.own) {
            EXPECT_TRUE(covered.count(Utf8ToWide(std::string(method.name)))) << method.name;
        }
    }
}

TEST_F(ControlObjectTest, TypedMethodsOnAClosedControlObjectAnswerClosedAndSendNothing) {
    for (const TypedCase& c : TypedCases()) {
        SCOPED_TRACE(c.label);
        auto control = MakeControl(c.cls);
        const Long expected =
            c.method == u"GetPropertyNumber" ? 0 : OPOS_E_CLOSED;  // a property, not a result
        EXPECT_EQ(c.call(*control), expected);
    }
    EXPECT_TRUE(m_service->calls.empty());
}

TEST_F(ControlObjectTest, ByReferenceParametersGoOutWithTheCallersValueAndComeBack) {
    for (const RefCase& c : RefCases()) {
        SCOPED_TRACE(c.label);
        m_service = RecordingService::Create();
        auto control = MakeControl(c.cls);
        OpenOnFake(*control);
        Long number = 5;
        std::u16string text = u"in";
        EXPECT_EQ(c.call(*control, number, text), RecordingService::kResult);
        ASSERT_EQ(m_service->calls.size(), 1u);
        EXPECT_EQ(m_service->calls[0].args, c.args);
        // A value the method has no parameter for must stay as it was: CompareFirmwareVersion
        // turns number from 5 into kRefNumber but leaves text as u"in", and RetrieveStatistics
        // does the reverse.
        EXPECT_EQ(number, c.number ? RecordingService::kRefNumber : 5);
        EXPECT_EQ(text, c.text ? RecordingService::kRefText : u"in");

        // Closed: the caller's values stay as they are.
        control->Close();
        // The open call may have overwritten both, so they go back to their start values before
        // the closed call is checked for leaving them alone.
        number = 5;
        text = u"in";
        EXPECT_EQ(c.call(*control, number, text), OPOS_E_CLOSED);
        EXPECT_EQ(number, 5);
        EXPECT_EQ(text, u"in");
    }
}

// State and ResultCode report the closed codes, while the other numbers read here give 0, flags
// false and texts empty, so reading before an open needs no special case.
TEST_F(ControlObjectTest, ClosedPropertiesReadAsAClosedDevice) {
    POSPrinter printer;
    EXPECT_EQ(printer.State(), OPOS_S_CLOSED);
    EXPECT_EQ(printer.ResultCode(), OPOS_E_CLOSED);
    EXPECT_EQ(printer.ResultCodeExtended(), 0);
    EXPECT_FALSE(printer.Claimed());
    EXPECT_FALSE(printer.DeviceEnabled());
    EXPECT_EQ(printer.GetPropertyNumber(PIDXPtr_RecLineChars), 0);
    EXPECT_EQ(printer.GetPropertyString(PIDX_DeviceName), u"");
    EXPECT_EQ(printer.CheckHealthText(), u"");
    // Names are matched without regard to case, and by name State also keeps its closed value
    // rather than the 0 of an ordinary number.
    EXPECT_EQ(printer.GetProperty("state"), PropertyValue(OPOS_S_CLOSED));
    EXPECT_EQ(printer.GetProperty("DeviceDescription"), PropertyValue(std::u16string()));
    EXPECT_EQ(printer.Close(), OPOS_E_CLOSED);

    // ClaimDevice takes a timeout, yet it is the closed state that is reported, not the empty
    // argument list. Call() gives it twice, as a status and as the result code a typed method
    // would return.
    const CallResult call = printer.Call(u"ClaimDevice", {});
    EXPECT_EQ(call.status, CallStatus::Closed);
    EXPECT_EQ(call.result, CallValue(OPOS_E_CLOSED));
}

TEST_F(ControlObjectTest, PropertiesByNameUseTheirClassIndexAndKind) {
    POSPrinter printer;
    OpenOnFake(printer);
    // The recorder answers a number read with kResult and a text read with u"text", so the value
    // shows which of the two calls was made.
    EXPECT_EQ(printer.GetProperty("reclinechars"), PropertyValue(RecordingService::kResult));
    EXPECT_EQ(printer.GetProperty("DeviceName"), PropertyValue(std::u16string(u"text")));
    // A name of another class is unknown here and gives nullopt, which differs from a property
    // whose value is 0 or empty.
    EXPECT_EQ(printer.GetProperty("DrawerOpened"), std::nullopt);  // a drawer property
    EXPECT_TRUE(printer.SetProperty("AsyncMode", PropertyValue(1)));
    EXPECT_TRUE(printer.SetProperty("CharacterSetList", PropertyValue(u"x")));
    // The value's kind has to fit the property: a text isn't converted, even when it spells a
    // number.
    EXPECT_FALSE(printer.SetProperty("AsyncMode", PropertyValue(u"1")));
    EXPECT_FALSE(printer.SetProperty("NoSuchProperty", PropertyValue(1)));
    printer.DeviceEnabled(true);

    // The calls in the order they must be sent. The three refused accesses, DrawerOpened, the text
    // for AsyncMode and NoSuchProperty, have no entry, so they must be turned down before anything
    // goes out. DeviceEnabled(true) is sent as the number 1 and followed by a ResultCode read,
    // which setting by name doesn't do.
    const std::vector<std::pair<std::u16string, std::vector<SeenArg>>> expected = {
        {u"GetPropertyNumber", {Num(PIDXPtr_RecLineChars)}},
        {u"GetPropertyString", {Num(PIDX_DeviceName)}},
        {u"SetPropertyNumber", {Num(PIDXPtr_AsyncMode), Num(1)}},
        {u"SetPropertyString", {Num(PIDXPtr_CharacterSetList), Str(u"x")}},
        {u"SetPropertyNumber", {Num(PIDX_DeviceEnabled), Num(1)}},
        {u"GetPropertyNumber", {Num(PIDX_ResultCode)}},  // the typed set answers with it
    };
    ASSERT_EQ(m_service->calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_service->calls[i].method, expected[i].first) << i;
        EXPECT_EQ(m_service->calls[i].args, expected[i].second) << i;
    }
}

TEST_F(ControlObjectTest, OpenHandsTheServiceItsClassDeviceAndAnEventSink) {
    CashDrawer drawer;
    ASSERT_EQ(opos::OpenServiceObject(drawer, m_service.Get(), u"QLStdCD"), OPOS_SUCCESS);
    // OpenService, then the version check.
    ASSERT_EQ(m_service->calls.size(), 2u);
    EXPECT_EQ(m_service->calls[1].method, u"GetPropertyNumber");
    EXPECT_EQ(m_service->calls[1].args, std::vector<SeenArg>{Num(PIDX_ServiceObjectVersion)});
    const auto& open = m_service->calls[0];
    EXPECT_EQ(open.method, u"OpenService");
    ASSERT_EQ(open.args.size(), 3u);
    EXPECT_EQ(open.args[0], Str(u"CashDrawer"));
    EXPECT_EQ(open.args[1], Str(u"QLStdCD"));
    EXPECT_EQ(open.args[2].vt, VT_DISPATCH);
    ASSERT_NE(m_service->sink, nullptr);
    EXPECT_TRUE(drawer.IsOpen());
    EXPECT_EQ(m_service->References(), 2u);  // ours and the control object's
    // A control that is already open refuses another open, even with the same service and device.
    EXPECT_EQ(opos::OpenServiceObject(drawer, m_service.Get(), u"QLStdCD"), OPOS_E_ILLEGAL);
}

TEST_F(ControlObjectTest, CloseCallsCloseServiceOnceThenLetsTheServiceObjectGo) {
    POSPrinter printer;
    OpenOnFake(printer);
    // Close() passes on what CloseService returned, not a fixed success code.
    EXPECT_EQ(printer.Close(), RecordingService::kResult);
    ASSERT_EQ(m_service->calls.size(), 1u);
    EXPECT_EQ(m_service->calls[0].method, u"CloseService");
    EXPECT_EQ(m_service->References(), 1u);
    EXPECT_FALSE(printer.IsOpen());
    EXPECT_EQ(printer.Close(), OPOS_E_CLOSED);
    // Still 1: the second Close() was answered by the control object and sent nothing.
    EXPECT_EQ(m_service->calls.size(), 1u);
}

TEST_F(ControlObjectTest, DestroyingAnOpenControlObjectClosesIt) {
    {
        // The inner scope makes the destructor run before the checks, which need the CloseService
        // call to be on record.
        MSR msr;
        OpenOnFake(msr);
    }
    ASSERT_EQ(m_service->calls.size(), 1u);
    EXPECT_EQ(m_service->calls[0].method, u"CloseService");
    EXPECT_EQ(m_service->References(), 1u);
}

TEST_F(ControlObjectTest, AFailedOpenServiceLeavesTheControlClosedAndReleasesTheObject) {
    m_service->openResult = OPOS_E_NOEXIST;
    POSPrinter printer;
    EXPECT_EQ(opos::OpenServiceObject(printer, m_service.Get(), u"QL-80"), OPOS_E_NOEXIST);
    EXPECT_FALSE(printer.IsOpen());
    EXPECT_EQ(m_service->References(), 1u);
    // Closed again, not half open: the method is answered without the service.
    EXPECT_EQ(printer.ClaimDevice(0), OPOS_E_CLOSED);

    // A failed open leaves nothing behind that blocks the next one on the same control object.
    m_service->openResult = OPOS_SUCCESS;
    EXPECT_EQ(opos::OpenServiceObject(printer, m_service.Get(), u"QL-80"), OPOS_SUCCESS);
    EXPECT_EQ(printer.ClaimDevice(0), RecordingService::kResult);
}

TEST_F(ControlObjectTest, AServiceObjectWithoutAMethodAnswersNoService) {
    // With OpenService itself missing there is no result to pass on, so the open reports
    // OPOS_E_NOSERVICE and gives its reference back.
    m_service->unknown = {u"ClaimDevice", u"OpenService"};
    POSPrinter printer;
    EXPECT_EQ(opos::OpenServiceObject(printer, m_service.Get(), u"QL-80"), OPOS_E_NOSERVICE);
    EXPECT_EQ(m_service->References(), 1u);
    // OpenService exists again, so the open succeeds and the gap shows up only when ClaimDevice is
    // called.
    m_service->unknown = {u"ClaimDevice"};
    OpenOnFake(printer);
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_E_NOSERVICE);
    // Through Call() the same gap comes back as a status, which keeps it apart from a result the
    // service returned.
    EXPECT_EQ(printer.Call(u"ClaimDevice", {}).status, CallStatus::UnknownMethod);
}

TEST_F(ControlObjectTest, EventsFromTheServiceReachTheHandlersSetBeforeOrAfterOpen) {
    POSPrinter printer;
    std::vector<Long> outputIds;
    Events first;
    first.OutputCompleteEvent = [&](Long id) { outputIds.push_back(id); };
    // Set while the control is closed; the open that follows has to carry the handlers over to the
    // sink.
    printer.SetEvents(first);
    OpenOnFake(printer);

    // Fires the event through IDispatch on the sink the service was given, with one positional
    // argument and no named ones.
    auto complete = [&](Long id) {
        CVariant arg = CVariant::Long(id);
        DISPPARAMS params{&arg, nullptr, 1, 0};
        return m_service->sink->Invoke(DISPID_SOOutputComplete, GUID_NULL, LOCALE_USER_DEFAULT,
                                       DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(complete(1), S_OK);
    std::vector<Long> later;
    Events second;
    second.OutputCompleteEvent = [&](Long id) { later.push_back(id); };
    // Replaces the whole set on an open control, with the service still firing through the same
    // sink: id 1 went to the first handler, id 2 goes to the second alone.
    printer.SetEvents(second);
    EXPECT_EQ(complete(2), S_OK);
    EXPECT_EQ(outputIds, std::vector<Long>{1});
    EXPECT_EQ(later, std::vector<Long>{2});
}

}  // namespace
