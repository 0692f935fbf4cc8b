// CheckHealth through the control object: the internal test's result and text for each status
// the printer can answer, the external test's sample receipt byte for byte (and the settings
// sent again after it), the refusals, and the interactive dialog driven by a script. The
// dialog's texts for every outcome are checked on the dialog alone, with a fake printer.
#include "platform/ui/scripted_backend.h"
#include "service/printer/chk_health_printer_dlg.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {
namespace {

// One row of the internal test: the model settings to open with, what the sensors report, and the
// result code and text that must come of it. The extended code is compared only when the result is
// OPOS_E_EXTENDED, so the other rows leave it at 0.
struct StatusCase {
    const char* name;
    const char* model;
    sim::SensorState sensors;
    LONG result;
    LONG extended;  // ResultCodeExtended when the result is OPOS_E_EXTENDED
    std::u16string text;
};

class CheckHealth : public EndToEnd, public ::testing::WithParamInterface<StatusCase> {};

// The text names what the reply said, the same reply the result comes from: a model without a
// cover sensor still says why the test failed.
TEST_P(CheckHealth, InternalTestAsksForTheStatusAndNamesWhatItSaid) {
    const StatusCase& c = GetParam();
    OpenRecording(c.model);
    // The sensors change after the printer is open and before the test runs, so the outcome has to
    // come from the status asked for by CheckHealth.
    m_sim.SetSensors(c.sensors);
    EXPECT_EQ(m_printer.CheckHealth(OPOS_CH_INTERNAL), c.result);
    EXPECT_EQ(m_printer.ResultCode(), c.result);
    if (c.result == OPOS_E_EXTENDED) {
        EXPECT_EQ(m_printer.ResultCodeExtended(), c.extended);
    }
    EXPECT_EQ(m_printer.CheckHealthText(), c.text);
    // Exactly one status request: the result and the text are both drawn from a single reply, and
    // nothing is printed.
    ExpectSent(kStatusRequestHex);
}

// With cover and paper both at fault the extended code can name only one, and the cover wins,
// while the text names both. Paper near its end is no failure. The row names become test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Replies, CheckHealth,
    ::testing::Values(
        StatusCase{"AllWell", "", {}, OPOS_SUCCESS, 0, u"Health Check: Complete Successfully"},
        StatusCase{"CoverOpen",
                   "",
                   {.coverOpen = true},
                   OPOS_E_EXTENDED,
                   OPOS_EPTR_COVER_OPEN,
                   u"Health Check: Cover is opened"},
        StatusCase{"PaperEmpty",
                   "",
                   {.paperEmpty = true},
                   OPOS_E_EXTENDED,
                   OPOS_EPTR_REC_EMPTY,
                   u"Health Check: Paper is not present"},
        StatusCase{"Both",
                   "",
                   {.coverOpen = true, .paperEmpty = true},
                   OPOS_E_EXTENDED,
                   OPOS_EPTR_COVER_OPEN,
                   u"Health Check: Cover is opened and Paper is not present"},
        StatusCase{"NearEndIsNoFailure",
                   "[POSPRINTER]\nCapRecNearEndSensor=1\n",
                   {.nearEnd = true},
                   OPOS_SUCCESS,
                   0,
                   u"Health Check: Complete Successfully"},
        StatusCase{"CoverOpenWithoutCoverSensor",
                   "[POSPRINTER]\nCapCoverSensor=0\n",
                   {.coverOpen = true},
                   OPOS_E_EXTENDED,
                   OPOS_EPTR_COVER_OPEN,
                   u"Health Check: Cover is opened"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sample as the printer gets it: initialise, centre, code table 0, default mode, the text
// and the cut (three zero bytes without a cutter); then the status request, and the settings the
// initialisation undid.
std::string SampleHex(const std::u16string& description, bool cutter) {
    // The version is written out here and again in the dialog test below, so both change together
    // with the service object's version.
    const std::string text = "Check Health Print\n" + WideToUtf8(description) +
                             "\nService Object Version: 1.13.11\n\n\n";
    // The initialisation, 1B 40, wipes the settings of the open printer, so they follow the status
    // request: left alignment, code table, print mode, the width 80 01, which is 0180h or 384 with
    // the low byte first, and the line spacing 1Eh, or 30.
    return "1B 40 1B 61 01 1B 74 00 1B 21 00 " +
           HexOf(std::vector<BYTE>(text.begin(), text.end())) +
           (cutter ? " 1D 56 01 " : " 00 00 00 ") + kStatusRequestHex +
           " 1B 61 30 1B 74 00 1B 21 00 1D 57 80 01 1B 33 1E";
}

TEST_F(EndToEnd, ExternalTestPrintsTheSampleThenPutsTheSettingsBack) {
    // Both rounds use the same simulator, whose command count is not reset by Close. The line
    // spacing is sent by the first enabling, by the end of the first sample and by the second
    // enabling, so the second round waits for 3.
    for (const bool cutter : {false, true}) {
        SCOPED_TRACE(cutter ? "with a cutter" : "without a cutter");
        OpenRecording(cutter ? "[POSPRINTER]\nCapRecPapercut=1\n" : "");
        // Enabling sets the line spacing, and so does the first sample's end.
        ASSERT_TRUE(m_sim.WaitForCommands("set-line-spacing", cutter ? 3 : 1, 10s));
        // Drops what enabling sent, so that the comparison starts with the sample's first byte.
        Mark();
        EXPECT_EQ(m_printer.CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
        EXPECT_EQ(m_printer.CheckHealthText(), u"Health Check: Complete Successfully");
        ExpectSent(SampleHex(m_printer.GetPropertyString(PIDX_ServiceObjectDescription), cutter));
        // Closed here so that the next round can open the printer again with the other model.
        m_printer.Close();
    }
}

// Upside-down printing survives the sample's initialisation.
TEST_F(EndToEnd, ExternalTestTurnsAnUpsideDownPrinterBackOver) {
    OpenRecording("");
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180), OPOS_SUCCESS);
    // Checked on its own so that the rotation command and its status request are not counted as
    // part of the sample.
    ExpectSent("1B 7B 31 " + std::string(kStatusRequestHex));
    EXPECT_EQ(m_printer.CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
    // The sample itself is printed upright after 1B 40. The rotation is sent again at the very
    // end, behind the other restored settings.
    ExpectSent(SampleHex(m_printer.GetPropertyString(PIDX_ServiceObjectDescription), false) +
               " 1B 7B 31");
}

TEST_F(EndToEnd, CheckHealthRefusals) {
    OpenRecording("");
    // The defined levels are 1 to 3, so 4 is the first value beyond them. Unlike the disabled case
    // further down, this refusal does write a text.
    EXPECT_EQ(m_printer.CheckHealth(4), OPOS_E_ILLEGAL);
    EXPECT_EQ(m_printer.ResultCode(), OPOS_E_ILLEGAL);
    EXPECT_EQ(m_printer.CheckHealthText(), u"Health Check: Not Supported Level");
    // Disabled: refused before anything, the text left as it was.
    m_printer.DeviceEnabled(false);
    EXPECT_EQ(m_printer.CheckHealth(OPOS_CH_INTERNAL), OPOS_E_DISABLED);
    EXPECT_EQ(m_printer.CheckHealthText(), u"Health Check: Not Supported Level");
    m_printer.DeviceEnabled(true);

    // Output still queued: busy, whatever the level.
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS);
    // While the printer is muted no reply can finish the job, so output is certain to be
    // outstanding when CheckHealth is called.
    m_sim.SetMuted(true);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"a\n"), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.CheckHealth(OPOS_CH_INTERNAL), OPOS_E_BUSY);
    EXPECT_EQ(m_printer.CheckHealthText(), u"Health Check: Asynchronous output is outstanding");
    // Drops the job that never got its reply, so the printer is not left busy when the test ends.
    EXPECT_EQ(m_printer.ClearOutput(), OPOS_SUCCESS);
    m_sim.SetMuted(false);
}

