// qlpos-bridge end to end: pages (WebSocket clients with an Origin) drive the printer, the
// drawer and the card reader of the real service library against the virtual printer,
// through a bridge running in this process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "bridge/server.h"
#include "platform/automation/com.h"
#include "platform/opos/opos.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "sim/virtual_printer.h"
#include "tests/bridge/page.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/demo_devices.h"
#include "tests/support/fixtures.h"

namespace {

using namespace std::chrono_literals;
using qlpos::bridge::Config;
using qlpos::bridge::CServer;
using qlpos::test::CPage;
using qlpos::test::Json;

const std::string kShop = "https://pos.example";          // may connect and read cards
const std::string kOther = "https://kiosk.example";       // may connect, no cards
const std::string kForeign = "https://attacker.example";  // may not connect

// Fixture with its own registry, virtual printer and configuration. SetUp leaves the bridge
// stopped, so a test can still change m_config (the token, maxPending) before it calls
// StartBridge, which builds the server from it.
class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ASSERT in a helper function returns from that helper alone; the wrapper makes a failure
        // in there end SetUp too.
        ASSERT_NO_FATAL_FAILURE(qlpos::test::RegisterDemoDevices());
        ASSERT_TRUE(m_printer.StartTcp());
        // The printer's port is known once StartTcp has run, so the demo printer's registration
        // can be pointed at it only after that.
        ASSERT_NO_FATAL_FAILURE(qlpos::test::PointDemoPrinterAt(m_printer.TcpPort()));

        // Port 0 lets the system choose a free port. The number in use is read through Port()
        // after the start.
        m_config.port = 0;
        // kForeign is in neither list. kOther is missing from cardOrigins below, so it connects
        // and drives a drawer but gets an error when it opens an MSR.
        m_config.origins = {kShop, kOther};
        m_config.cardOrigins = {kShop};
        // 65536 bytes. The oversized message in WhatAPageMayNotDoIsRefused holds 70000 characters
        // of text to be well above this.
        m_config.maxMessage = 64 * 1024;
    }

    void StartBridge() {
        m_bridge = std::make_unique<CServer>(m_config);
        std::string error;
        ASSERT_TRUE(m_bridge->Start(&error)) << error;
    }

    // Dereferences m_bridge, so StartBridge must have run first.
    std::uint16_t Port() const { return m_bridge->Port(); }

    // Opens, claims and enables the printer under alias "p".
    static void OpenPrinter(CPage& page) {
        // The order is the one OPOS asks for: a device is opened before it is claimed, and an
        // exclusive-use device such as the printer is claimed before it is enabled. A claim waits
        // at most 1000 ms here.
        for (const Json& request : {
                 Json{{"dev", "p"}, {"open", "POSPrinter"}, {"name", "ReceiptPrinter"}},
                 Json{{"dev", "p"}, {"call", "ClaimDevice"}, {"args", {1000}}},
                 Json{{"dev", "p"}, {"set", "DeviceEnabled"}, {"value", true}},
             }) {
            const std::optional<Json> answer = page.Request(request);
            ASSERT_TRUE(answer) << request;
            // A missing ResultCode reads as -1, which is not OPOS_SUCCESS (0), so an answer that
            // carries just an error fails here instead of passing.
            ASSERT_EQ(answer->value("ResultCode", -1), OPOS_SUCCESS) << *answer;
        }
    }

    // Members are destroyed in reverse order of declaration, so the registry outlives both the
    // printer and the bridge that work with it.
    qlpos::test::TempRegistry m_registry;
    qlpos::sim::CVirtualPrinter m_printer;
    Config m_config;
    std::unique_ptr<CServer> m_bridge;  // declared last: stops before the printer
};

