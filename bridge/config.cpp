/*
 * Turns the text of a configuration file into a Config. LoadConfig reads the file and passes its
 * text to ParseConfig, which starts from the defaults and lets each line override or extend them.
 * The first line that does not fit ends the parse with a reason in *error, so a caller gets a
 * complete configuration or none.
 */
#include "bridge/config.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace qlpos::bridge {
namespace {

// Strips the carriage return too, so files with Windows line ends parse alike.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Accepts plain decimal digits only. Empty text, a sign, trailing characters as in "80x" and a
// value too large for 64 bits all fail, and *out is written only on success.
bool Number(const std::string& text, std::uint64_t low, std::uint64_t high, std::uint64_t* out) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    *out = value;
    return true;
}

}  // namespace

std::optional<Config> ParseConfig(const std::string& text, std::string* error) {
    Config config;
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        line = Trim(line);
        // A '#' counts only at the start of a line; later on it belongs to the value.
        if (line.empty() || line[0] == '#')
            continue;
        const auto where = "line " + std::to_string(lineNumber) + ": ";
        // The first '=' splits the line, so a value may contain more of them: "token = a=b" gives
        // the token "a=b".
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            *error = where + "expected key = value";
            return std::nullopt;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        std::uint64_t number = 0;
        const auto numeric = [&](std::uint64_t low, std::uint64_t high) {
            if (Number(value, low, high, &number))
                return true;
            *error = where + key + " takes a number from " + std::to_string(low) + " to " +
                     std::to_string(high);
            return false;
        };
        // A repeated key overwrites the earlier value, except for origin and card-origin, which
        // collect theirs in sets.
        if (key == "address") {
            config.address = value;
        } else if (key == "port") {
            if (!numeric(0, 65535))
                return std::nullopt;
            config.port = static_cast<std::uint16_t>(number);
        } else if (key == "origin") {
            config.origins.insert(value);
        } else if (key == "card-origin") {
            // An origin trusted with cards may connect as well.
            config.cardOrigins.insert(value);
            config.origins.insert(value);
        } else if (key == "token") {
            config.token = value;
        } else if (key == "max-message") {
            // From 1 KiB to 64 MiB, as 64 << 20 is 67108864 bytes.
            if (!numeric(1024, std::uint64_t{64} << 20))
                return std::nullopt;
            config.maxMessage = number;
        } else if (key == "max-sessions") {
            if (!numeric(1, 4096))
                return std::nullopt;
            config.maxSessions = number;
        } else if (key == "max-pending") {
            if (!numeric(1, 1024))
                return std::nullopt;
            config.maxPending = number;
        } else if (key == "max-devices") {
            if (!numeric(1, 64))
                return std::nullopt;
            config.maxDevices = number;
        } else if (key == "error-answer-ms") {
            if (!numeric(0, 600000))
                return std::nullopt;
            config.errorAnswer = std::chrono::milliseconds(number);
        } else {
            *error = where + "unknown key " + key;
            return std::nullopt;
        }
    }
    return config;
}

std::optional<Config> LoadConfig(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file leaves the text empty, which parses to the defaults.
    text << in.rdbuf();
    return ParseConfig(text.str(), error);
}

}  // namespace qlpos::bridge