// With no way to show a dialog nothing was checked: a failure that says so.
TEST_F(EndToEnd, InteractiveCheckHealthWithoutADisplayFails) {
    OpenRecording("");
    // A precondition: with a backend still installed the dialog could be shown and the failure
    // expected below would not occur.
    ASSERT_EQ(GetDialogBackend(), nullptr);
    EXPECT_EQ(m_printer.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_E_FAILURE);
    EXPECT_EQ(m_printer.CheckHealthText(),
              u"Health Check: The check health dialog cannot be shown");
}

TEST_F(EndToEnd, InteractiveCheckHealthRunsBothTestsFromItsDialog) {
    OpenRecording("");
    CScriptedDialogBackend backend;
    // Declared after the backend so that it is destroyed first and the installed pointer never
    // outlives the object it points to.
    CScopedDialogBackend installed(&backend);
    const std::u16string description = m_printer.GetPropertyString(PIDX_ServiceObjectDescription);
    // Only registers the script. It runs inside the CheckHealth call below, while the dialog is
    // open, so the locals it captures by reference are still alive.
    backend.Expect(IDD_CHKHEALTH_PRINTER, [&](CDialogDriver& user) {
        EXPECT_EQ(user.Dialog().Template().caption, u"Printer Check Health");
        EXPECT_EQ(user.Text(IDC_PTR_DEVICE_NAME), u"Device Name : Quorel Systems Printer");
        EXPECT_EQ(user.Text(IDC_PTR_SERVICE_OBJECT), u"Service Object : " + description);
        EXPECT_EQ(user.Text(IDC_PTR_SO_VERSION), u"Service Object Version : 1.13.11");
        // The status fields stay empty until a button is pressed: opening the dialog does not test
        // anything by itself.
        for (int edit : {IDC_PTR_COMM_STATUS, IDC_PTR_COVER_STATUS, IDC_PTR_PAPER_STATUS})
            EXPECT_EQ(user.Text(edit), u"");

        m_sim.SetSensors({.coverOpen = true});
        EXPECT_TRUE(user.Click(IDC_PTR_GET_STATUS));
        EXPECT_EQ(user.Text(IDC_PTR_COMM_STATUS), u"On-line");
        EXPECT_EQ(user.Text(IDC_PTR_COVER_STATUS), u"Cover open");
        EXPECT_EQ(user.Text(IDC_PTR_PAPER_STATUS), u"Paper OK");
        // The health text already follows each button while the dialog is open, without waiting
        // for CheckHealth to return.
        EXPECT_EQ(m_printer.CheckHealthText(), u"Health Check: Cover is opened");
        ExpectSent(kStatusRequestHex);

        // This replaces the whole sensor state, so the cover counts as closed again and its field
        // must change back from "Cover open".
        m_sim.SetSensors({.paperEmpty = true});
        EXPECT_TRUE(user.Click(IDC_PTR_PRINT_SAMPLE));
        EXPECT_EQ(user.Text(IDC_PTR_COVER_STATUS), u"Cover OK");
        EXPECT_EQ(user.Text(IDC_PTR_PAPER_STATUS), u"No Paper");
        EXPECT_EQ(m_printer.CheckHealthText(), u"Health Check: Paper is not present");
        // The sample is sent although the paper is out. The fault comes from the status reply that
        // is requested after it.
        ExpectSent(SampleHex(description, false));
        EXPECT_TRUE(user.Click(IDOK));
    });
    // The result says that the dialog was shown and closed with OK. Faults found by its buttons
    // appear in the text and the fields, not here, which is why this succeeds after two failed
    // tests.
    EXPECT_EQ(m_printer.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.ResultCode(), OPOS_SUCCESS);
    ASSERT_EQ(backend.Dialogs().size(), 1u);
    // Confirms that the dialog was answered by the script registered above.
    EXPECT_TRUE(backend.Dialogs()[0].scripted);
    EXPECT_EQ(backend.Dialogs()[0].result, IDOK);
}