// Every field of expected is in answer with that value; "*" stands for any value.
::testing::AssertionResult Holds(const Json& answer, const Json& expected) {
    // Walks the expected fields alone: extra fields in the answer, such as an id, are ignored,
    // with the exception of "error" below.
    for (const auto& [key, value] : expected.items()) {
        // This must come before the lookup: operator[] on a const Json has no defined result for a
        // missing key.
        if (!answer.contains(key))
            return ::testing::AssertionFailure() << "no " << key << " in " << answer;
        // The comparison respects JSON types: true and 1 differ, so an expected value has to be
        // written in the form the bridge answers with.
        if (value != "*" && answer[key] != value)
            return ::testing::AssertionFailure() << key << " differs in " << answer;
    }
    // An error that the row did not expect fails it even if the listed fields match. {{"result",
    // 0}} therefore also states that there was no error, while {"error", "*"} accepts any error
    // text but demands one.
    if (!expected.contains("error") && answer.contains("error"))
        return ::testing::AssertionFailure() << answer;
    return ::testing::AssertionSuccess();
}

// The rows run in order over one connection and build on each other: the printer is opened,
// claimed, enabled, disabled for one refused print, enabled again and closed, after which its
// alias is unknown. Moving a row changes what the later ones meet.
TEST_F(BridgeTest, EveryRequestKindIsAnsweredInTheShellsVocabulary) {
    StartBridge();
    CPage page(Port(), kShop);
    ASSERT_TRUE(page.Connected());
    // Two kinds of failure are told apart. A device that refuses answers with its result codes, as
    // PrintNormal does while disabled, and has no "error" field; a request the bridge cannot carry
    // out (unknown name, wrong argument type or count, a file path) answers with "error". Names
    // match regardless of case and come back in their proper spelling: "state" is answered as
    // "State".
    const struct {
        // In these braces a list becomes a JSON object when each element is a pair starting with a
        // string, and an array otherwise. {1000} is thus the one-element argument list [1000].
        Json request;
        Json expected;
    } cases[] = {
        {{{"dev", "p"}, {"open", "POSPrinter"}, {"name", "ReceiptPrinter"}},
         {{"dev", "p"}, {"call", "Open"}, {"result", 0}, {"ResultCode", 0}}},
        {{{"dev", "p"}, {"get", "state"}}, {{"get", "State"}, {"value", OPOS_S_IDLE}}},
        {{{"dev", "p"}, {"call", "ClaimDevice"}, {"args", {1000}}},
         {{"call", "ClaimDevice"}, {"result", 0}, {"ResultCodeExtended", 0}}},
        {{{"dev", "p"}, {"set", "DeviceEnabled"}, {"value", true}},
         {{"set", "DeviceEnabled"}, {"value", true}, {"ResultCode", 0}}},
        {{{"dev", "p"}, {"call", "PrintNormal"}, {"args", {PTR_S_RECEIPT, "Hello from a page\n"}}},
         {{"call", "PrintNormal"}, {"result", 0}}},
        {{{"dev", "p"}, {"call", "RetrieveStatistics"}, {"args", {""}}},
         {{"call", "RetrieveStatistics"}, {"pStatisticsBuffer", "*"}, {"ResultCode", "*"}}},
        {{{"dev", "p"}, {"set", "DeviceEnabled"}, {"value", false}}, {{"ResultCode", 0}}},
        {{{"dev", "p"}, {"call", "PrintNormal"}, {"args", {PTR_S_RECEIPT, "disabled\n"}}},
         {{"result", OPOS_E_DISABLED}, {"ResultCode", OPOS_E_DISABLED}, {"ResultText", "*"}}},
        {{{"dev", "p"}, {"set", "DeviceEnabled"}, {"value", true}}, {{"ResultCode", 0}}},
        {{{"dev", "p"}, {"call", "NoSuchMethod"}},
         {{"error", "unknown method NoSuchMethod of POSPrinter"}}},
        {{{"dev", "p"}, {"call", "ClaimDevice"}, {"args", {"soon"}}},
         {{"error", "argument 1 of ClaimDevice has the wrong type"}}},
        {{{"dev", "p"}, {"call", "ClaimDevice"}, {"args", {1.5}}},
         {{"error", "argument 1 of ClaimDevice has the wrong type"}}},
        {{{"dev", "p"}, {"call", "PrintNormal"}, {"args", {2}}},
         {{"error", "wrong argument count for PrintNormal"}}},
        {{{"dev", "p"}, {"get", "NoSuchProperty"}}, {{"error", "*"}}},
        {{{"dev", "p"}, {"set", "OpenResult"}, {"value", 0}},
         {{"error", "property OpenResult is read-only"}}},
        {{{"dev", "p"}, {"set", "RecLetterQuality"}, {"value", "yes"}},
         {{"error", "property RecLetterQuality takes a number"}}},
        {{{"dev", "x"}, {"get", "State"}}, {{"error", "unknown alias x"}}},
        {{{"dev", "p"}, {"open", "Scanner"}, {"name", "x"}}, {{"error", "*"}}},
        {{{"dev", "p"}, {"call", "PrintBitmap"}, {"args", {PTR_S_RECEIPT, "/etc/passwd", -11, -1}}},
         {{"error", "PrintBitmap names a file of this machine, which a page may not do"}}},
        {{{"dev", "p"},
          {"call", "setBitmap"},
          {"args", {1, PTR_S_RECEIPT, "/etc/passwd", -11, -1}}},
         {{"error", "*"}}},
        {{{"dev", "p"}, {"call", "UpdateFirmware"}, {"args", {"/etc/qlpos/firmware.bin"}}},
         {{"error", "*"}}},
        {{{"dev", "p"}, {"close", true}}, {{"call", "Close"}, {"result", 0}}},
        {{{"dev", "p"}, {"get", "State"}}, {{"error", "unknown alias p"}}},
        {{{"dev", "d"}, {"open", "CashDrawer"}, {"name", "QLStdCD"}}, {{"result", 0}}},
        {{{"dev", "d"}, {"call", "ClaimDevice"}, {"args", {1000}}}, {{"result", 0}}},
        {{{"dev", "d"}, {"set", "DeviceEnabled"}, {"value", 1}}, {{"ResultCode", 0}}},
        {{{"dev", "d"}, {"call", "OpenDrawer"}}, {{"result", 0}}},
    };
    for (const auto& row : cases) {
        const std::optional<Json> answer = page.Request(row.request);
        // No answer ends the test, because later rows depend on this one; a wrong answer is just
        // recorded, so one run shows the other mismatches as well.
        ASSERT_TRUE(answer) << row.request;
        EXPECT_TRUE(Holds(*answer, row.expected)) << row.request;
    }
    // The answers tell what the bridge reported. These two waits check that the text and the
    // drawer pulse also reached the printer.
    EXPECT_TRUE(m_printer.WaitForBytes("Hello from a page", 10s));
    EXPECT_TRUE(m_printer.WaitForCommands("drawer-kick", 1, 10s));
}

