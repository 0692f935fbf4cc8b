// The bridge in a real browser: headless Chromium loads a shop's page that prints a receipt
// with a barcode, waits for its OutputCompleteEvent, reads the printer's status, kicks the
// drawer and takes a card swipe, all through the web client. The page reports on the
// receipt itself, so the virtual printer is the test's witness. The same page from an origin
// the bridge does not know is refused. The bridge's own demo page prints a receipt and shows a
// swiped card, read back through the browser's DevTools (and saved as a screenshot when
// $QLPOS_SCREENSHOT_DIR names a folder).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/beast/core/detail/base64.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bridge/server.h"
#include "platform/automation/com.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "sim/virtual_printer.h"
#include "tests/bridge/page.h"
#include "tests/bridge/site.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_devices.h"
#include "tests/support/fixtures.h"

namespace {

using namespace std::chrono_literals;

const char* const kChromium = "/usr/bin/chromium";

// The shop's page. BRIDGE is replaced by the bridge's address.
const std::string kShopPage = R"(<!doctype html><html><body><script type="module">
import * as qlpos from "http://BRIDGE/qlpos.js";
const printer = await qlpos.open("POSPrinter", "ReceiptPrinter");
const say = (text) => printer.PrintNormal(qlpos.PTR_S_RECEIPT, text + "\n");
await printer.ClaimDevice(1000);
await printer.set("DeviceEnabled", true);
await printer.set("AsyncMode", true);
const completed = [];
let wake = () => {};
printer.on("OutputCompleteEvent", (event) => { completed.push(event.OutputID); wake(); });
await printer.PrintNormal(qlpos.PTR_S_RECEIPT, "Receipt from the browser\n");
await printer.PrintBarCode(qlpos.PTR_S_RECEIPT, "RCPT-42", qlpos.PTR_BCS_Code128, 80, 2,
                           qlpos.PTR_BC_CENTER, qlpos.PTR_BC_TEXT_BELOW);
const last = await printer.get("OutputID");
while (!completed.includes(last)) await new Promise((resolve) => { wake = resolve; });
await printer.set("AsyncMode", false);
await say(`completed ${last} cover ${await printer.get("CoverOpen")} empty ${await printer.get("RecEmpty")}`);
await printer.set("DeviceEnabled", false);
const refusal = await printer.PrintNormal(qlpos.PTR_S_RECEIPT, "disabled\n").catch((error) => error);
await printer.set("DeviceEnabled", true);
await say(`refused ${refusal.resultCode} ${refusal.resultText.split(" ")[0]}`);
const drawer = await qlpos.open("CashDrawer", "QLStdCD");
await drawer.ClaimDevice(1000);
await drawer.set("DeviceEnabled", true);
await drawer.OpenDrawer();
const msr = await qlpos.open("MSR", "QL-80_MSR");
await msr.ClaimDevice(1000);
msr.on("DataEvent", async () => {
  const number = await msr.get("AccountNumber");
  await say("card " + number.replace(/\d(?=\d{4})/g, "*"));
});
await msr.set("DataEventEnabled", true);
await msr.set("DeviceEnabled", true);
</script></body></html>)";

