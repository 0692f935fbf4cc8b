// The control objects' typed API against a recording stand-in for a service object: every
// standard property of each class, by name and by its typed accessors, reaches the service
// object at its index with its kind and brings the answer back; text goes in as UTF-16 or
// UTF-8 (ill-formed UTF-8 is refused before the service object sees it); the control
// object's own properties and OpenResult after each way an open can fail.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "controls/controls.h"
#include "controls/service_object.h"
#include "tests/controls/recording_service.h"
#include "tests/controls/standard_properties.h"

namespace {

using namespace opos;
using qlpos::test::Num;
using qlpos::test::RecordingService;
using qlpos::test::RefStr;
using qlpos::test::SeenArg;
using qlpos::test::SeenCall;
using qlpos::test::StandardProperties;
using qlpos::test::StandardProperty;
using qlpos::test::Str;

// Drives the three control classes against a service object that records each call, and compares
// the recorded method names and arguments with what is expected, in order. OpenFresh attaches a
// new recorder and empties its list, so a test sees just the calls it causes itself; the control
// must be closed before it is called. AccessorCases expands the property table into callable
// getters and setters, which are then held to the independent list from StandardProperties, in
// both directions. The later tests cover text conversion, the properties the control object
// answers by itself, the result of failed opens and the wording of result codes.
constexpr DeviceClass kTypedClasses[] = {DeviceClass::POSPrinter, DeviceClass::CashDrawer,
                                         DeviceClass::MSR};

// MSR leaves the switch by break, so the function returns a control on every path. Without a
// default label, compilers can warn when a new enumerator is not handled.
std::unique_ptr<CControlObject> MakeTypedControl(DeviceClass cls) {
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

class TypedApiTest : public ::testing::Test {
  protected:
    // What the recording service answers GetPropertyNumber(index) with.
    Long NumberAnswer(Long index) const {
        // The version has its own answer because an open depends on it: a recorder with a foreign
        // major version is refused. Other indexes get the same fixed number, so it is the recorded
        // index that tells them apart.
        return index == PIDX_ServiceObjectVersion ? m_service->version : RecordingService::kResult;
    }
    // Opens control on a fresh recording service and forgets the calls of the open.
    void OpenFresh(CControlObject& control) {
        // The previous recorder is released here, unless a control still holds it. A control that
        // is still open makes the assertion below fail, since a second open is refused.
        m_service = RecordingService::Create();
        ASSERT_EQ(opos::OpenServiceObject(control, m_service.Get(), u"DEV"), OPOS_SUCCESS);
        // Opening talks to the service object too. Without this, Calls()[0] would be a call of the
        // open and the exact counts in the tests would be off.
        m_service->calls.clear();
    }
    // Refers to the list of the current recorder, so ask again after OpenFresh and don't keep the
    // reference.
    std::vector<SeenCall>& Calls() { return m_service->calls; }

    // Created up front so that a test may look at the calls before it has opened anything.
    ComPtr<RecordingService> m_service = RecordingService::Create();
};

TEST_F(TypedApiTest, EveryStandardPropertyByNameReachesTheServiceAtItsIndexWithItsKind) {
    for (DeviceClass cls : kTypedClasses) {
        auto control = MakeTypedControl(cls);
        for (const StandardProperty& property : StandardProperties(cls)) {
            SCOPED_TRACE(std::string(DeviceClassNameUtf8(cls)) + "." + property.name);
            OpenFresh(*control);
            const std::u16string get = property.text ? u"GetPropertyString" : u"GetPropertyNumber";
            const std::u16string set = property.text ? u"SetPropertyString" : u"SetPropertyNumber";
            const PropertyValue value = property.text ? PropertyValue(u"in") : PropertyValue(5);
            const PropertyValue answer = property.text
                                             ? PropertyValue(u"text")
                                             : PropertyValue(NumberAnswer(property.index));

            // One get and one set by name must give exactly two recorded calls. Unlike the typed
            // setters, SetProperty reports success as a bool and does not read ResultCode
            // afterwards.
            EXPECT_EQ(control->GetProperty(property.name), answer);
            EXPECT_TRUE(control->SetProperty(property.name, value));
            // An assertion that stops the test, because the lines below index the list.
            ASSERT_EQ(Calls().size(), 2u);
            EXPECT_EQ(Calls()[0].method, get);
            EXPECT_EQ(Calls()[0].args, std::vector<SeenArg>{Num(property.index)});
            EXPECT_EQ(Calls()[1].method, set);
            EXPECT_EQ(Calls()[1].args, (std::vector<SeenArg>{Num(property.index),
                                                             property.text ? Str(u"in") : Num(5)}));
            // The same control serves all properties of a class, so it has to be closed before the
            // next OpenFresh.
            control->Close();
        }
    }
}

// One typed accessor pair, as the table expands it, for the class that has it.
struct AccessorCase {
    // The bare property name, used to look up the index in the standard list.
    std::string name;
    bool all;         // a property of every class
    DeviceClass cls;  // else the class that has it
    bool text;
    std::function<PropertyValue(CControlObject&)> get;  // the UTF-16 / number getter
    std::function<Long(CControlObject&)> set;           // sets 5 or u"in"
    // Null for number properties, like setUtf8, so text must be checked before either is called.
    std::function<std::string(CControlObject&)> getUtf8;
    std::function<Long(CControlObject&)> setUtf8;  // sets "Grüße"
};

using TypedAll = CControlObject;
using TypedInput = MSR;
using TypedOutput = POSPrinter;
using TypedPtr = POSPrinter;
using TypedCash = CashDrawer;
using TypedMsr = MSR;
// The macros below paste the group name of a table row onto Typed, kAll and kClassOf. A new group
// in the table needs all three, or the expansion does not compile.
constexpr bool kAllAll = true, kAllInput = false, kAllOutput = false, kAllPtr = false,
               kAllCash = false, kAllMsr = false;
// For the group All the class is only a filler that lets the paste compile, since the test checks
// the all flag first.
constexpr DeviceClass kClassOfAll = DeviceClass::POSPrinter, kClassOfInput = DeviceClass::MSR,
                      kClassOfOutput = DeviceClass::POSPrinter,
                      kClassOfPtr = DeviceClass::POSPrinter, kClassOfCash = DeviceClass::CashDrawer,
                      kClassOfMsr = DeviceClass::MSR;

// Includes the table once with the row macros defined to append a case, so the cases follow the
// table's order and a new row is covered without a change here. The lambdas downcast without a
// check: a case may only be run on a control of its own class, or on any control if all is set.
std::vector<AccessorCase> AccessorCases() {
    std::vector<AccessorCase> cases;
// A row with group Ptr and name AsyncMode becomes the case "AsyncMode", not for all, class
// POSPrinter, calling AsyncMode() and AsyncMode(5). The row's index is left out on purpose of the
// check: the test takes the expected one from the standard list.
#define QLPOS_NUMBER(group, prefix, name, index)                                                \
    cases.push_back(                                                                            \
        {#name, kAll##group, kClassOf##group, false,                                            \
         [](CControlObject& c) { return PropertyValue(static_cast<Typed##group&>(c).name()); }, \
         [](CControlObject& c) { return static_cast<Typed##group&>(c).name(5); }, nullptr,      \
         nullptr});
// The type of the literal picks the overload: u"in" goes to the UTF-16 setter, the narrow "Grüße"
// to the UTF-8 one. The UTF-8 getter has a name of its own because overloads cannot differ by
// return type alone.
#define QLPOS_STRING(group, prefix, name, index)                                                \
    cases.push_back(                                                                            \
        {#name, kAll##group, kClassOf##group, true,                                             \
         [](CControlObject& c) { return PropertyValue(static_cast<Typed##group&>(c).name()); }, \
         [](CControlObject& c) { return static_cast<Typed##group&>(c).name(u"in"); },           \
         [](CControlObject& c) { return static_cast<Typed##group&>(c).name##Utf8(); },          \
         [](CControlObject& c) { return static_cast<Typed##group&>(c).name("Grüße"); }});
#include "platform/opos/property_table.inc"
#undef QLPOS_NUMBER
#undef QLPOS_STRING
    return cases;
}

TEST_F(TypedApiTest, EveryStandardPropertyHasTypedAccessorsThatUseItsIndex) {
    // Counts the accessor cases run for each class; a missing key starts at zero.
    std::map<DeviceClass, std::size_t> accessors;
    for (const AccessorCase& c : AccessorCases()) {
        for (DeviceClass cls : kTypedClasses) {
            // A property of every class runs three times, any other just once. This filter also
            // keeps the downcasts in the lambdas valid.
            if (!c.all && cls != c.cls)
                continue;
            SCOPED_TRACE(std::string(DeviceClassNameUtf8(cls)) + "." + c.name);
            ++accessors[cls];
            // No standard index is negative, so -1 still standing after the search means the table
            // has a name the list does not give this class.
            Long index = -1;
            for (const StandardProperty& property : StandardProperties(cls)) {
                if (property.name == c.name)
                    index = property.index;
            }
            ASSERT_NE(index, -1) << "not a standard property of the class";
            auto control = MakeTypedControl(cls);
            OpenFresh(*control);

            const SeenArg at = Num(index);
            // A typed setter returns the ResultCode it reads back after the set, so the recorder's
            // fixed answer is what comes out.
            const Long resultCode = RecordingService::kResult;  // what it answers ResultCode
            std::vector<std::pair<std::u16string, std::vector<SeenArg>>> expected;
            // Three calls for a number: the get, the set, and the read of ResultCode that gives
            // the setter its return value.
            if (!c.text) {
                EXPECT_EQ(c.get(*control), PropertyValue(NumberAnswer(index)));
                EXPECT_EQ(c.set(*control), resultCode);
                expected = {{u"GetPropertyNumber", {at}},
                            {u"SetPropertyNumber", {at, Num(5)}},
                            {u"GetPropertyNumber", {Num(PIDX_ResultCode)}}};
            } else {
                // Six calls for a string. Each getter asks the service object anew, and each
                // setter is followed by its own read of ResultCode. The UTF-8 text must arrive as
                // UTF-16.
                EXPECT_EQ(c.get(*control), PropertyValue(u"text"));
                EXPECT_EQ(c.getUtf8(*control), "text");
                EXPECT_EQ(c.set(*control), resultCode);
                EXPECT_EQ(c.setUtf8(*control), resultCode);
                expected = {{u"GetPropertyString", {at}},
                            {u"GetPropertyString", {at}},
                            {u"SetPropertyString", {at, Str(u"in")}},
                            {u"GetPropertyNumber", {Num(PIDX_ResultCode)}},
                            {u"SetPropertyString", {at, Str(u"Grüße")}},
                            {u"GetPropertyNumber", {Num(PIDX_ResultCode)}}};
            }
            // Sizes first, so that the loop cannot index past the recorded calls.
            ASSERT_EQ(Calls().size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(Calls()[i].method, expected[i].first) << i;
                EXPECT_EQ(Calls()[i].args, expected[i].second) << i;
            }

            // Closed: nothing is sent; a set answers as ResultCode reads then.
            control->Close();
            // Drops what was recorded up to and including the close, so the check for emptiness
            // covers the set alone. The recorder is still alive because the fixture holds a
            // reference.
            Calls().clear();
            EXPECT_EQ(c.set(*control), OPOS_E_CLOSED);
            EXPECT_TRUE(Calls().empty());
        }
    }
    // Every case was found in the standard list above, so equal counts show the other direction:
    // no standard property lacks its accessors, as long as the table names none twice.
    for (DeviceClass cls : kTypedClasses)
        EXPECT_EQ(accessors[cls], StandardProperties(cls).size()) << DeviceClassNameUtf8(cls);
}

// Ill-formed UTF-8, each its own way.
constexpr std::string_view kIllFormed[] = {
    "\x80",              // a continuation byte alone
    "ab\xC3",            // a sequence cut short at the end
    "\xE2\x82x",         // ... and in the middle
    "\xC0\xAF",          // an overlong form of '/'
    "\xED\xA0\x80",      // an encoded surrogate
    "\xF4\x90\x80\x80",  // beyond U+10FFFF
    "\xFF",              // a byte UTF-8 never uses
};

TEST_F(TypedApiTest, MethodsTakeUtf8TextAndRefuseIllFormedTextBeforeTheService) {
    POSPrinter printer;
    OpenFresh(printer);
    // The same method takes a narrow literal, a std::string and UTF-16 text, and all three must
    // reach the service object as UTF-16.
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, "Grüße, 5 €\n"), RecordingService::kResult);
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, std::string("Straße")), RecordingService::kResult);
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, u"wide"), RecordingService::kResult);
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0].args, (std::vector<SeenArg>{Num(2), Str(u"Grüße, 5 €\n")}));
    EXPECT_EQ(Calls()[1].args, (std::vector<SeenArg>{Num(2), Str(u"Straße")}));
    EXPECT_EQ(Calls()[2].args, (std::vector<SeenArg>{Num(2), Str(u"wide")}));

    // The loop opens the printer again for each bad text, which needs it closed first.
    printer.Close();
    for (std::string_view bad : kIllFormed) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bad)));
        OpenFresh(printer);
        EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, bad), OPOS_E_ILLEGAL);
        // One bad text among good ones is enough.
        EXPECT_EQ(printer.PrintTwoNormal(PTR_S_RECEIPT, "fine", bad), OPOS_E_ILLEGAL);
        EXPECT_EQ(printer.UpdateFirmware(bad), OPOS_E_ILLEGAL);
        // A property setter refuses bad text as well. It returns the error directly, without the
        // read of ResultCode that follows an accepted set.
        EXPECT_EQ(printer.CharacterSetList(bad), OPOS_E_ILLEGAL);
        std::string inout(bad);
        Long data = 5;
        // On refusal both in-out arguments must keep their values, the number as well as the text.
        EXPECT_EQ(printer.DirectIO(1, data, inout), OPOS_E_ILLEGAL);
        EXPECT_EQ(inout, bad);
        EXPECT_EQ(data, 5);
        // Covers all five refused calls at once: not one may have reached the recorder, not even
        // with the good text beside the bad one.
        EXPECT_TRUE(Calls().empty());
        printer.Close();
    }
}