// An asynchronous job ends with its OutputCompleteEvent; a job that meets an empty roll
// raises an ErrorEvent that waits for the page's answer, and a retry after the paper is
// back prints it. The metrics count both.
TEST_F(BridgeTest, JobsCompleteWithEventsAndAnErrorWaitsForThePagesAnswer) {
    StartBridge();
    CPage page(Port(), kShop);
    ASSERT_TRUE(page.Connected());
    OpenPrinter(page);
    // From here on PrintNormal answers 0 once the job is accepted, and the outcome arrives later
    // as an event.
    ASSERT_TRUE(page.Request({{"dev", "p"}, {"set", "AsyncMode"}, {"value", 1}}));
    // Prints and returns the job's OutputID, read directly after the call so that it belongs to
    // this job. The lambda returns a value, so it cannot use ASSERT; without an answer it yields a
    // null Json, which matches no real id.
    const auto print = [&](const std::string& text) -> Json {
        const auto answer =
            page.Request({{"dev", "p"}, {"call", "PrintNormal"}, {"args", {PTR_S_RECEIPT, text}}});
        EXPECT_TRUE(answer && Holds(*answer, {{"result", 0}}));
        const auto id = page.Request({{"dev", "p"}, {"get", "OutputID"}});
        return id ? (*id)["value"] : Json();
    };
    const Json first = print("first job\n");
    const std::optional<Json> completed = page.WaitForEvent("OutputCompleteEvent");
    ASSERT_TRUE(completed);
    EXPECT_EQ((*completed)["OutputID"], first);

    // The printer answers the job's status request with an empty roll.
    m_printer.SetSensors({.paperEmpty = true});
    // The call still succeeds although the roll is empty: the job is merely accepted, and the
    // paper is missed when it is printed.
    const Json second = print("after the paper ran out\n");
    const std::optional<Json> error = page.WaitForEvent("ErrorEvent");
    ASSERT_TRUE(error);
    // "answer" is the number the page has to quote in its reply, so here its presence is all that
    // matters.
    EXPECT_TRUE(Holds(*error, {{"dev", "p"},
                               {"ResultCode", OPOS_E_EXTENDED},
                               {"ResultCodeExtended", OPOS_EPTR_REC_EMPTY},
                               {"ErrorLocus", OPOS_EL_OUTPUT},
                               {"answer", "*"}}));
    // The paper must be back before the reply goes out, or the retry would meet the empty roll
    // again and raise another ErrorEvent.
    m_printer.SetSensors({});
    // The reply names the question by its "answer" number and carries no id or alias. It goes out
    // through SendText because the test next waits for the job's event, not for a response to this
    // message.
    ASSERT_TRUE(page.SendText(
        Json{{"answer", (*error)["answer"]}, {"ErrorResponse", OPOS_ER_RETRY}}.dump()));
    const std::optional<Json> retried = page.WaitForEvent("OutputCompleteEvent");
    ASSERT_TRUE(retried);
    // A retry continues the same job, so it completes under the OutputID it was given at first.
    EXPECT_EQ((*retried)["OutputID"], second);
    EXPECT_TRUE(m_printer.WaitForBytes("after the paper ran out", 10s));

    // Both jobs count as completed and none as failed, since the retry succeeded. The error event
    // is still counted, and the last error code stays at OPOS_E_EXTENDED after the recovery.
    const qlpos::test::HttpAnswer metrics = qlpos::test::HttpGet(Port(), "/metrics");
    EXPECT_EQ(metrics.status, 200u);
    const std::string device = R"({class="POSPrinter",device="ReceiptPrinter"})";
    // The newline appended to each line in the search pins the end of the value: without it " 1"
    // would also match " 10".
    for (const std::string& line : {
             "qlpos_device_open" + device + " 1",
             "qlpos_device_claimed" + device + " 1",
             "qlpos_device_jobs_completed_total" + device + " 2",
             "qlpos_device_jobs_failed_total" + device + " 0",
             "qlpos_device_error_events_total" + device + " 1",
             "qlpos_device_last_error_code" + device + " " + std::to_string(OPOS_E_EXTENDED),
             std::string("qlpos_bridge_connections_total 1"),
         })
        EXPECT_NE(metrics.body.find(line + "\n"), std::string::npos) << line << "\n"
                                                                     << metrics.body;
}