// The dialog alone, on a printer whose answers the test gives.
class FakeHealthPrinter : public IPrinterHealthCheck {
  public:
    // Records which test was asked for and returns the prepared result; the argument has no
    // influence on the answer.
    LONG RunHealthTest(bool external) override {
        tests.push_back(external);
        return result;
    }
    bool HasCoverSensor() override { return coverSensor; }
    bool CoverOpen() override { return coverOpen; }
    bool RecEmpty() override { return recEmpty; }
    bool RecNearEnd() override { return recNearEnd; }

    // The defaults describe a healthy printer, so a case changes only what it is about.
    LONG result = OPOS_SUCCESS;
    bool coverSensor = true;
    bool coverOpen = false;
    bool recEmpty = false;
    bool recNearEnd = false;
    // One entry for each call in order, false for the internal test and true for the external one.
    std::vector<bool> tests;
};

// The printer function adjusts a fresh FakeHealthPrinter before the dialog sees it. The three
// texts are what the fields must show after either button.
struct DialogCase {
    const char* name;
    std::function<void(FakeHealthPrinter&)> printer;
    std::u16string communication;
    std::u16string cover;
    std::u16string paper;
};

TEST(ChkHealthPrinterDlg, ShowsWhatEachTestFound) {
    // OPOS_E_EXTENDED still counts as on-line, because the printer did answer. With a timeout or
    // busy the cover and paper read "N.A" even though the fake reports both as fine: without an
    // answer those values are not shown.
    const DialogCase cases[] = {
        {"all well", [](auto&) {}, u"On-line", u"Cover OK", u"Paper OK"},
        {"no reply", [](auto& p) { p.result = OPOS_E_TIMEOUT; },
         u"Off-line or result failed with code 112", u"N.A", u"N.A"},
        {"busy", [](auto& p) { p.result = OPOS_E_BUSY; },
         u"Off-line or result failed with code 113", u"N.A", u"N.A"},
        {"cover open",
         [](auto& p) {
             p.result = OPOS_E_EXTENDED;
             p.coverOpen = true;
         },
         u"On-line", u"Cover open", u"Paper OK"},
        {"no cover sensor", [](auto& p) { p.coverSensor = false; }, u"On-line", u"No Sensor",
         u"Paper OK"},
        {"paper near end", [](auto& p) { p.recNearEnd = true; }, u"On-line", u"Cover OK",
         u"Paper near end"},
        {"no paper wins over near end",
         [](auto& p) {
             // Both paper flags are set at once, so the case decides which of them the dialog
             // shows.
             p.result = OPOS_E_EXTENDED;
             p.recEmpty = true;
             p.recNearEnd = true;
         },
         u"On-line", u"Cover OK", u"No Paper"},
    };
    CScriptedDialogBackend backend;
    CScopedDialogBackend installed(&backend);
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHealthPrinter printer;
        c.printer(printer);
        CChkHealthPrinterDlg dialog(printer);
        // Registered anew for each case, before DoModal, because each case opens a dialog of its
        // own.
        backend.Expect(IDD_CHKHEALTH_PRINTER, [&](CDialogDriver& user) {
            for (int button : {IDC_PTR_GET_STATUS, IDC_PTR_PRINT_SAMPLE}) {
                EXPECT_TRUE(user.Click(button));
                EXPECT_EQ(user.Text(IDC_PTR_COMM_STATUS), c.communication);
                EXPECT_EQ(user.Text(IDC_PTR_COVER_STATUS), c.cover);
                EXPECT_EQ(user.Text(IDC_PTR_PAPER_STATUS), c.paper);
                // The two test buttons leave the dialog open; only OK ends it.
                EXPECT_FALSE(user.Ended());
            }
            EXPECT_TRUE(user.Click(IDOK));
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // Each button ran one test, in the order clicked: status the internal one, sample the
        // external one. Opening and closing the dialog ran none.
        EXPECT_EQ(printer.tests, (std::vector<bool>{false, true}));
    }
}

}  // namespace
}  // namespace qlpos::test