TEST_F(TypedApiTest, InOutTextComesBackAsUtf8) {
    MSR msr;
    OpenFresh(msr);
    // The text travels both ways: "ä" is converted to UTF-16 for the by-reference argument, and
    // the service object's answer replaces it as UTF-8.
    std::string value = "ä";
    EXPECT_EQ(msr.RetrieveCardProperty("Name", value), RecordingService::kResult);
    EXPECT_EQ(value, "from service");
    std::string challenge = "ö";
    EXPECT_EQ(msr.RetrieveDeviceAuthenticationData(challenge), RecordingService::kResult);
    EXPECT_EQ(challenge, "from service");
    std::string statistics;
    EXPECT_EQ(msr.RetrieveStatistics(statistics), RecordingService::kResult);
    EXPECT_EQ(statistics, "from service");
    // For RetrieveStatistics only the count and the returned text are checked; the arguments of
    // the first two calls are compared below.
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0].args, (std::vector<SeenArg>{Str(u"Name"), RefStr(u"ä")}));
    EXPECT_EQ(Calls()[1].args, std::vector<SeenArg>{RefStr(u"ö")});
}

TEST_F(TypedApiTest, TheControlObjectAnswersItsOwnPropertiesOpenOrClosed) {
    CashDrawer drawer;
    // Closed comes first, so that pass sees a drawer that was never opened. The open one then
    // stays attached until the drawer is destroyed.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (open)
            OpenFresh(drawer);
        EXPECT_EQ(drawer.GetProperty("ControlObjectVersion"), PropertyValue(1014000));
        // Dropping the last three digits leaves major and minor: 1014000 / 1000 = 1014.
        EXPECT_EQ(drawer.ControlObjectVersion() / 1000, 1014);  // 1.14.x
        EXPECT_EQ(drawer.GetProperty("ControlObjectDescription"),
                  PropertyValue(drawer.ControlObjectDescription()));
        EXPECT_NE(drawer.ControlObjectDescriptionUtf8().find("CashDrawer"), std::string::npos);
        // Reads success even before the first open, so the value alone does not tell that a device
        // is open.
        EXPECT_EQ(drawer.GetProperty("OpenResult"), PropertyValue(OPOS_SUCCESS));
        // Read-only, and never the service object's business.
        EXPECT_FALSE(drawer.SetProperty("OpenResult", PropertyValue(1)));
        EXPECT_FALSE(drawer.SetProperty("ControlObjectDescription", PropertyValue(u"x")));
        // OpenFresh emptied the list in the open pass, so a single forwarded get or set would show
        // here.
        EXPECT_TRUE(m_service->calls.empty());
    }
}