// What a page may not do, each from a fresh connection.
TEST_F(BridgeTest, WhatAPageMayNotDoIsRefused) {
    m_config.token = "";
    StartBridge();
    const struct {
        const char* scenario;
        std::string origin;
        std::string target;
        std::string message;  // sent once connected
        bool connects;
        std::string expected;  // the error answered, or "end" when the bridge hangs up
    } cases[] = {
        {"a foreign origin", kForeign, "/ws", "", false, ""},
        {"a page without origin", "", "/ws", "", false, ""},
        {"another path", kShop, "/other", "", false, ""},
        {"card reader from an origin without cards", kOther, "/ws",
         R"({"id":1,"dev":"m","open":"MSR","name":"QL-80_MSR"})", true,
         "this origin may not read cards"},
        {"text that is not JSON", kShop, "/ws", "{nope", true, "a message is one JSON object"},
        {"a JSON array", kShop, "/ws", "[1,2]", true, "a message is one JSON object"},
        {"a request without id", kShop, "/ws", R"({"dev":"p","get":"State"})", true,
         "a request needs an integer id"},
        {"an answer to no question", kShop, "/ws", R"({"answer":5,"ErrorResponse":11})", true,
         "no such question"},
        {"a message over the bound", kShop, "/ws",
         R"({"id":1,"dev":"p","call":"PrintNormal","args":[2,")" + std::string(70000, 'x') +
             R"("]})",
         true, "end"},
    };
    // A new connection per row keeps a row that ends or upsets its connection from affecting the
    // next.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.scenario);
        CPage page(Port(), row.origin, row.target);
        ASSERT_EQ(page.Connected(), row.connects);
        // Rows that are turned away at the connection have no message to send and stop here.
        if (!row.connects) {
            EXPECT_TRUE(page.Refused());
            continue;
        }
        ASSERT_TRUE(page.SendText(row.message));
        // The row's 70000 characters exceed the bound of 65536, so no error is answered: the
        // connection ends.
        if (row.expected == "end") {
            EXPECT_TRUE(page.WaitForEnd());
            continue;
        }
        // Next takes whatever arrives. Most of these messages have no id by which an answer could
        // be matched to them.
        const std::optional<Json> answer = page.Next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->value("error", ""), row.expected) << *answer;
    }
    // The bridge still serves after all of them.
    CPage page(Port(), kShop);
    EXPECT_TRUE(page.Connected());
}

