// The bridge's configuration: where it listens, which web origins may connect, which of them
// may see card data, an optional token, and the bounds on messages, sessions and calls.
//
// The file holds one "key = value" a line; '#' starts a comment line. Keys:
//   address = 127.0.0.1       the address to listen on (loopback unless said otherwise)
//   port = 8737
//   origin = https://pos.example.com     a page origin that may connect (repeatable)
//   card-origin = https://pos.example.com  an origin that may connect and open card readers
//   token = SECRET            pages must then connect with ?token=SECRET
//   max-message = 4194304     bytes of one WebSocket message
//   max-sessions = 128        connections held at once
//   max-pending = 32          calls of one connection waiting for the devices
//   max-devices = 8           devices one connection may open
//   error-answer-ms = 10000   how long an ErrorEvent waits for the page's answer
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace qlpos::bridge {

struct Config {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8737;
    std::set<std::string> origins;      // may connect
    std::set<std::string> cardOrigins;  // may open card readers (and so see card data)
    std::string token;                  // empty: no token asked
    std::size_t maxMessage = std::size_t{4} << 20;
    std::size_t maxSessions = 128;
    std::size_t maxPending = 32;
    std::size_t maxDevices = 8;
    std::chrono::milliseconds errorAnswer{10000};

    bool OriginAllowed(const std::string& origin) const { return origins.count(origin) > 0; }
    bool CardAllowed(const std::string& origin) const { return cardOrigins.count(origin) > 0; }
};

// Parses a configuration text. nullopt with a reason (naming the line) in *error when a line
// is not understood or a value is out of range.
std::optional<Config> ParseConfig(const std::string& text, std::string* error);

// Reads and parses a configuration file; a missing or unreadable file is an error.
std::optional<Config> LoadConfig(const std::string& path, std::string* error);

}  // namespace qlpos::bridge
