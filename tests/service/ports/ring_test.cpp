// The input ring's rules, as one table: each case is a list of steps, each append saying
// whether its chunk must be kept or lost whole; the held bytes must always be the kept ones
// in order, and every position outside them 0.
#include <deque>
#include <string>

#include "tests/service/ports/scripted_port.h"

namespace qlpos::test {
namespace {

struct Step {
    // Unscoped on purpose of use: Step::Append and the rest are reached through the struct, so
    // they do not clash with the helper functions of the same names below.
    enum Kind { Append, Pop, Clear } kind;
    DWORD count = 0;   // bytes appended or popped
    bool kept = true;  // Append: the chunk is held afterwards
};

// With kept false the chunk is still offered to the port, but the model does not take it over.
Step Append(DWORD count, bool kept = true) {
    return {Step::Append, count, kept};
}
Step Pop(DWORD count) {
    return {Step::Pop, count, true};
}
Step Clear() {
    return {Step::Clear, 0, true};
}

struct RingCase {
    std::string name;
    std::vector<Step> steps;
    DWORD held;  // bytes held at the end
};

class RingRules : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingRules, HoldKeptChunksInOrderAndZeroEverythingElse) {
    // The port is never attached or opened, so no reader runs and the test thread alone changes
    // the ring.
    ScriptedPort port(ScriptedPort::Kind::Stream);
    std::deque<BYTE> expected;
    BYTE next = 1;  // never 0, so a zeroed position cannot pass for data
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Append: {
                Bytes chunk(step.count);
                for (BYTE& b : chunk) {
                    b = next;
                    // The values run 1 to 255 and start again at 1. Since 1024 is 4 * 255 + 4, a
                    // second chunk of 1024 starts at 5, so swapped chunks do not look alike.
                    next = next == 255 ? 1 : next + 1;
                }
                port.AppendChunk(chunk.data(), step.count);
                // A lost chunk has used up its values all the same, so the next kept chunk shows a
                // gap in the pattern where it was.
                if (step.kept)
                    expected.insert(expected.end(), chunk.begin(), chunk.end());
                break;
            }
            case Step::Pop:
                for (DWORD i = 0; i < step.count; ++i) {
                    // Popping an empty ring must give 0 and leave the count at 0, which the checks
                    // after the step confirm.
                    const BYTE want = expected.empty() ? 0 : expected.front();
                    if (!expected.empty())
                        expected.pop_front();
                    ASSERT_EQ(port.PopRingByte(), want) << "pop " << i;
                }
                break;
            case Step::Clear:
                port.ClearRing();
                expected.clear();
                break;
        }
        // Checked after each step, so a failure stops the case at the step that caused it and not
        // at the end.
        ASSERT_EQ(port.RingCount(), expected.size());
        ASSERT_TRUE(port.OutsideHeldIsZero());
    }
    EXPECT_EQ(port.RingCount(), GetParam().held);
    EXPECT_EQ(port.Held(), Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(port.PeekRing(port.RingCount()), 0) << "nothing beyond the held bytes";
}

// The wrap case holds 3000 - 2500 + 2000 - 100 = 2400 after 5000 bytes went in. One position stays
// free: 3 * 1024 + 1023 = 4095 fits, and one byte more does not. From 3100, a chunk of 1024 would
// make 4124 and is lost, while 995 makes exactly 4095.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingRules,
    ::testing::Values(
        RingCase{"FreshPortIsEmpty", {}, 0}, RingCase{"ChunkIsAppended", {Append(10)}, 10},
        RingCase{"PopTakesTheOldestAndZeroesIt", {Append(5), Pop(2)}, 3},
        RingCase{"PopOnEmptyGivesZeroAndChangesNothing", {Append(2), Pop(2), Pop(3)}, 0},
        RingCase{"IndicesWrapPast4095",
                 {Append(1000), Append(1000), Append(1000), Pop(2500), Append(1000), Append(1000),
                  Pop(100)},
                 2400},
        RingCase{"HoldsAtMost4095",
                 {Append(1024), Append(1024), Append(1023), Append(1024), Append(1, false)},
                 4095},
        RingCase{"ChunkEqualToFreeSpaceIsDropped",
                 {Append(1024), Append(1024), Append(1024), Append(1024, false)},
                 3072},
        RingCase{"ChunkOf1024While3100HeldIsDroppedWhole",
                 {Append(1000), Append(1000), Append(1000), Append(100), Append(1024, false)},
                 3100},
        RingCase{"DroppedChunkLeavesRoomForASmallerOne",
                 {Append(1000), Append(1000), Append(1000), Append(100), Append(1024, false),
                  Append(995)},
                 4095},
        RingCase{"ClearEmptiesAndZeroesAll",
                 {Append(1000), Append(1000), Pop(1500), Append(900), Clear()},
                 0},
        RingCase{"AppendAfterClearIsHeld", {Append(700), Clear(), Append(3)}, 3}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