// The token is compared whole: a prefix (s3cre) and a longer text (s3cret2) both fail, as does
// leaving it out.
TEST_F(BridgeTest, WithATokenOnlyPagesThatKnowItConnect) {
    m_config.token = "s3cret";
    StartBridge();
    EXPECT_FALSE(CPage(Port(), kShop, "/ws").Connected());
    EXPECT_FALSE(CPage(Port(), kShop, "/ws?token=s3cre").Connected());
    EXPECT_FALSE(CPage(Port(), kShop, "/ws?token=s3cret2").Connected());
    // The right token does not stand in for a permitted origin; both conditions must hold.
    EXPECT_FALSE(CPage(Port(), kForeign, "/ws?token=s3cret").Connected());
    // The same server accepts the exact token, so the refusals above were not caused by a bridge
    // that takes no connections.
    EXPECT_TRUE(CPage(Port(), kShop, "/ws?token=s3cret").Connected());
}

// A page that goes away in the middle of a job (a closed tab) leaves nothing open behind:
// its printer is released and closed, and the printer's connection ends.
TEST_F(BridgeTest, ADroppedConnectionReleasesAndClosesItsDevices) {
    StartBridge();
    CPage first(Port(), kShop);
    ASSERT_TRUE(first.Connected());
    OpenPrinter(first);
    ASSERT_TRUE(first.Request({{"dev", "p"}, {"set", "AsyncMode"}, {"value", 1}}));
    // The 20 jobs, ids 100 to 119 with lines of 'a' to 't', are sent without reading an answer in
    // between, so that work is still queued when the page goes away.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(first.SendText(Json{{"id", 100 + i},
                                        {"dev", "p"},
                                        {"call", "PrintNormal"},
                                        {"args", {PTR_S_RECEIPT, std::string(40, 'a' + i) + "\n"}}}
                                       .dump()));
    }
    // Wait for the first line at the printer, so that printing has begun before the connection is
    // dropped.
    ASSERT_TRUE(m_printer.WaitForBytes(std::string(40, 'a'), 10s));
    const std::string open = R"(qlpos_device_open{class="POSPrinter",device="ReceiptPrinter"} 1)";
    // The metric must be there first; otherwise its absence later would prove nothing.
    ASSERT_NE(qlpos::test::HttpGet(Port(), "/metrics").body.find(open), std::string::npos);

    first.Drop();
    // Closing is seen from outside: the device leaves the metrics once Close has returned.
    bool closed = false;
    // Polls until the metric is gone or 20 seconds have passed. The single statement below is the
    // loop's whole body, and it also sets the flag that ends the loop.
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         !closed && std::chrono::steady_clock::now() < deadline;)
        closed = qlpos::test::HttpGet(Port(), "/metrics").body.find(open) == std::string::npos;
    EXPECT_TRUE(closed);
    EXPECT_FALSE(m_printer.Connected());
    const qlpos::test::HttpAnswer health = qlpos::test::HttpGet(Port(), "/health");
    EXPECT_EQ(health.status, 200u);
    // The page's session must be gone as well, not just its device.
    EXPECT_EQ(Json::parse(health.body)["sessions"], 0);
}

