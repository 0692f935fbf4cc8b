// Sleep and the tick count: a sleep lasts at least as long as asked and the tick count
// advances by at least that much.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/sync/sync.h"

namespace {

TEST(TickCount, AdvancesAcrossASleepByAtLeastItsLength) {
    const ULONGLONG before64 = GetTickCount64();
    const DWORD before32 = GetTickCount();
    const auto start = std::chrono::steady_clock::now();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_GE(GetTickCount64() - before64, 20u);
    // Unsigned difference: right even when the 32-bit count wraps in between.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before32), 20u);
}

TEST(TickCount, ThirtyTwoBitCountIsTheLowPartOfTheSixtyFourBitOne) {
    const ULONGLONG wide = GetTickCount64();
    const DWORD narrow = GetTickCount();
    // Taken one after the other: at most a few milliseconds apart (2 s of slack).
    EXPECT_LT(static_cast<DWORD>(narrow - static_cast<DWORD>(wide)), 2000u);
}

TEST(SleepZero, ReturnsAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    Sleep(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
