// Where SubmitOutput sends bytes while buffers are open, and what ClearOutput leaves behind.
// Anything routed into a buffer must not reach the printer: each case ends with one synchronous
// exchange, and the printer must have received exactly that.
#include "tests/service/printer/output/output_fixture.h"

namespace qlpos::test {
namespace {

// None stands for bytes that no buffer takes and that go to the printer at once.
enum class Buffer { PageMode, Transaction, Sideways, None };

Bytes BufferOf(const COutputEngine& engine, Buffer buffer) {
    switch (buffer) {
        case Buffer::PageMode:
            return engine.BufferBytes(OutputBuffer::PageMode);
        case Buffer::Transaction:
            return engine.BufferBytes(OutputBuffer::Transaction);
        case Buffer::Sideways:
            return engine.BufferBytes(OutputBuffer::Sideways);
        case Buffer::None:
            break;
    }
    return {};
}

// Shows the precedence: an open page comes before a collecting transaction, and that before
// sideways rotation. The first case makes all three eligible, and the later ones take the higher
// ranks away. Each job is submitted twice to show that a buffer appends rather than replaces.
TEST_F(OutputEngineTest, SubmitOutputRoutesToTheFirstOpenBuffer) {
    struct Case {
        const char* name;
        bool pageMode;
        TransactionState transaction;
        BYTE rotation;
        Buffer expected;
    };
    const Case cases[] = {
        {"page mode wins", true, TransactionState::Collecting, ROTATION_RIGHT90, Buffer::PageMode},
        {"collecting transaction", false, TransactionState::Collecting, ROTATION_LEFT90,
         Buffer::Transaction},
        {"suspended transaction lets sideways collect", false, TransactionState::Suspended,
         ROTATION_RIGHT90, Buffer::Sideways},
        {"sideways left", false, TransactionState::Off, ROTATION_LEFT90, Buffer::Sideways},
        {"upside down prints at once", false, TransactionState::Off, ROTATION_UPSIDE_DOWN,
         Buffer::None},
    };
    const Bytes job = Job(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.Reset();
        m_engine.SetPageModeOpen(c.pageMode);
        m_engine.SetTransaction(c.transaction);
        m_engine.SetRotation(c.rotation);
        // The printer's record grows over all cases, so only the bytes after this offset belong to
        // the current one.
        const size_t before = m_printer.Received().size();
        EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
        EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
        for (Buffer b : {Buffer::PageMode, Buffer::Transaction, Buffer::Sideways}) {
            Bytes expected;
            // The two buffers that were not chosen must stay empty.
            if (b == c.expected)
                expected = job + job;
            EXPECT_EQ(BufferOf(m_engine, b), expected);
        }
        // An empty send puts only the status request on the line. Once its reply is in, any job
        // bytes that had leaked out earlier have arrived as well, since the link keeps their
        // order.
        EXPECT_EQ(m_engine.SendAndWaitStatus(nullptr, 0), OPOS_SUCCESS);
        const Bytes received = m_printer.Received();
        Bytes sent(received.begin() + static_cast<std::ptrdiff_t>(before), received.end());
        Bytes expected;
        // Unbuffered, each 6-byte job is followed by its 2-byte request: 16 bytes, or 18 with the
        // closing exchange. A buffered case leaves just the closing 2.
        if (c.expected == Buffer::None)
            expected = job + kStatusRequest + job + kStatusRequest;
        EXPECT_EQ(sent, expected + kStatusRequest);
    }
}

// The mark serves a single send: the job skips the open page, goes out synchronously, and the mark
// is gone when SubmitOutput returns.
TEST_F(OutputEngineTest, ImmediateMarkBypassesAnOpenPageAndIsClearedAfterTheSend) {
    m_engine.SetPageModeOpen(true);
    m_engine.SetImmediateMark();
    const Bytes job = Job(1);
    EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
    EXPECT_FALSE(m_engine.ImmediateMark());
    EXPECT_TRUE(m_engine.BufferBytes(OutputBuffer::PageMode).empty());
    EXPECT_EQ(m_printer.Received(), job + kStatusRequest);
}

// The state turns busy when the job is queued, not when it is sent, and the first job gets number
// 1.
TEST_F(OutputEngineTest, AsyncModeQueuesWhenNoBufferIsOpen) {
    m_host.asyncMode = true;  // no thread: the job stays queued
    const Bytes job = Job(1);
    EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
    EXPECT_EQ(m_engine.QueuedJobs(), 1u);
    EXPECT_EQ(m_engine.OutputID(), 1);
    EXPECT_EQ(m_host.state.load(), OPOS_S_BUSY);
}

TEST_F(OutputEngineTest, ClearOutputEndsEveryBufferAndTurnsUpsideDownPrintingOff) {
    struct Case {
        const char* name;
        BYTE rotation;
        // What ClearOutput itself sends to the printer, before the closing exchange.
        Bytes written;
    };
    // Upside down alone has already taken effect at the printer and is turned off with three
    // bytes. Combined with sideways, nothing is written.
    const Case cases[] = {
        {"upside down", ROTATION_UPSIDE_DOWN, {0x1B, 0x7B, 0x30}},
        {"sideways with upside down", ROTATION_RIGHT90 | ROTATION_UPSIDE_DOWN, {}},
    };
    const Bytes job = Job(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.Reset();
        m_host.asyncMode = true;
        // Set again for each case, because ClearOutput resets the flag when it reports idle.
        m_host.flagWhenIdle = true;
        m_host.state = OPOS_S_IDLE;
        m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size()));  // queued
        m_engine.SetTransaction(TransactionState::Collecting);
        m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size()));
        // A collecting transaction would take the next job before the rotation is looked at.
        // Suspended, it keeps what it has and lets the job pass.
        m_engine.SetTransaction(TransactionState::Suspended);
        m_engine.SetRotation(c.rotation);
        // With upside down alone no buffer is open, so this job joins the queue instead.
        m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size()));
        // Opened last, since an open page would have taken the earlier jobs too.
        m_engine.SetPageModeOpen(true);
        m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size()));
        // Drops the busy entry from queueing, so the log checked below holds only what ClearOutput
        // causes.
        m_host.ClearLog();
        const size_t before = m_printer.Received().size();

        EXPECT_EQ(m_engine.ClearOutput(), OPOS_SUCCESS);
        EXPECT_EQ(m_host.resultCode.load(), OPOS_SUCCESS);
        EXPECT_EQ(m_engine.Transaction(), TransactionState::Off);
        EXPECT_EQ(m_engine.Rotation(), 0);
        EXPECT_FALSE(m_engine.PageModeOpen());
        for (Buffer b : {Buffer::PageMode, Buffer::Transaction, Buffer::Sideways})
            EXPECT_TRUE(BufferOf(m_engine, b).empty());
        EXPECT_EQ(m_engine.QueuedJobs(), 0u);
        // The order counts: the state is idle before the pending error events are removed, and the
        // idle event comes last so that the removal precedes it.
        EXPECT_EQ(m_host.Log(), (Timeline{"state 2", "remove-errors", "status 1001"}));
        EXPECT_FALSE(m_host.flagWhenIdle.load());

        m_host.asyncMode = false;
        EXPECT_EQ(m_engine.SendAndWaitStatus(nullptr, 0), OPOS_SUCCESS);
        const Bytes received = m_printer.Received();
        // The first case gives 3 + 2 = 5 bytes and the second 2, so none of the four jobs got
        // through.
        EXPECT_EQ(Bytes(received.begin() + static_cast<std::ptrdiff_t>(before), received.end()),
                  c.written + kStatusRequest);
    }
}

// The page staying open shows that the claim is checked before anything is cleared. The refusal is
// both returned and stored as the result code.
TEST_F(OutputEngineTest, ClearOutputOnAnUnclaimedPrinterIsRefused) {
    m_host.claimed = false;
    m_engine.SetPageModeOpen(true);
    EXPECT_EQ(m_engine.ClearOutput(), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(m_host.resultCode.load(), OPOS_E_NOTCLAIMED);
    EXPECT_TRUE(m_engine.PageModeOpen());
}

}  // namespace
}  // namespace qlpos::test
