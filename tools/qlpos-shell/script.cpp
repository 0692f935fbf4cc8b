/*
 * Turns one line of a device script into a typed command or an error message, without touching a
 * device. The line is first cut into bare words and string literals, which are then matched
 * against the open, close and wait forms and after those against the forms that begin with an
 * alias. Quoting is kept because it decides the meaning: 5 is an integer, "5" a string, and a
 * quoted word is never a keyword, alias or property name. State passes only through arguments, so
 * no line depends on an earlier one; whether an alias is open is not checked here.
 */
#include "tools/qlpos-shell/script.h"

#include <cstdint>

#include "platform/base/hex.h"

namespace qlpos::shell {
namespace {

// The flag tells which of the two texts is filled; the other stays empty. The flag is needed
// because an empty literal is still a real argument.
struct Token {
    bool quoted;          // a string literal; otherwise a bare word
    std::string text;     // a bare word as written
    std::u16string wide;  // a string literal's value
};

// The carriage return counts as space so that scripts with Windows line ends work, since reading
// by line leaves it at the end.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads `digits` hex digits at line[pos]; false when they are not all there.
bool ReadHex(std::string_view line, std::size_t pos, int digits, unsigned* value) {
    // Checked before any digit is read, so a literal cut short by the end of the line is not read
    // beyond it.
    if (pos + static_cast<std::size_t>(digits) > line.size())
        return false;
    unsigned result = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexDigitValue(line[pos + static_cast<std::size_t>(i)]);
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up by four bits: "1B" gives 1 * 16 + 11 = 27.
        result = result * 16 + static_cast<unsigned>(digit);
    }
    *value = result;
    return true;
}

// A string literal starting at the quote at line[*pos]; leaves *pos after the closing quote.
bool ReadString(std::string_view line, std::size_t* pos, std::u16string* out, std::string* error) {
    std::string pending;  // UTF-8 text not yet converted
    // Plain bytes are gathered and converted together, because a character of several UTF-8 bytes
    // cannot be converted byte by byte. This has to run before an escape is appended, or the text
    // in front of it would end up behind it.
    auto flush = [&] {
        *out += Utf8ToWide(pending);
        pending.clear();
    };
    std::size_t i = *pos + 1;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
            flush();
            *pos = i + 1;
            return true;
        }
        if (c != '\\') {
            pending += c;
            ++i;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the literal ends as
        // unterminated.
        if (i + 1 >= line.size())
            break;
        const char escape = line[i + 1];
        i += 2;
        char16_t unit = 0;
        unsigned code = 0;
        switch (escape) {
            case 'n':
                unit = u'\n';
                break;
            case 'r':
                unit = u'\r';
                break;
            case 't':
                unit = u'\t';
                break;
            case '\\':
                unit = u'\\';
                break;
            case '"':
                unit = u'"';
                break;
            case 'e':
                unit = 0x1B;
                break;
            case 'x':
                if (!ReadHex(line, i, 2, &code)) {
                    *error = "\\x needs two hexadecimal digits";
                    return false;
                }
                // The two digits name a UTF-16 unit, not a UTF-8 byte: \xE9 alone is the letter é.
                unit = static_cast<char16_t>(code);
                i += 2;
                break;
            case 'u':
                if (!ReadHex(line, i, 4, &code)) {
                    *error = "\\u needs four hexadecimal digits";
                    return false;
                }
                // One escape gives one UTF-16 unit, so a character above U+FFFF takes two of them,
                // the high surrogate and then the low one. Their pairing is not checked.
                unit = static_cast<char16_t>(code);
                i += 4;
                break;
            default:
                *error = std::string("unknown escape \\") + escape;
                return false;
        }
        flush();
        *out += unit;
    }
    *error = "unterminated string";
    // Reached when the line ends before a closing quote; a literal cannot run on into the next
    // line.
    return false;
}

bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        // A comment may also start directly after a word or a closing quote. Inside a literal the
        // # is plain text, since ReadString has consumed it by then.
        if (line[i] == '#')
            break;
        Token token{};
        if (line[i] == '"') {
            token.quoted = true;
            if (!ReadString(line, &i, &token.wide, error))
                return false;
        } else {
            const std::size_t start = i;
            // The current character is none of the three stop characters, so at least one is taken
            // and the outer loop is sure to advance.
            while (i < line.size() && !IsSpace(line[i]) && line[i] != '#' && line[i] != '"')
                ++i;
            token.text = std::string(line.substr(start, i - start));
        }
        // Catches a word that runs into a quote, as in ab"c", and a literal followed directly by
        // more text, as in "ab"c. Both would otherwise split silently into two arguments.
        if (i < line.size() && !IsSpace(line[i]) && line[i] != '#') {
            *error = "missing space between arguments";
            return false;
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

// Decimal or 0x hexadecimal with an optional '-'; an empty reason means "not a number".
bool ParseInteger(std::string_view text, opos::Long* value, std::string* error) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    // More than two characters are required, so a bare "0x" is read as decimal and fails at the x
    // as not a number.
    const bool hex =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex)
        digits.remove_prefix(2);
    if (digits.empty())
        return false;
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || static_cast<std::uint64_t>(digit) >= base)
            return false;
        magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
        // Tested after every digit, which keeps the 64-bit magnitude from wrapping however long
        // the text is.
        if (magnitude > 0xFFFFFFFFu) {
            *error = "integer out of range: " + std::string(text);
            return false;
        }
    }
    // Decimal numbers keep to the signed range, from -2147483648 to 2147483647. Positive hex may
    // use all 32 bits, so that a bit pattern can be written out: 0xFFFFFFFF becomes -1.
    const std::uint64_t limit = negative ? 0x80000000u : (hex ? 0xFFFFFFFFu : 0x7FFFFFFFu);
    if (magnitude > limit) {
        *error = "integer out of range: " + std::string(text);
        return false;
    }
    // The unsigned subtraction wraps by definition, and its low 32 bits are the two's complement:
    // -7 becomes 0xFFFFFFF9 and then -7 as a signed value.
    const auto bits = static_cast<std::uint32_t>(negative ? (0 - magnitude) : magnitude);
    *value = static_cast<opos::Long>(bits);
    return true;
}

bool ToArgument(const Token& token, Argument* argument, std::string* error) {
    if (token.quoted) {
        *argument = token.wide;
        return true;
    }
    opos::Long number = 0;
    std::string reason;
    // A bare word that is no number is refused instead of being taken as a string, so forgotten
    // quotes are noticed.
    if (ParseInteger(token.text, &number, &reason)) {
        *argument = number;
        return true;
    }
    *error = reason.empty() ? "bad argument " + token.text + ": expected an integer or a string"
                            : reason;
    return false;
}

// The first character must be a letter or an underscore, so a name cannot be mistaken for a
// number. Aliases may also hold dashes, as in cash-1; method and property names may not.
bool IsIdentifier(std::string_view text, bool dashAllowed) {
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || (i > 0 && (digit || (dashAllowed && c == '-')))))
            return false;
    }
    return true;
}

// These words select a form when they start a line, so an alias with such a name could never be
// addressed. The words get, set and on-error stand second and need no such ban.
bool IsKeyword(std::string_view word) {
    return word == "open" || word == "close" || word == "wait";
}

// The alias at tokens[index], checked.
bool ReadAlias(const std::vector<Token>& tokens, std::size_t index, std::string* alias,
               std::string* error) {
    // The caller must have checked that a token exists at this index.
    const Token& token = tokens[index];
    if (token.quoted || !IsIdentifier(token.text, true) || IsKeyword(token.text)) {
        *error =
            token.quoted ? "a device alias cannot be a string" : "bad device alias: " + token.text;
        return false;
    }
    *alias = token.text;
    return true;
}

bool ReadName(const Token& token, const char* what, std::string* name, std::string* error) {
    if (token.quoted || !IsIdentifier(token.text, false)) {
        *error = std::string("bad ") + what + ": " + (token.quoted ? "a string" : token.text);
        return false;
    }
    *name = token.text;
    return true;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, std::string message) {
    *error = std::move(message);
    return false;
}