// A swiped card reaches a page of an origin marked for card data as a DataEvent, and its
// properties read in the clear there.
TEST_F(BridgeTest, ACardSwipeReachesACardOrigin) {
    StartBridge();
    CPage page(Port(), kShop);
    ASSERT_TRUE(page.Connected());
    // DataEventEnabled is set before the device is enabled. OPOS holds data events back while that
    // property is false, so the swipe can be delivered as soon as it is read.
    for (const Json& request : {
             Json{{"dev", "m"}, {"open", "MSR"}, {"name", "QL-80_MSR"}},
             Json{{"dev", "m"}, {"call", "ClaimDevice"}, {"args", {1000}}},
             Json{{"dev", "m"}, {"set", "DataEventEnabled"}, {"value", 1}},
             Json{{"dev", "m"}, {"set", "DeviceEnabled"}, {"value", 1}},
         }) {
        const auto answer = page.Request(request);
        ASSERT_TRUE(answer && Holds(*answer, {{"ResultCode", 0}})) << request;
    }
    // Enabling puts the printer's reader into its reading mode. The swipe has to wait for that
    // command to arrive.
    ASSERT_TRUE(m_printer.WaitForCommands("msr-read-mode", 1, 10s));
    const std::string account = "4111111111111111";
    // The first two tracks carry the same number, ended by ^ in the first and by = in the second,
    // so either one gives the expected account.
    ASSERT_TRUE(m_printer.Swipe("B" + account + "^DOE/JOHN^2512101", account + "=2512101",
                                "0112345678901234567890"));
    ASSERT_TRUE(page.WaitForEvent("DataEvent"));
    const auto number = page.Request({{"dev", "m"}, {"get", "AccountNumber"}});
    ASSERT_TRUE(number);
    // The full number is expected, without masking, because kShop is in cardOrigins.
    EXPECT_EQ((*number)["value"], account);
}