class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kChromium)) << "scripts/setup.sh installs chromium";
        ASSERT_NO_FATAL_FAILURE(qlpos::test::RegisterDemoDevices());
        ASSERT_TRUE(m_printer.StartTcp());
        ASSERT_NO_FATAL_FAILURE(qlpos::test::PointDemoPrinterAt(m_printer.TcpPort()));
    }

    // Starts the bridge for pages of the site's 127.0.0.1 origin (card data included), with
    // the site serving the shop's page.
    void Start() {
        qlpos::bridge::Config config;
        config.port = 0;
        m_bridge = std::make_unique<qlpos::bridge::CServer>(config);
        std::string error;
        ASSERT_TRUE(m_bridge->Start(&error)) << error;
        std::string page = kShopPage;
        page.replace(page.find("BRIDGE"), 6, "127.0.0.1:" + std::to_string(m_bridge->Port()));
        m_site = std::make_unique<qlpos::test::CSite>(page);
        // The bridge learns the site's origin once the site listens; a restart takes it.
        config.origins = {"http://127.0.0.1:" + std::to_string(m_site->Port())};
        config.cardOrigins = config.origins;
        config.port = m_bridge->Port();
        m_bridge.reset();
        m_bridge = std::make_unique<qlpos::bridge::CServer>(config);
        ASSERT_TRUE(m_bridge->Start(&error)) << error;
    }

    // Chromium as a user would start it, headless: with none of this process's environment
    // (a sanitizer build's settings would reach Chromium's own processes), kept off the
    // network, with a new empty profile, and sandboxed unless it runs as root, where Chromium
    // refuses its sandbox.
    std::vector<std::string> BrowserCommand() const {
        std::vector<std::string> command = {
            "/usr/bin/env",
            "-i",
            "PATH=/usr/bin:/bin",
            "HOME=" + m_profile.Path().string(),
            "LANG=C.UTF-8",
            kChromium,
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--hide-scrollbars",
            "--user-data-dir=" + (m_profile.Path() / "chromium").string()};
        if (geteuid() == 0)
            command.push_back("--no-sandbox");
        return command;
    }

    // A headless browser showing url until the test ends.
    std::unique_ptr<qlpos::test::CChildProcess> Browse(const std::string& url) {
        std::vector<std::string> command = BrowserCommand();
        command.push_back(url);
        const std::string program = command.front();
        command.erase(command.begin());
        return std::make_unique<qlpos::test::CChildProcess>(
            program, command, std::getenv("QLPOS_SHOW_BROWSER") == nullptr);
    }

    std::string Metrics() { return qlpos::test::HttpGet(m_bridge->Port(), "/metrics").body; }

    qlpos::test::TempRegistry m_registry;
    qlpos::test::TempDir m_profile;
    qlpos::sim::CVirtualPrinter m_printer;
    std::unique_ptr<qlpos::test::CSite> m_site;
    std::unique_ptr<qlpos::bridge::CServer> m_bridge;
};

TEST_F(BrowserTest, AShopPagePrintsReadsStatusKicksTheDrawerAndReadsACard) {
    Start();
    const auto browser = Browse("http://127.0.0.1:" + std::to_string(m_site->Port()) + "/");
    ASSERT_TRUE(browser->Running());
    // A browser starts in a few seconds; a loaded CI machine is given a minute.
    EXPECT_TRUE(m_printer.WaitForBytes("Receipt from the browser", 60s));
    EXPECT_TRUE(m_printer.WaitForBytes("completed ", 30s));
    EXPECT_TRUE(m_printer.WaitForBytes(" cover 0 empty 0\n", 30s));
    EXPECT_TRUE(m_printer.WaitForBytes("refused 105 OPOS_E_DISABLED\n", 30s));
    EXPECT_TRUE(m_printer.WaitForCommands("drawer-kick", 1, 30s));
    ASSERT_TRUE(m_printer.WaitForCommands("msr-read-mode", 1, 30s));
    const std::string account = "4111111111111111";
    ASSERT_TRUE(m_printer.Swipe("B" + account + "^DOE/JOHN^2512101", account + "=2512101",
                                "0112345678901234567890"));
    EXPECT_TRUE(m_printer.WaitForBytes("card ************1111\n", 30s));
    EXPECT_NE(
        Metrics().find(
            R"(qlpos_device_jobs_completed_total{class="POSPrinter",device="ReceiptPrinter"} 2)"),
        std::string::npos);
}

TEST_F(BrowserTest, TheSamePageFromAForeignOriginIsRefused) {
    Start();
    // localhost is another origin than 127.0.0.1, though the same site.
    const auto browser = Browse("http://localhost:" + std::to_string(m_site->Port()) + "/");
    ASSERT_TRUE(browser->Running());
    bool refused = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         !refused && std::chrono::steady_clock::now() < deadline;)
        refused = Metrics().find("qlpos_bridge_refused_total 1\n") != std::string::npos;
    EXPECT_TRUE(refused);
    EXPECT_NE(Metrics().find("qlpos_bridge_connections_total 0\n"), std::string::npos);
    EXPECT_TRUE(m_printer.Received().empty());
}