TEST_F(TypedApiTest, OpenResultTellsHowTheLastOpenWent) {
    // The two codes can differ. OPOS_E_NOEXIST from OpenService is returned as it is, while
    // OpenResult reads OPOS_OR_FAILEDOPEN; the port, configuration and 460 codes come through in
    // both. A missing method or a wrong version returns OPOS_E_NOSERVICE and leaves the reason to
    // OpenResult. CloseService is due only in the version cases, where OpenService had already
    // succeeded.
    const struct {
        const char* label;
        // Changes the recorder before the open, so that it fails at the wanted step.
        std::function<void(RecordingService&)> arrange;
        Long rc;            // what the open returns
        Long openResult;    // what OpenResult then reads
        bool closeService;  // whether the service object was closed again
    } cases[] = {
        {"opened", [](RecordingService&) {}, OPOS_SUCCESS, OPOS_SUCCESS, false},
        {"OpenService fails", [](RecordingService& s) { s.openResult = OPOS_E_NOEXIST; },
         OPOS_E_NOEXIST, OPOS_OR_FAILEDOPEN, false},
        {"no port", [](RecordingService& s) { s.openResult = OPOS_ORS_NOPORT; }, OPOS_ORS_NOPORT,
         OPOS_ORS_NOPORT, false},
        {"configuration", [](RecordingService& s) { s.openResult = OPOS_ORS_CONFIG; },
         OPOS_ORS_CONFIG, OPOS_ORS_CONFIG, false},
        {"a code of the service's own", [](RecordingService& s) { s.openResult = 460; }, 460, 460,
         false},
        {"no OpenService", [](RecordingService& s) { s.unknown = {u"OpenService"}; },
         OPOS_E_NOSERVICE, OPOS_OR_BADIF, false},
        {"no SetPropertyString", [](RecordingService& s) { s.unknown = {u"SetPropertyString"}; },
         OPOS_E_NOSERVICE, OPOS_OR_BADIF, false},
        {"a newer major version", [](RecordingService& s) { s.version = 2000000; },
         OPOS_E_NOSERVICE, OPOS_OR_BADVERSION, true},
        {"an older major version", [](RecordingService& s) { s.version = 13; }, OPOS_E_NOSERVICE,
         OPOS_OR_BADVERSION, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new recorder for each case, since the changes made by arrange would otherwise carry
        // over.
        m_service = RecordingService::Create();
        c.arrange(*m_service.Get());
        POSPrinter printer;
        EXPECT_EQ(opos::OpenServiceObject(printer, m_service.Get(), u"DEV"), c.rc);
        EXPECT_EQ(printer.OpenResult(), c.openResult);
        EXPECT_EQ(printer.GetProperty("OpenResult"), PropertyValue(c.openResult));
        EXPECT_EQ(printer.IsOpen(), c.rc == OPOS_SUCCESS);
        // Looks for the call anywhere in the list, because the calls of the open are not cleared
        // in this test.
        bool closed = false;
        for (const SeenCall& call : m_service->calls)
            closed = closed || call.method == u"CloseService";
        EXPECT_EQ(closed, c.closeService);
        if (c.rc != OPOS_SUCCESS) {
            // The one reference left is the fixture's own, so the control kept none after the
            // failed open.
            EXPECT_EQ(m_service->References(), 1u);  // let go
        }
    }

    // Open on an open control object: refused, the device stays open, and a good open
    // afterwards reads 0 again.
    POSPrinter printer;
    OpenFresh(printer);
    EXPECT_EQ(opos::OpenServiceObject(printer, m_service.Get(), u"DEV"), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer.OpenResult(), OPOS_OR_ALREADYOPEN);
    // Opening by name is refused in the same way, whatever the name.
    EXPECT_EQ(printer.Open(u"Anything"), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer.OpenResult(), OPOS_OR_ALREADYOPEN);
    EXPECT_TRUE(printer.IsOpen());
    printer.Close();
    EXPECT_EQ(printer.OpenResult(), OPOS_OR_ALREADYOPEN);  // Close leaves it
    EXPECT_EQ(opos::OpenServiceObject(printer, m_service.Get(), u"DEV"), OPOS_SUCCESS);
    EXPECT_EQ(printer.OpenResult(), OPOS_SUCCESS);
    // While the printer is open, this is answered as an open on an open control. Only after the
    // close does the null service object itself count, with OPOS_E_NOSERVICE and OPOS_OR_CREATE.
    EXPECT_EQ(opos::OpenServiceObject(printer, nullptr, u"DEV"), OPOS_E_ILLEGAL);
    printer.Close();
    EXPECT_EQ(opos::OpenServiceObject(printer, nullptr, u"DEV"), OPOS_E_NOSERVICE);
    EXPECT_EQ(printer.OpenResult(), OPOS_OR_CREATE);
}

// Compares the whole text, so the constant's name, the number in brackets and the wording are all
// fixed. The last two rows are codes without a name, one negative and one just past the named 112,
// which must give the fallback text with the number in it.
TEST(ResultText, NamesEachCodeAndSaysWhatItMeans) {
    const struct {
        Long code;
        const char* text;
    } cases[] = {
        {OPOS_SUCCESS, "OPOS_SUCCESS (0): the call succeeded"},
        {OPOS_E_TIMEOUT, "OPOS_E_TIMEOUT (112): the device did not answer in time"},
        {OPOS_E_ILLEGAL,
         "OPOS_E_ILLEGAL (106): not supported, or an argument or property value that is not "
         "allowed"},
        {OPOS_EPTR_REC_EMPTY, "OPOS_EPTR_REC_EMPTY (203): the receipt paper has run out"},
        {OPOS_OR_REGBADNAME,
         "OPOS_OR_REGBADNAME (302): no device entry or logical name of that name"},
        {OPOS_ORS_NOPORT,
         "OPOS_ORS_NOPORT (401): a port the service object needs is not available"},
        {455,
         "OPOS_ORS_SPECIFIC (455): the service object could not open, for a reason of its "
         "own"},
        {-3, "unknown result code -3"},
        {115, "unknown result code 115"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultText(c.code), c.text) << c.code;
}

}  // namespace
