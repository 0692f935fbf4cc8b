// Card swipes of the virtual printer beyond the plain reply: a reply cut into pieces that
// leave apart (a slow serial link), and the reply's entry in the decoded log, which shows the
// tracks sent and the account number masked but for its last four digits.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/wintypes.h"

namespace qlpos::sim {

// reply cut into count pieces of nearly equal size (at least one byte each; fewer pieces
// when the reply is shorter than count).
std::vector<std::vector<BYTE>> SplitReply(std::span<const BYTE> reply, std::size_t count);

// The account number of a track text (the digits before its first '^' or '=', after a leading
// format letter) with all but its last four digits replaced by '*'.
std::string MaskedAccountNumber(std::string_view track);

// The log entry of a card reply: {"cmd":"card-reply","tracks":[...],"account":"****1111",
// "bytes":N}. tracksSent: the tracks whose field the reply carries.
nlohmann::ordered_json DescribeCardReply(const std::vector<int>& tracksSent,
                                         const std::array<std::string, 3>& tracks,
                                         std::size_t replyBytes);

}  // namespace qlpos::sim