// The bridge's demo page, as a person sees it: it prints a receipt (#print), and shows the
// card swiped on the printer's reader, masked, with the holder's name.
TEST_F(BrowserTest, TheDemoPagePrintsAReceiptAndShowsASwipedCard) {
    // The demo page is the bridge's own, which may read cards once its origin is marked so.
    qlpos::bridge::Config config;
    config.port = 0;
    m_bridge = std::make_unique<qlpos::bridge::CServer>(config);
    std::string error;
    ASSERT_TRUE(m_bridge->Start(&error)) << error;
    config.port = m_bridge->Port();
    config.cardOrigins = {"http://127.0.0.1:" + std::to_string(config.port)};
    m_bridge.reset();
    m_bridge = std::make_unique<qlpos::bridge::CServer>(config);
    ASSERT_TRUE(m_bridge->Start(&error)) << error;

    // Chromium says where its DevTools listen on its standard error, which goes to the pipe.
    std::vector<std::string> command = BrowserCommand();
    command.push_back("--remote-debugging-port=0");
    command.insert(command.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1"});
    qlpos::test::CChildProcess browser("/bin/sh", command);
    ASSERT_TRUE(browser.Running());
    const std::string marker = "DevTools listening on ws://127.0.0.1:";
    std::string line;
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         line.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline;)
        line = browser.ReadLine(5s);
    ASSERT_NE(line.find(marker), std::string::npos) << "Chromium did not start its DevTools";
    const std::string endpoint = line.substr(line.find(marker) + marker.size());
    const auto port = static_cast<std::uint16_t>(std::stoi(endpoint));
    qlpos::test::CPage tools(port, "", endpoint.substr(endpoint.find('/')));
    ASSERT_TRUE(tools.Connected());
    const std::optional<qlpos::test::Json> target = tools.Request(
        {{"method", "Target.createTarget"},
         {"params", {{"url", "http://127.0.0.1:" + std::to_string(config.port) + "/#print"}}}});
    ASSERT_TRUE(target && target->contains("result")) << (target ? target->dump() : "");
    qlpos::test::CPage page(port, "",
                            "/devtools/page/" + (*target)["result"]["targetId"].get<std::string>());
    ASSERT_TRUE(page.Connected());
    ASSERT_TRUE(page.Request(
        {{"method", "Emulation.setDeviceMetricsOverride"},
         {"params",
          {{"width", 1100}, {"height", 640}, {"deviceScaleFactor", 1}, {"mobile", false}}}}));

    ASSERT_TRUE(m_printer.WaitForCommands("msr-read-mode", 1, 60s));
    const std::string account = "4111111111111111";
    ASSERT_TRUE(m_printer.Swipe("B" + account + "^DOE/JOHN^2512101", account + "=2512101",
                                "0112345678901234567890"));
    EXPECT_TRUE(m_printer.WaitForBytes("Thank you!", 30s));
    // Answered once the page has shown the card (its log says so last) and the receipt's
    // completion.
    const std::optional<qlpos::test::Json> shown =
        page.Request({{"method", "Runtime.evaluate"},
                      {"params",
                       {{"expression", R"(new Promise((resolve) => {
              const text = (id) => document.getElementById(id).textContent;
              const check = () => text("log").includes("card swiped") && text("job").endsWith("printed") &&
                                  resolve([text("card"), text("holder"), text("job")].join("|"));
              new MutationObserver(check).observe(document.body,
                  {subtree: true, childList: true, characterData: true});
              check();
            }))"},
                        {"awaitPromise", true},
                        {"returnByValue", true}}}});
    ASSERT_TRUE(shown);
    const std::string seen = (*shown)["result"]["result"].value("value", "");
    EXPECT_EQ(seen.substr(0, seen.find('|')),
              "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20221111")
        << seen;
    EXPECT_NE(seen.find("|JOHN DOE|"), std::string::npos) << seen;

    const std::optional<qlpos::test::Json> shot =
        page.Request({{"method", "Page.captureScreenshot"}, {"params", {{"format", "png"}}}});
    ASSERT_TRUE(shot);
    const std::string data = (*shot)["result"].value("data", "");
    std::string png(boost::beast::detail::base64::decoded_size(data.size()), '\0');
    png.resize(boost::beast::detail::base64::decode(png.data(), data.data(), data.size()).first);
    ASSERT_EQ(png.substr(0, 4), "\x89PNG");
    if (const char* folder = std::getenv("QLPOS_SCREENSHOT_DIR"))
        std::ofstream(std::filesystem::path(folder) / "bridge-demo.png", std::ios::binary) << png;
}

}  // namespace
