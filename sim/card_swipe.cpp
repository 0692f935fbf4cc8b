/*
 * Prepares a simulated card reader's reply and its log entry: SplitReply cuts the bytes into
 * pieces, and DescribeCardReply records what was sent, with the account number passed through
 * MaskedAccountNumber.
 */
#include "sim/card_swipe.h"

#include <algorithm>

namespace qlpos::sim {

std::vector<std::vector<BYTE>> SplitReply(std::span<const BYTE> reply, std::size_t count) {
    std::vector<std::vector<BYTE>> pieces;
    count = std::max<std::size_t>(1, std::min(count, reply.size()));
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // Dividing what is left by the pieces left uses up every byte: 10 bytes in 3 pieces give
        // 3, 3 and 4. As count is limited to the size, only an empty reply gives an empty piece.
        const std::size_t size = (reply.size() - at) / (count - k);
        pieces.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(at),
                            reply.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return pieces;
}

std::string MaskedAccountNumber(std::string_view track) {
    std::size_t start = 0;
    if (!track.empty() && (track[0] < '0' || track[0] > '9'))
        start = 1;  // the format letter of track 1
    // "B1234567890^NAME" ends at the "^" and gives "******7890".
    const std::size_t end = std::min(track.find_first_of("^="), track.size());
    std::string account;
    for (std::size_t i = start; i < end; ++i) {
        if (track[i] >= '0' && track[i] <= '9')
            account += track[i];
    }
    const std::size_t shown = std::min<std::size_t>(4, account.size());
    std::fill(account.begin(), account.end() - static_cast<std::ptrdiff_t>(shown), '*');
    return account;
}

nlohmann::ordered_json DescribeCardReply(const std::vector<int>& tracksSent,
                                         const std::array<std::string, 3>& tracks,
                                         std::size_t replyBytes) {
    nlohmann::ordered_json entry;
    entry["cmd"] = "card-reply";
    entry["tracks"] = tracksSent;
    std::string account;
    for (const int track : tracksSent) {
        // Track numbers start at 1. Track 3 is not searched for an account, and the first track
        // that yields digits wins.
        if (track <= 2 && account.empty())
            account = MaskedAccountNumber(tracks[static_cast<std::size_t>(track - 1)]);
    }
    entry["account"] = account;
    entry["bytes"] = replyBytes;
    return entry;
}

}  // namespace qlpos::sim
