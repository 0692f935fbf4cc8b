// Card reading beside everything else a point-of-sale application does at once: swipes played
// from another thread while the application's thread reads the card properties, prints
// asynchronously and re-arms the reader, and the handlers read the card on the delivery
// thread. Meant for the ThreadSanitizer build as much as for the plain one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/service/msr/msr_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

using ConcurrentUse = MsrOnVirtualPrinter;

TEST_P(ConcurrentUse, SwipesWhileTheApplicationReadsAndPrints) {
    constexpr size_t kCards = 5;
    opos::POSPrinter printer;
    auto printed = std::make_shared<EventLog>();
    OpenAsyncPrinterAndMsr(printer, printed);

    std::thread swiper([this] {
        for (size_t card = 1; card <= kCards; ++card) {
            if (!m_sim.WaitForCommands("msr-read-mode", card, 20s))
                return;
            // Every other card comes in pieces, as over a slow link.
            if (card % 2 == 0) {
                m_sim.SwipeInPieces(kTrack1, kTrack2, kTrack3, 3, 2ms);
            } else {
                m_sim.Swipe(kTrack1, kTrack2, kTrack3);
            }
        }
    });

    size_t seen = 0;
    int jobs = 0;
    const bool done = PumpUntil([&] {
        // What an application's thread reads while cards come in.
        EXPECT_EQ(Text(PIDXMsr_CardTypeList), u"BANK");
        const std::u16string account = Text(PIDXMsr_AccountNumber);
        EXPECT_TRUE(account.empty() || account == std::u16string(kAccount.begin(), kAccount.end()));
        m_msr.GetPropertyNumber(PIDX_DataCount);
        if (jobs < 20 && printed->Entries().size() + 2 >= static_cast<size_t>(jobs)) {
            EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, u"line\n"), OPOS_SUCCESS);
            ++jobs;
        }
        const size_t count = m_recorder->Count();
        if (count > seen) {
            seen = count;
            if (seen < kCards) {
                m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
                m_msr.DeviceEnabled(true);
            }
        }
        return seen >= kCards;
    });
    swiper.join();
    ASSERT_TRUE(done) << seen << " cards";
    for (const SeenEvent& event : m_recorder->Events()) {
        EXPECT_EQ(event.kind, "data") << event.a << " " << event.extended;
        EXPECT_EQ(event.a, 0x0068254C);
        EXPECT_EQ(event.properties.at(PIDXMsr_Surname), u"DOE");
    }
    EXPECT_TRUE(PumpUntil([&] { return printed->Has("complete " + std::to_string(jobs)); }));
    EXPECT_EQ(printer.GetPropertyNumber(PIDXPtr_CoverOpen), 0);
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Transports, ConcurrentUse,
                         ::testing::Values(TcpTransport(), PtyTransport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