// A call that blocks on one device holds up no other device: while one page's ClaimDevice
// waits (for the page that holds the printer, or for a printer that does not take the
// connection yet), another page opens a drawer and reads it. The claim succeeds only once the
// printer is free, which happens after the other page was answered, so the claim was still
// waiting meanwhile.
TEST_F(BridgeTest, ACallThatWaitsOnOneDeviceHoldsUpNoOther) {
    StartBridge();
    // Kept because the restarted printer must listen on the same port: the registration made in
    // SetUp still points there.
    const std::uint16_t printerPort = m_printer.TcpPort();
    CPage holder(Port(), kShop);
    ASSERT_TRUE(holder.Connected());
    // Each case is a way to make a claim wait (hold) and a way to let it through (free). The
    // holder page outlives both rows, so the first case's free also closes its alias.
    const struct {
        const char* scenario;
        std::function<void()> hold;
        std::function<void()> free;
    } cases[] = {
        {"another page holds the claim", [&] { OpenPrinter(holder); },
         [&] {
             const auto released = holder.Request({{"dev", "p"}, {"call", "ReleaseDevice"}});
             EXPECT_TRUE(released && Holds(*released, {{"result", 0}}));
             EXPECT_TRUE(holder.Request({{"dev", "p"}, {"close", true}}));
         }},
        {"the printer does not listen", [&] { m_printer.Stop(); },
         [&] { EXPECT_TRUE(m_printer.StartTcp(printerPort)) << m_printer.LastError(); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.scenario);
        CPage waiter(Port(), kShop);
        CPage other(Port(), kOther);
        ASSERT_TRUE(waiter.Connected() && other.Connected());
        // Opened before hold runs, so the claim is the only request of this page that has to wait.
        const auto opened =
            waiter.Request({{"dev", "p"}, {"open", "POSPrinter"}, {"name", "ReceiptPrinter"}});
        ASSERT_TRUE(opened && Holds(*opened, {{"result", 0}}));
        row.hold();
        // A minute, far longer than the rest of the test needs.
        const Json claim{{"id", 99}, {"dev", "p"}, {"call", "ClaimDevice"}, {"args", {60000}}};
        // SendText returns without waiting for an answer. Request would block here until the claim
        // ended, and the other page could not be tried meanwhile.
        ASSERT_TRUE(waiter.SendText(claim.dump()));

        // The drawer is opened and read but not claimed, so Claimed is 0 and the state is idle.
        // These answers have to come while the claim is still outstanding.
        const struct {
            Json request;
            Json expected;
        } served[] = {
            {{{"dev", "d"}, {"open", "CashDrawer"}, {"name", "QLStdCD"}}, {{"result", 0}}},
            {{{"dev", "d"}, {"get", "Claimed"}}, {{"value", 0}}},
            {{{"dev", "d"}, {"get", "State"}}, {{"value", OPOS_S_IDLE}}},
        };
        for (const auto& step : served) {
            const std::optional<Json> answer = other.Request(step.request);
            ASSERT_TRUE(answer) << "no answer to " << step.request;
            EXPECT_TRUE(Holds(*answer, step.expected)) << step.request;
        }
        row.free();
        // The claim's answer is the first message the waiter gets after its open. Id 99 with
        // success shows that it went through once the printer was free and did not run into its
        // timeout.
        const std::optional<Json> claimed = waiter.Next();
        ASSERT_TRUE(claimed);
        EXPECT_TRUE(Holds(*claimed, {{"id", 99}, {"result", OPOS_SUCCESS}}));
    }
}

// A page's calls that wait for their device are bounded: one more is refused at once with
// its id, and once the device answers the page may call again.
TEST_F(BridgeTest, APagesPendingCallsAreBounded) {
    // Set before StartBridge, so that the server is built with it. Three matches the number of
    // requests in pending below.
    m_config.maxPending = 3;
    StartBridge();
    CPage page(Port(), kShop);
    ASSERT_TRUE(page.Connected());
    ASSERT_TRUE(page.Request({{"dev", "p"}, {"open", "POSPrinter"}, {"name", "ReceiptPrinter"}}));
    const std::uint16_t printerPort = m_printer.TcpPort();
    // With nothing listening on the port the claim cannot finish, which keeps the requests behind
    // it waiting too.
    m_printer.Stop();
    // The claim waits for the printer, and the reads queue behind it on the same device.
    const Json pending[] = {
        {{"id", 10}, {"dev", "p"}, {"call", "ClaimDevice"}, {"args", {60000}}},
        {{"id", 11}, {"dev", "p"}, {"get", "Claimed"}},
        {{"id", 12}, {"dev", "p"}, {"get", "Claimed"}},
    };
    for (const Json& request : pending)
        ASSERT_TRUE(page.SendText(request.dump()));
    // The claim and the two reads fill the bound of 3, so this fourth request is one too many.
    ASSERT_TRUE(page.SendText(Json{{"id", 13}, {"dev", "p"}, {"get", "State"}}.dump()));
    const std::optional<Json> refused = page.Next();
    ASSERT_TRUE(refused);
    // The refusal overtakes the three earlier requests. The whole object is compared: it holds the
    // id and the error and no result codes, since the device was not asked.
    EXPECT_EQ(*refused, (Json{{"id", 13}, {"error", "too many pending calls"}}));

    ASSERT_TRUE(m_printer.StartTcp(printerPort)) << m_printer.LastError();
    // One device's requests are answered in the order they were sent: 10, 11, 12.
    for (const Json& request : pending) {
        const std::optional<Json> answer = page.Next();
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["id"], request["id"]) << *answer;
        EXPECT_FALSE(answer->contains("error")) << *answer;
    }
    // The three answers have freed their places. Claimed is now 1, so the delayed claim did take
    // hold.
    const std::optional<Json> again = page.Request({{"dev", "p"}, {"get", "Claimed"}});
    ASSERT_TRUE(again);
    EXPECT_TRUE(Holds(*again, {{"value", 1}}));
}

