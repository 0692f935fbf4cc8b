// The virtual printer's card swipes beyond the plain reply: pieces that add up to the reply,
// and the masked account number of its log entry.
#include <gtest/gtest.h>

#include "sim/card_swipe.h"

namespace qlpos::sim {
namespace {

TEST(CardSwipe, PiecesAddUpToTheReply) {
    const std::vector<BYTE> reply = {1, 2, 3, 4, 5, 6, 7};
    for (const std::size_t count : {1u, 2u, 3u, 7u, 20u}) {
        SCOPED_TRACE(count);
        const auto pieces = SplitReply(reply, count);
        EXPECT_EQ(pieces.size(), std::min<std::size_t>(count, reply.size()));
        std::vector<BYTE> joined;
        for (const auto& piece : pieces) {
            EXPECT_FALSE(piece.empty());
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, reply);
    }
}

TEST(CardSwipe, TheLogShowsOnlyTheLastFourDigits) {
    struct Case {
        const char* track;
        const char* masked;
    };
    const Case cases[] = {
        {"B4111111111111111^DOE/JOHN^2512101", "************1111"},
        {"4111111111111234=2512101", "************1234"},
        {"123", "123"},
        {"", ""},
        {"BNODIGITS^X", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskedAccountNumber(c.track), c.masked) << c.track;
    const auto entry = DescribeCardReply(
        {1, 2}, {"B4111111111111111^DOE/JOHN^2512101", "4111111111111111=2512101", ""}, 123);
    EXPECT_EQ(entry.dump(),
              R"({"cmd":"card-reply","tracks":[1,2],"account":"************1111","bytes":123})");
}

}  // namespace
}  // namespace qlpos::sim
