// Card replies in the ring: the card reader takes a reply only through its LF, what follows it
// goes on to the printer, and the rest of a reply taken torn is dropped by the reader up to its
// LF, so that card digits (which carry the status bits) never reach the printer.
#include <thread>

#include "tests/service/ports/scripted_port.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

using Kind = ScriptedPort::Kind;

constexpr BYTE ETX = 0x03;
constexpr BYTE LF = 0x0A;

const Bytes kHead = {STX, 'F', '1', '1', '1', '4', '1', '1', '1'};
const Bytes kTail = {'3', '3', ETX, LF};

class CardReplies : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        m_windows.Serve(&m_port);
        ASSERT_TRUE(m_port.Attach(m_windows.Printer(), PORT_CLIENT_PRINTER));
        ASSERT_TRUE(m_port.Attach(m_windows.Msr(), PORT_CLIENT_MSR));
    }

    RecordingPrinter m_printer;
    ScriptedPort m_port{GetParam()};
    ClientWindows m_windows{&m_printer};  // gone before the port it serves
};

TEST_P(CardReplies, AWholeReplyIsTakenAndWhatFollowsGoesToThePrinter) {
    ASSERT_TRUE(m_port.Feed(kHead + kTail + Bytes{0x30}));
    ASSERT_TRUE(m_windows.Sync());
    EXPECT_EQ(m_windows.PortDataTo(m_windows.Msr()), 1);
    m_printer.Forget();
    m_windows.Forget();

    EXPECT_TRUE(m_port.WaitForCardReply(0));
    CSecureBytes reply;
    EXPECT_TRUE(m_port.TakeCardReply(&reply));
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), kHead + kTail);
    EXPECT_EQ(m_port.Held(), Bytes{0x30});
    EXPECT_EQ(m_printer.Handed(), Bytes{0x30});
    ASSERT_TRUE(m_windows.Sync());
    EXPECT_EQ(m_windows.PortDataTo(m_windows.Printer()), 1);

    EXPECT_FALSE(m_port.TakeCardReply(&reply)) << "no reply at the read index";
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(m_port.WaitForCardReply(0));
}

TEST_P(CardReplies, AWaitEndsWhenTheLineFeedComes) {
    ASSERT_TRUE(m_port.Feed(kHead));
    EXPECT_FALSE(m_port.WaitForCardReply(0));
    std::thread rest([this] { m_port.Feed(kTail); });
    EXPECT_TRUE(m_port.WaitForCardReply(10000));
    rest.join();
    CSecureBytes reply;
    EXPECT_TRUE(m_port.TakeCardReply(&reply));
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), kHead + kTail);
    EXPECT_TRUE(m_port.Held().empty());
}

TEST_P(CardReplies, TheRestOfATornReplyIsDroppedUpToItsLineFeed) {
    ASSERT_TRUE(m_port.Feed(kHead));
    CSecureBytes reply;
    EXPECT_FALSE(m_port.TakeCardReply(&reply)) << "taken torn";
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), kHead);
    ASSERT_TRUE(m_windows.Sync());
    m_printer.Forget();
    m_windows.Forget();

    // The rest, and a status reply behind it in the same chunk.
    ASSERT_TRUE(m_port.Feed(kTail + Bytes{0x31}));
    ASSERT_TRUE(m_windows.Sync());
    EXPECT_EQ(m_port.Held(), Bytes{0x31});
    EXPECT_EQ(m_printer.Handed(), Bytes{0x31}) << "the status, not a card digit";
    EXPECT_EQ(m_windows.PortDataTo(m_windows.Msr()), 0);

    // Later data is the printer's again.
    m_printer.Forget();
    ASSERT_TRUE(m_port.Feed({0x32}));
    EXPECT_EQ(m_port.Held(), (Bytes{0x31, 0x32}));
}

TEST_P(CardReplies, ANewReplyAfterATornOneIsKept) {
    ASSERT_TRUE(m_port.Feed(kHead));
    CSecureBytes reply;
    EXPECT_FALSE(m_port.TakeCardReply(&reply));
    ASSERT_TRUE(m_port.Feed(kHead + kTail));
    ASSERT_TRUE(m_windows.Sync());
    EXPECT_EQ(m_port.Held(), kHead + kTail);
    EXPECT_TRUE(m_port.TakeCardReply(&reply));
}

INSTANTIATE_TEST_SUITE_P(Readers, CardReplies, ::testing::Values(Kind::Serial, Kind::Stream),
                         [](const auto& info) {
                             return info.param == Kind::Serial ? "Serial" : "Stream";
                         });

}  // namespace
}  // namespace qlpos::test