// An image comes to the printer as data: the bytes of a bitmap in a JSON string, as they
// are (one character a byte) or as nibbles, are printed as the picture's raster.
TEST_F(BridgeTest, PrintMemoryBitmapPrintsTheImageDataOfTheMessage) {
    StartBridge();
    CPage page(Port(), kShop);
    ASSERT_TRUE(page.Connected());
    OpenPrinter(page);
    // 10 x 2 dots, the left half black; its 24-bit file has NULs and bytes above 0x7F.
    const std::vector<BYTE> bmp =
        qlpos::test::BuildBmp({{"#####.....", "#####....."}}, qlpos::test::BmpLayout::Rgb24);
    std::string raw;
    std::string nibbles;
    for (const BYTE b : bmp) {
        raw += WideToUtf8(std::u16string(1, static_cast<char16_t>(b)));
        nibbles += static_cast<char>('0' + (b >> 4));
        nibbles += static_cast<char>('0' + (b & 15));
    }
    // The last four bytes are the two rows. Ten dots need two bytes: the five black ones give
    // 11111000, which is 0xF8, and the rest are zero.
    const std::vector<BYTE> raster = {0x1B, 0x58, 0x34, 0x02, 0x02, 0xF8, 0x00, 0xF8, 0x00};
    const struct {
        const char* form;
        int conversion;
        std::string data;
    } cases[] = {
        {"bytes as characters", OPOS_BC_NONE, raw},
        {"nibbles", OPOS_BC_NIBBLE, nibbles},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.form);
        // Counted anew in each row, so that the check below sees this row's print alone.
        const std::size_t before = m_printer.CountCommands("raster");
        // Must precede the print: the property tells how the string in the message is to be read,
        // and it stays in force until it is set again.
        ASSERT_TRUE(
            page.Request({{"dev", "p"}, {"set", "BinaryConversion"}, {"value", row.conversion}}));
        const std::optional<Json> answer = page.Request(
            {{"dev", "p"},
             {"call", "PrintMemoryBitmap"},
             {"args", {PTR_S_RECEIPT, row.data, PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_LEFT}}});
        ASSERT_TRUE(answer);
        EXPECT_TRUE(Holds(*answer, {{"result", OPOS_SUCCESS}})) << *answer;
        // No wait is needed: AsyncMode was not switched on, so the answer comes after the
        // printing.
        EXPECT_EQ(m_printer.CountCommands("raster"), before + 1);
    }
    const std::vector<BYTE> received = m_printer.Received();
    std::size_t found = 0;
    // The search result is assigned inside the loop's condition. Stepping on by one byte after a
    // match is what keeps it from finding the same place again.
    for (auto at = received.begin();
         (at = std::search(at, received.end(), raster.begin(), raster.end())) != received.end();
         ++at)
        ++found;
    // One match for each form, so both ways of sending the image gave the same raster.
    EXPECT_EQ(found, 2u);
}

TEST_F(BridgeTest, ServesItsClientItsDemoPageAndItsHealth) {
    StartBridge();
    const struct {
        const char* target;
        unsigned status;
        const char* type;
        const char* contains;
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8", "<html"},
        {"/qlpos.js", 200, "text/javascript; charset=utf-8", "export"},
        {"/health", 200, "application/json", R"("status":"ok")"},
        {"/metrics", 200, "text/plain; version=0.0.4", "# TYPE qlpos_device_open gauge"},
        {"/etc/passwd", 404, "text/plain", "not found"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.target);
        const qlpos::test::HttpAnswer answer = qlpos::test::HttpGet(Port(), row.target);
        EXPECT_EQ(answer.status, row.status);
        // The type is compared as a whole, including the charset or version after the semicolon.
        EXPECT_EQ(answer.contentType, row.type);
        EXPECT_NE(answer.body.find(row.contains), std::string::npos) << answer.body;
    }
}

}  // namespace
