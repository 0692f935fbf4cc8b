// The status reply limit grows with the transmission: its bytes at the link's speed, its lines
// and raster rows at the printing speed, scaled with the base limit. Against the virtual
// printer, a long job whose reply comes after the base limit (a printer still printing it) is
// completed once, not declared dead and sent again.
#include "service/printer/output/reply_limit.h"

#include "tests/service/printer/output/output_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

struct LimitCase {
    const char* name;
    JobWork work;
    DWORD link;  // bytes a second; 0: a stream link
    DWORD base;
    DWORD expected;
};

const LimitCase kLimits[] = {
    {"status request alone", {2, 0, 0}, 0, 5000, 5000},
    {"a text line on a stream link", {64, 1, 0}, 0, 5000, 5100},
    {"2.9 MB on a stream link", {2900000, 0, 0}, 0, 5000, 5000 + 44250},
    {"2.9 MB at 115200 baud", {2900000, 0, 0}, 115200 / 11, 5000, 5000 + 276928},
    {"60 lines", {600, 60, 0}, 0, 5000, 5000 + 9 + 6000},
    {"a 2000-row image", {2000 * 72, 0, 2000}, 0, 5000, 5000 + 2197 + 5000},
    {"60 lines, base scaled to 300 ms", {600, 60, 0}, 0, 300, 300 + 360},
    {"beyond every bound", {~0ULL / 2, 0, 0}, 1, 5000, 0x7FFFFFFF},
};

TEST(ReplyLimit, GrowsWithTheBytesLinesAndRowsOfTheTransmission) {
    for (const LimitCase& c : kLimits) {
        EXPECT_EQ(ReplyLimitFor(c.work, c.link, c.base), c.expected) << c.name;
    }
}

TEST(ReplyLimit, MeasuresLineFeedsAndRasterBandsOfAJob) {
    // "ab" LF, a band of 2 rows of 3 bytes whose data holds line feeds, LF.
    const Bytes job = {'a',  'b',  0x0A, 0x1B, 'X',  '4',  3,   2,
                       0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A};
    const JobWork work = MeasureJob(job.data(), job.size());
    EXPECT_EQ(work.bytes, job.size());
    EXPECT_EQ(work.lines, 2u);
    EXPECT_EQ(work.rasterRows, 2u);
    EXPECT_EQ(SerialBytesPerSecond(u"9600"), 872u);
    EXPECT_EQ(SerialBytesPerSecond(u"fast"), 0u);
    EXPECT_EQ(SerialBytesPerSecond(u""), 0u);
}

// A job of lines text lines.
Bytes LongJob(int lines) {
    Bytes job;
    for (int i = 0; i < lines; ++i) {
        const std::string line = "LINE " + std::to_string(i) + "\n";
        job.insert(job.end(), line.begin(), line.end());
    }
    return job;
}

// The printer's 6 s and 15 s answers to long jobs, scaled with the base limit (5000 -> 300 ms).
struct SlowAnswerCase {
    const char* name;
    int lines;
    std::chrono::milliseconds delay;
};

const SlowAnswerCase kSlowAnswers[] = {
    {"6 s for 100 lines", 100, 360ms},
    {"15 s for 200 lines", 200, 900ms},
};

constexpr DWORD kScaledBaseMs = 300;

TEST_F(OutputEngineTest, ALongJobWhoseReplyComesAfterTheBaseLimitSucceedsSynchronously) {
    m_engine.SetStatusReplyLimit(kScaledBaseMs);
    for (const SlowAnswerCase& c : kSlowAnswers) {
        SCOPED_TRACE(c.name);
        m_printer.SetReplyDelay(c.delay);
        const Bytes job = LongJob(c.lines);
        EXPECT_EQ(m_engine.SendAndWaitStatus(job.data(), static_cast<DWORD>(job.size())),
                  OPOS_SUCCESS);
        EXPECT_EQ(Occurrences(job), 1u);
    }
}

TEST_F(OutputEngineTest, ALongJobWhoseReplyComesAfterTheBaseLimitCompletesOnceAsynchronously) {
    m_engine.SetStatusReplyLimit(kScaledBaseMs);
    m_host.onEvent = [this](const EventRecord& record) {
        if (record.kind == EventKind::Error)
            m_window->Answer(OPOS_ER_RETRY);
    };
    GoAsync();
    for (const SlowAnswerCase& c : kSlowAnswers) {
        SCOPED_TRACE(c.name);
        m_printer.SetReplyDelay(c.delay);
        const Bytes job = LongJob(c.lines);
        ASSERT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
        const std::string completion = "complete " + std::to_string(m_engine.OutputID());
        ASSERT_TRUE(m_host.WaitFor(completion));
        EXPECT_EQ(Occurrences(job), 1u);
    }
    EXPECT_EQ(m_host.Events(), (Timeline{"complete 1", "complete 2"}));
}

// A printer that stops reading for 13 s (scaled) near the end of a 2.9 MB job: the job's own
// limit covers it, so the job is neither reported nor sent again.
TEST_F(OutputEngineTest, APrinterStalledDuringALargeJobCompletesItOnceWithoutAnError) {
    m_engine.SetStatusReplyLimit(kScaledBaseMs);
    GoAsync();
    // A drawer kick marks the job, so that its copies can be counted in the printer's log.
    Bytes job = {0x1B, 'p', 0, 10, 10};
    job.resize(2900000, 'x');
    job.push_back(0x0A);
    m_printer.StallAfter(job.size() - 64 * 1024, 780ms);
    ASSERT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("complete 1"));
    EXPECT_EQ(m_host.Events(), (Timeline{"complete 1"}));
    EXPECT_EQ(m_printer.CountCommands("drawer-kick"), 1u);
}

}  // namespace
}  // namespace qlpos::test
