// Stopping the output thread while it is stuck inside a port Write: the stop keeps to its
// limit, and the thread, which outlives the engine and its host, keeps the port alive until the
// Write returns and then ends without touching either.
#include <sys/ioctl.h>

#include <chrono>

#include "tests/platform/comm/comm_peers.h"
#include "tests/service/printer/output/output_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stopping must end within 1000 ms; the slack covers a loaded two-core machine.
constexpr auto kStopBound = 1000ms + 1000ms;

// Signalled when the port object has been deleted.
struct PortGone {
    CMutex lock;
    std::condition_variable changed;
    bool gone GUARDED_BY(lock) = false;
};

TEST(OutputThreadStop, ThreadBlockedInAWriteOutlivesTheEngineAndKeepsThePortUntilItReturns) {
    LoopbackListener listener;  // accepts and never reads
    auto gone = std::make_shared<PortGone>();
    std::shared_ptr<CLan> port(new CLan(u"127.0.0.1", listener.Port()), [gone](CLan* lan) {
        while (lan->OpenCount() > 0)
            lan->Close();
        delete lan;
        {
            CLock lock(gone->lock);
            gone->gone = true;
        }
        gone->changed.notify_all();
    });
    ASSERT_TRUE(port->Open());
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    auto host = std::make_unique<FakeHost>();
    host->port = port.get();
    host->asyncMode = true;
    host->retain = [weak = std::weak_ptr<CLan>(port)] { return weak.lock(); };
    auto engine = std::make_unique<COutputEngine>(*host);
    ASSERT_TRUE(engine->StartOutputThread());

    // Far more than the loopback buffers hold: the send blocks while nobody reads.
    const Bytes job(64u << 20, 0x41);
    ASSERT_EQ(engine->SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
    const auto arrived = Clock::now() + kPatience;
    int queued = 0;
    while (queued == 0 && Clock::now() < arrived) {
        ASSERT_TRUE(WaitReadable(peer, kPatience));
        ioctl(peer, FIONREAD, &queued);
    }
    ASSERT_GT(queued, 0);

    const auto start = Clock::now();
    engine->StopOutputThread();
    EXPECT_LT(Clock::now() - start, kStopBound);
    EXPECT_FALSE(engine->OutputThreadRunning());
    EXPECT_EQ(engine->QueuedJobs(), 0u);
    EXPECT_EQ(host->state.load(), OPOS_S_IDLE);

    // The engine and its host go while the thread is still inside the Write.
    engine.reset();
    host.reset();
    port.reset();
    {
        CLock lock(gone->lock);
        EXPECT_FALSE(gone->gone);  // the thread's share keeps it
    }
    // The printer hangs up: the send fails, the thread ends and lets go of the port.
    close(peer);
    CLock lock(gone->lock);
    EXPECT_TRUE(gone->changed.wait_for(lock.Std(), kPatience,
                                       [&]() REQUIRES(gone->lock) { return gone->gone; }));
}

}  // namespace
}  // namespace qlpos::test
