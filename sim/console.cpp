/*
 * Parses one typed line into a ConsoleCommand or an error message. Tokenize splits the line into
 * bare words and quoted strings, passing the latter through DecodeEscapes, and ParseConsoleLine
 * then picks the command by its first word and checks the arguments. Each path that returns
 * nullopt has written *error first. No state is kept between lines.
 */
#include "sim/console.h"

#include <charconv>
#include <vector>

namespace qlpos::sim {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool ReadHex(std::string_view text, std::size_t at, std::size_t digits, unsigned* value) {
    // The digits must all lie inside the text; from_chars would otherwise read past its end.
    if (at + digits > text.size())
        return false;
    const char* first = text.data() + at;
    const auto [end, failure] = std::from_chars(first, first + digits, *value, 16);
    // from_chars stops quietly at the first non-digit, so "4G" reads as 4 with end one short and
    // is refused here.
    return failure == std::errc() && end == first + digits;
}

void AppendUtf8(unsigned code, std::string* out) {
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct Token {
    std::string text;
    // Tells "mute" in quotes from the bare word, since the decoded text alone would look the same.
    bool quoted = false;
};

bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        Token token;
        if (line[i] == '"') {
            // Find the closing quote, stepping over escaped characters.
            std::size_t end = i + 1;
            // Skipping two at a backslash keeps an escaped quote from closing the string. It can
            // also step past the end of the line, so the check below uses >= rather than ==.
            while (end < line.size() && line[end] != '"')
                end += line[end] == '\\' ? 2 : 1;
            if (end >= line.size()) {
                *error = "unterminated string";
                return false;
            }
            auto decoded = DecodeEscapes(line.substr(i + 1, end - i - 1), error);
            if (!decoded)
                return false;
            token.text = std::move(*decoded);
            token.quoted = true;
            // The token ends right at the closing quote, so two adjacent strings need no space
            // between them. A quote inside a bare word is an ordinary character.
            i = end + 1;
        } else {
            const std::size_t start = i;
            while (i < line.size() && !IsSpace(line[i]))
                ++i;
            token.text = std::string(line.substr(start, i - start));
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

// Needs at least one token, because the error message quotes the command word.
bool ReadCount(const std::vector<Token>& tokens, std::uint64_t* value, std::string* error) {
    if (tokens.size() != 2 || tokens[1].quoted) {
        *error = tokens[0].text + " takes one number";
        return false;
    }
    const std::string& text = tokens[1].text;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // Requires the whole token to be digits: "12x" and "-5" are refused, and so is a number too
    // large for 64 bits.
    if (failure != std::errc() || end != text.data() + text.size()) {
        *error = "not a number: " + text;
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> DecodeEscapes(std::string_view text, std::string* error) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) {
            *error = "a string ends with a lone backslash";
            return std::nullopt;
        }
        const char escape = text[++i];
        unsigned code = 0;
        switch (escape) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'e':
                out += '\x1B';
                break;
            case 'x':
                if (!ReadHex(text, i + 1, 2, &code)) {
                    *error = "\\x needs two hexadecimal digits";
                    return std::nullopt;
                }
                out += static_cast<char>(code);
                i += 2;
                break;
            case 'u':
                if (!ReadHex(text, i + 1, 4, &code)) {
                    *error = "\\u needs four hexadecimal digits";
                    return std::nullopt;
                }
                AppendUtf8(code, &out);
                i += 4;
                break;
            default:
                *error = std::string("unknown escape \\") + escape;
                return std::nullopt;
        }
    }
    return out;
}

std::optional<ConsoleCommand> ParseConsoleLine(std::string_view line, std::string* error) {
    std::vector<Token> tokens;
    if (!Tokenize(line, &tokens, error))
        return std::nullopt;
    ConsoleCommand command;
    // A blank line or comment is not an error: the caller gets the command as constructed. The '#'
    // must begin a bare word, so a quoted one goes on to the error below.
    if (tokens.empty() || (!tokens[0].quoted && tokens[0].text.starts_with('#')))
        return command;
    if (tokens[0].quoted) {
        *error = "a command starts with a word";
        return std::nullopt;
    }
    const std::string& word = tokens[0].text;
    // Shared by the words that stand alone; anything after them is refused rather than ignored.
    auto noArguments = [&](ConsoleCommand::Kind kind) -> std::optional<ConsoleCommand> {
        if (tokens.size() != 1) {
            *error = word + " takes no arguments";
            return std::nullopt;
        }
        command.kind = kind;
        return command;
    };
    if (word == "status") {
        command.kind = ConsoleCommand::Status;
        // Sensor words may come in any order and repeat. Those left out keep their initial value,
        // so each status line describes the full set, not a change to the previous one.
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const std::string& sensor = tokens[i].text;
            if (sensor == "cover-open" && !tokens[i].quoted)
                command.sensors.coverOpen = true;
            else if (sensor == "paper-empty" && !tokens[i].quoted)
                command.sensors.paperEmpty = true;
            else if (sensor == "near-end" && !tokens[i].quoted)
                command.sensors.nearEnd = true;
            else {
                *error = "unknown sensor word: " + sensor;
                return std::nullopt;
            }
        }
        return command;
    }
    if (word == "mute")
        return noArguments(ConsoleCommand::Mute);
    if (word == "unmute")
        return noArguments(ConsoleCommand::Unmute);
    if (word == "drop")
        return noArguments(ConsoleCommand::Drop);
    if (word == "unplug")
        return noArguments(ConsoleCommand::Unplug);
    if (word == "plug")
        return noArguments(ConsoleCommand::Plug);
    if (word == "quit")
        return noArguments(ConsoleCommand::Quit);
    if (word == "delay" || word == "ignore" || word == "garbage" || word == "flood") {
        if (!ReadCount(tokens, &command.number, error))
            return std::nullopt;
        // "garbage" and "flood" both end in the last branch and give the same kind.
        command.kind = word == "delay"    ? ConsoleCommand::Delay
                       : word == "ignore" ? ConsoleCommand::Ignore
                                          : ConsoleCommand::Garbage;
        return command;
    }
    if (word == "swipe") {
        // Four tokens are the word and three tracks, so the index i - 1 below never exceeds 2.
        if (tokens.size() > 4) {
            *error = "swipe takes at most three tracks";
            return std::nullopt;
        }
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (!tokens[i].quoted) {
                *error = "swipe takes quoted track texts";
                return std::nullopt;
            }
            // Tracks fill by position, so an empty pair of quotes holds the place of a track
            // before a later one.
            command.tracks[i - 1] = tokens[i].text;
        }
        command.kind = ConsoleCommand::Swipe;
        return command;
    }
    if (word == "send") {
        if (tokens.size() != 2 || !tokens[1].quoted) {
            *error = "send takes one quoted string";
            return std::nullopt;
        }
        command.kind = ConsoleCommand::Send;
        // Escapes were already decoded by Tokenize, so these are the final bytes: "\x1Bv" is two
        // bytes long.
        command.bytes = tokens[1].text;
        return command;
    }
    *error = "unknown command: " + word;
    return std::nullopt;
}

}  // namespace qlpos::sim
