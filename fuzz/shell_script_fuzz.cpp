// Feeds arbitrary text to the OPOS shell's script parser, line by line as the shell reads a
// script. Besides not crashing: a refused line says why in one line, and an accepted command,
// written back as script text (names as words, numbers in decimal, every string character as
// an escape), parses again to the same command, so nothing the parser accepts is lost or
// changed on the way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "tools/qlpos-shell/script.h"

namespace {

using namespace qlpos::shell;

std::string Quoted(const std::u16string& text) {
    std::string out = "\"";
    for (const char16_t unit : text) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
        out += escape;
    }
    return out + "\"";
}

std::string Written(const Argument& argument) {
    if (const auto* number = std::get_if<opos::Long>(&argument))
        return std::to_string(*number);
    return Quoted(std::get<std::u16string>(argument));
}

std::string ResponseWord(const std::optional<opos::Long>& response) {
    if (!response)
        return "default";
    switch (*response) {
        case OPOS_ER_RETRY:
            return "retry";
        case OPOS_ER_CLEAR:
            return "clear";
        default:
            return "continue-input";
    }
}

// The command as a line of the script language.
std::string Written(const Command& command) {
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, EmptyCommand>)
                return "";
            else if constexpr (std::is_same_v<T, OpenCommand>)
                return "open " + c.alias + " " +
                       std::string(opos::DeviceClassNameUtf8(c.deviceClass)) + " " + Quoted(c.name);
            else if constexpr (std::is_same_v<T, CloseCommand>)
                return "close " + c.alias;
            else if constexpr (std::is_same_v<T, CallCommand>) {
                std::string line = c.alias + " " + c.method;
                for (const Argument& argument : c.args)
                    line += " " + Written(argument);
                return line;
            } else if constexpr (std::is_same_v<T, GetCommand>)
                return c.alias + " get " + c.property;
            else if constexpr (std::is_same_v<T, SetCommand>)
                return c.alias + " set " + c.property + " " + Written(c.value);
            else if constexpr (std::is_same_v<T, OnErrorCommand>)
                return c.alias + " on-error " + ResponseWord(c.response);
            else
                return "wait " + std::to_string(c.ms);
        },
        command);
}

void CheckLine(std::string_view line) {
    Command command;
    std::string error;
    if (!ParseLine(line, &command, &error)) {
        Check(!error.empty() && error.find('\n') == std::string::npos);
        return;
    }
    Command again;
    std::string reason;
    Check(ParseLine(Written(command), &again, &reason) && again == command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        CheckLine(script.substr(0, end));
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    }
    return 0;
}
