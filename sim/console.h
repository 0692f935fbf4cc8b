// The command language that qlpos-printer-sim reads on standard input, one command a line:
//
//   status [cover-open] [paper-empty] [near-end]   the sensor state (no words: all fine)
//   mute | unmute                                  status requests go unanswered / answered
//   delay MS                                       each status reply leaves MS after its request
//   ignore N                                       the next N status requests go unanswered
//   swipe "T1" "T2" "T3"                           a card swipe; "" or a missing string: no track
//   send "BYTES"                                   bytes to the host
//   garbage N | flood N                            N bytes of line noise
//   drop                                           hang up; the next connection is served
//   unplug | plug                                  take the fake USB printer off the bus and back
//   quit                                           (end of input quits too)
//
// Strings are double-quoted with the escapes \n \r \t \\ \" \e (ESC), \xHH (one byte) and
// \uHHHH (the character in UTF-8). Blank lines and lines starting with '#' do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/virtual_printer.h"

namespace qlpos::sim {

struct ConsoleCommand {
    enum Kind {
        Empty,
        Status,
        Mute,
        Unmute,
        Delay,
        Ignore,
        Swipe,
        Send,
        Garbage,
        Drop,
        Unplug,
        Plug,
        Quit
    };
    Kind kind = Empty;
    SensorState sensors;                // Status
    std::uint64_t number = 0;           // Delay (ms), Ignore, Garbage (count)
    std::array<std::string, 3> tracks;  // Swipe
    std::string bytes;                  // Send
};

// The command on one line, or nothing with *error saying what is wrong.
std::optional<ConsoleCommand> ParseConsoleLine(std::string_view line, std::string* error);

// Decodes the body of a string literal (without its quotes) with the escapes above.
std::optional<std::string> DecodeEscapes(std::string_view text, std::string* error);

}  // namespace qlpos::sim