bool ParseTokens(const std::vector<Token>& tokens, Command* command, std::string* error) {
    // A blank line or one with only a comment succeeds as a command that does nothing, so it does
    // not count as an error.
    if (tokens.empty()) {
        *command = EmptyCommand{};
        return true;
    }
    const Token& first = tokens[0];
    if (!first.quoted && first.text == "open") {
        if (tokens.size() != 4)
            return Fail(error, "open takes ALIAS CLASS NAME");
        OpenCommand open;
        if (!ReadAlias(tokens, 1, &open.alias, error))
            return false;
        // A quoted class is not looked up at all and gets the same message as an unknown one.
        const std::optional<opos::DeviceClass> cls =
            tokens[2].quoted ? std::nullopt : opos::DeviceClassFromName(tokens[2].text);
        if (!cls)
            return Fail(error, "unknown device class (POSPrinter, CashDrawer or MSR)");
        open.deviceClass = *cls;
        // The device name may be bare, as in QL-80, but needs quotes when it holds a space or a #.
        open.name = tokens[3].quoted ? tokens[3].wide : Utf8ToWide(tokens[3].text);
        *command = std::move(open);
        return true;
    }
    if (!first.quoted && first.text == "close") {
        if (tokens.size() != 2)
            return Fail(error, "close takes ALIAS");
        CloseCommand close;
        if (!ReadAlias(tokens, 1, &close.alias, error))
            return false;
        *command = std::move(close);
        return true;
    }
    if (!first.quoted && first.text == "wait") {
        opos::Long ms = 0;
        std::string reason;
        // The token count is tested first because the later conditions read tokens[1]. Negative
        // times are refused since the cast to DWORD would turn -1 into a wait of more than 49
        // days. The parser's own reason is dropped: one message covers every case.
        if (tokens.size() != 2 || tokens[1].quoted || !ParseInteger(tokens[1].text, &ms, &reason) ||
            ms < 0)
            return Fail(error, "wait takes a number of milliseconds");
        *command = WaitCommand{static_cast<DWORD>(ms)};
        return true;
    }

    std::string alias;
    if (!ReadAlias(tokens, 0, &alias, error))
        return false;
    if (tokens.size() < 2)
        return Fail(error, "a method, get, set or on-error must follow the alias");
    const Token& verb = tokens[1];
    // The verbs are matched in lower case only and before method names, so "get" always reads a
    // property, while "Get" would go on as a method call.
    if (!verb.quoted && verb.text == "get") {
        GetCommand get{alias, {}};
        if (tokens.size() != 3)
            return Fail(error, "get takes PROPERTY");
        if (!ReadName(tokens[2], "property name", &get.property, error))
            return false;
        *command = std::move(get);
        return true;
    }
    if (!verb.quoted && verb.text == "set") {
        SetCommand set{alias, {}, {}};
        if (tokens.size() != 4)
            return Fail(error, "set takes PROPERTY VALUE");
        if (!ReadName(tokens[2], "property name", &set.property, error) ||
            !ToArgument(tokens[3], &set.value, error))
            return false;
        *command = std::move(set);
        return true;
    }
    if (!verb.quoted && verb.text == "on-error") {
        if (tokens.size() != 3 || tokens[2].quoted)
            return Fail(error, "on-error takes retry, clear, continue-input or default");
        OnErrorCommand onError{alias, {}};
        // The word default matches none of the assignments and leaves the response as it was
        // initialized above; any other unknown word is an error.
        const std::string& word = tokens[2].text;
        if (word == "retry")
            onError.response = OPOS_ER_RETRY;
        else if (word == "clear")
            onError.response = OPOS_ER_CLEAR;
        else if (word == "continue-input")
            onError.response = OPOS_ER_CONTINUEINPUT;
        else if (word != "default")
            return Fail(error, "on-error takes retry, clear, continue-input or default");
        *command = std::move(onError);
        return true;
    }
    // Whatever is left is a method call. Only its form is checked here: whether the method exists
    // and how many arguments it takes is not this parser's concern.
    CallCommand call{alias, {}, {}};
    if (!ReadName(verb, "method name", &call.method, error))
        return false;
    // Tokens 0 and 1 are the alias and the method, so the arguments start at 2.
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        Argument argument;
        if (!ToArgument(tokens[i], &argument, error))
            return false;
        call.args.push_back(std::move(argument));
    }
    *command = std::move(call);
    return true;
}

}  // namespace

// Tokens are interpreted only when the whole line could be cut up. On failure *command keeps its
// old value, since each form assigns it just before returning true.
bool ParseLine(std::string_view line, Command* command, std::string* error) {
    std::vector<Token> tokens;
    return Tokenize(line, &tokens, error) && ParseTokens(tokens, command, error);
}

}  // namespace qlpos::shell
