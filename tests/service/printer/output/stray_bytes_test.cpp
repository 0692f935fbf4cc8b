// Stray bytes from the printer that begin like a card reply (STX ...) and never end: the status
// reply a print then waits for arrives behind them, and must reach the print instead of being
// read as part of the unfinished card reply.
#include "tests/service/printer/output/output_fixture.h"

namespace qlpos::test {
namespace {

const Bytes kStray = {0x02, 0x02, 0x02, 0x1B, 0x4D, 0x31, 0x02, 0x46, 0x31};

class StrayBytesTest : public OutputEngineTest {
  protected:
    // The stray bytes, held in the ring before the print starts.
    void SendStray() {
        ASSERT_TRUE(m_printer.Send(kStray));
        ASSERT_TRUE(m_printer.WaitUntilSent(kPatience));
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (m_port->RingCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_NE(m_port->RingCount(), 0u);
    }
};

TEST_F(StrayBytesTest, ASynchronousSendGetsTheReplyThatCameBehindThem) {
    m_engine.SetStatusReplyLimit(500);
    SendStray();
    const Bytes job = Job(1);
    EXPECT_EQ(m_engine.SendAndWaitStatus(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
    EXPECT_EQ(Occurrences(job), 1u);
}

TEST_F(StrayBytesTest, AnAsynchronousJobCompletesOnceWithoutAnError) {
    m_engine.SetStatusReplyLimit(500);
    GoAsync();
    SendStray();
    const Bytes job = Job(1);
    ASSERT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("complete 1"));
    // The window reads the stray bytes as they are ('1' reads as a paper-empty status), but
    // nothing is taken for an error of the job.
    for (const std::string& entry : m_host.Events())
        EXPECT_NE(entry.rfind("error", 0), 0u) << entry;
    EXPECT_EQ(Occurrences(job), 1u);
}

}  // namespace
}  // namespace qlpos::test
