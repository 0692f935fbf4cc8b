// The OPOS shell's script language, one command a line:
//
//   open ALIAS CLASS NAME        CLASS: POSPrinter, CashDrawer or MSR; NAME a word or string
//   close ALIAS
//   ALIAS METHOD ARG...          any method of the control object, by name
//   ALIAS get PROPERTY
//   ALIAS set PROPERTY VALUE
//   ALIAS on-error RESPONSE      retry, clear, continue-input or default
//   wait MS
//
// Arguments are integers (decimal, or hexadecimal after 0x; a leading '-' negates; hex
// values up to 0xFFFFFFFF wrap into the 32-bit range) and double-quoted strings with the
// escapes \n \r \t \\ \" \e (ESC) \xHH and \uHHHH. '#' outside a string starts a comment;
// blank lines do nothing. A line holds at most 16 MiB; the shell skips a longer one with an
// error. This unit only parses: it knows nothing of devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/opos/properties.h"

namespace qlpos::shell {

// An argument as written: a number or UTF-16 text.
using Argument = std::variant<opos::Long, std::u16string>;

struct EmptyCommand {
    bool operator==(const EmptyCommand&) const = default;
};
struct OpenCommand {
    std::string alias;
    opos::DeviceClass deviceClass;
    std::u16string name;
    bool operator==(const OpenCommand&) const = default;
};
struct CloseCommand {
    std::string alias;
    bool operator==(const CloseCommand&) const = default;
};
struct CallCommand {
    std::string alias;
    std::string method;
    std::vector<Argument> args;
    bool operator==(const CallCommand&) const = default;
};
struct GetCommand {
    std::string alias;
    std::string property;
    bool operator==(const GetCommand&) const = default;
};
struct SetCommand {
    std::string alias;
    std::string property;
    Argument value;
    bool operator==(const SetCommand&) const = default;
};
struct OnErrorCommand {
    std::string alias;
    std::optional<opos::Long> response;  // an OPOS_ER_ value; nullopt keeps the preset
    bool operator==(const OnErrorCommand&) const = default;
};
struct WaitCommand {
    DWORD ms;
    bool operator==(const WaitCommand&) const = default;
};

using Command = std::variant<EmptyCommand, OpenCommand, CloseCommand, CallCommand, GetCommand,
                             SetCommand, OnErrorCommand, WaitCommand>;

// Parses one line (without its line end; a trailing '\r' is ignored). Returns false with a
// one-line reason in *error when the line is not a command of the language.
bool ParseLine(std::string_view line, Command* command, std::string* error);

}  // namespace qlpos::shell
