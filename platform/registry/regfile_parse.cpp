/*
 * Turns the bytes of a .reg file into an ordered list of key and value changes, without touching
 * the store. RegParseFile runs one CParser in two steps: Decode recognises the encoding and fills
 * the table of lines, then Parse checks the header and passes key and value lines to their own
 * methods, which append one entry for each. A key line leaves behind the current key that later
 * value lines copy, so lines must be handled in file order. A failing step records a line number
 * and a message and returns false, which goes straight up to the caller; entries appended before
 * it stay in the list.
 */
#include <unicode/ustring.h>

#include <climits>
#include <optional>

#include "platform/base/hex.h"
#include "platform/registry/names.h"
#include "platform/registry/regfile_parse.h"

using qlpos::registry::IsValidValueName;
using qlpos::registry::SplitKeyPath;

namespace {

constexpr WCHAR kHeaderV5[] = u"Windows Registry Editor Version 5.00";
constexpr WCHAR kHeaderV4[] = u"REGEDIT4";

// A CR inside a line (the lines are split at LF): a name holding one could be stored, but the
// store could then never be exported again, since no .reg line can carry it.
bool HasCarriageReturn(WStringView name) {
    return name.find(u'\r') != WStringView::npos;
}

// CR counts as blank because lines are split at LF alone: trimming is what removes the CR of a
// CRLF line end.
bool IsBlank(WCHAR c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Only the view's bounds move, so the result is valid no longer than the characters behind text.
WStringView TrimRight(WStringView text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

WStringView Trim(WStringView text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return TrimRight(text);
}

// 1 to maxDigits hexadecimal digits and nothing else.
std::optional<DWORD> ParseHex(WStringView digits, size_t maxDigits) {
    // The length limit also guards the shifts below: callers pass at most 8, and 8 digits just
    // fill a 32-bit DWORD.
    if (digits.empty() || digits.size() > maxDigits)
        return std::nullopt;
    DWORD value = 0;
    for (const WCHAR c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // "1f" gives 1 first, then 1 << 4 | 15 = 31.
        value = value << 4 | static_cast<DWORD>(digit);
    }
    return value;
}

// prefix must be given in lower case: only text is folded, and only A to Z, so a capital in prefix
// would never match.
bool StartsWithNoCase(WStringView text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        WCHAR c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WCHAR>(c - u'A' + u'a');
        if (c != static_cast<WCHAR>(prefix[i]))
            return false;
    }
    return true;
}

bool EqualsNoCase(WStringView text, std::string_view ascii) {
    return text.size() == ascii.size() && StartsWithNoCase(text, ascii);
}

// Strict UTF-8 to UTF-16: FALSE for ill-formed input rather than a replacement character, so
// that a file in a legacy code page is refused instead of silently changed.
bool DecodeUtf8(std::string_view bytes, WString* text) {
    text->clear();
    if (bytes.empty())
        return true;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // With no buffer, ICU only measures. A non-empty result then reports U_BUFFER_OVERFLOW_ERROR,
    // which is expected here; other failures mean ill-formed input.
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    text->resize(static_cast<size_t>(length));
    // ICU functions return at once when status already holds a failure, so the overflow from
    // measuring must be cleared first.
    status = U_ZERO_ERROR;
    // The buffer has no room for a terminator. ICU reports that as a warning, which U_SUCCESS
    // accepts.
    u_strFromUTF8(reinterpret_cast<UChar*>(text->data()), length, &length, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    return U_SUCCESS(status);
}

// Writes the low byte first whatever the host's byte order, so 'A' becomes 41 00. No terminator is
// added; callers that need one append it.
void AppendUtf16Bytes(WStringView text, std::vector<BYTE>* bytes) {
    for (const WCHAR c : text) {
        bytes->push_back(static_cast<BYTE>(c & 0xFF));
        bytes->push_back(static_cast<BYTE>(c >> 8));
    }
}

enum class QuoteResult { Ok, Unterminated, BadEscape };

// Reads the quoted text starting at text[start] == '"'; *end is just past the closing quote.
QuoteResult ReadQuoted(WStringView text, size_t start, WString* out, size_t* end) {
    out->clear();
    // The text "a\"b" with its outer quotes is six characters: it yields a"b and *end = 6. On
    // failure *end is left alone and *out holds what was read so far.
    for (size_t i = start + 1; i < text.size(); ++i) {
        const WCHAR c = text[i];
        if (c == u'"') {
            *end = i + 1;
            return QuoteResult::Ok;
        }
        if (c == u'\\') {
            // A backslash as the very last character is a bad escape too, not a missing quote.
            if (i + 1 >= text.size() || (text[i + 1] != u'\\' && text[i + 1] != u'"'))
                return QuoteResult::BadEscape;
            ++i;
        }
        *out += text[i];
    }
    return QuoteResult::Unterminated;
}

// Serves one file: Decode must succeed before Parse runs, and the line table is never emptied for
// a second round. The entry list and the error belong to the caller and must outlive the parser.
class CParser {
  public:
    CParser(std::vector<RegFileEntry>* entries, RegImportError* error)
        : m_entries(entries), m_error(error) {}

    bool Decode(std::string_view bytes);
    bool Parse();

  private:
    // The key that value lines apply to.
    struct CKey {
        HKEY root;
        WString subKey;
    };

    bool Fail(int line, std::string message) {
        m_error->line = line;
        m_error->message = std::move(message);
        return false;
    }
    bool SplitLines(WStringView text);
    bool ParseSection(WStringView text, int line);
    // *index is the value line's place in m_lines on entry and the last line used on success,
    // since hex data may run over several lines.
    bool ParseValue(WStringView text, size_t* index);
    bool ParseHexList(WStringView first, size_t* index, std::vector<BYTE>* bytes);
    bool FailQuote(QuoteResult result, int line, const char* what);

    std::vector<RegFileEntry>* m_entries;
    RegImportError* m_error;
    std::vector<WString> m_lines;  // line n of the file is m_lines[n - 1], without its line end
    bool m_regedit4 = false;       // 8-bit text inside string types written in hex
    std::optional<CKey> m_key;     // set by "[KEY]", cleared by "[-KEY]"
    // Only chooses the message for a value line that has no current key.
    bool m_afterDelete = false;
};

bool CParser::Decode(std::string_view bytes) {
    // Keeps every length within the int32_t that ICU takes, and line numbers within int.
    if (bytes.size() > INT32_MAX / 2)
        return Fail(0, "the file is too large");
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0)
            return Fail(0, "the UTF-16 file ends in the middle of a character");
        WString text(bytes.size() / 2, u'\0');
        // Each unit is put together from its low and high byte, so the result doesn't depend on
        // host byte order or on the alignment of bytes.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<WCHAR>(static_cast<BYTE>(bytes[2 * i]) |
                                         static_cast<BYTE>(bytes[2 * i + 1]) << 8);
        return SplitLines(text);
    }
    if (bytes.starts_with("\xFE\xFF"))
        return Fail(1, "UTF-16 big-endian files are not supported; use UTF-8 or UTF-16LE");
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // Splitting before decoding lets a fault name its line. It cannot cut a character in two, as
    // the byte 0A never occurs inside a multi-byte UTF-8 sequence.
    for (size_t start = 0;;) {
        const size_t end = bytes.find('\n', start);
        std::string_view line =
            bytes.substr(start, end == std::string_view::npos ? end : end - start);
        WString text;
        // The faulty line is not in the table yet, hence size() + 1 for its 1-based number.
        if (!DecodeUtf8(line, &text))
            return Fail(static_cast<int>(m_lines.size() + 1), "the line is not valid UTF-8 text");
        m_lines.push_back(std::move(text));
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// What follows the last LF becomes a line even when empty: "a\nb\n" gives "a", "b" and "". The
// table therefore has at least one line, as in the UTF-8 branch of Decode.
bool CParser::SplitLines(WStringView text) {
    for (size_t start = 0;;) {
        const size_t end = text.find(u'\n', start);
        m_lines.emplace_back(text.substr(start, end == WStringView::npos ? end : end - start));
        if (end == WStringView::npos)
            return true;
        start = end + 1;
    }
}

bool CParser::Parse() {
    // front() relies on Decode having stored at least one line, which it does even for an empty
    // file. Only trailing blanks are forgiven; the header must otherwise match exactly, case
    // included.
    const WStringView header = TrimRight(m_lines.front());
    if (header == kHeaderV5) {
        m_regedit4 = false;
    } else if (header == kHeaderV4) {
        m_regedit4 = true;
    } else {
        return Fail(1,
                    "not a .reg file: the first line must be \"Windows Registry Editor "
                    "Version 5.00\" or \"REGEDIT4\"");
    }
    for (size_t index = 1; index < m_lines.size(); ++index) {
        const int line = static_cast<int>(index + 1);
        // Checked before the line is classified, so a NUL is refused even inside a comment.
        if (m_lines[index].find(u'\0') != WString::npos)
            return Fail(line, "the line holds a NUL character");
        const WStringView text = Trim(m_lines[index]);
        if (text.empty() || text.front() == u';')
            continue;
        if (text.front() == u'[') {
            if (!ParseSection(text, line))
                return false;
        } else if (text.front() == u'@' || text.front() == u'"') {
            // ParseValue moves index past continuation lines, so that the loop doesn't read them
            // again as lines of their own.
            if (!ParseValue(text, &index))
                return false;
        } else {
            return Fail(line, "expected a [key] line, a value line or a ';' comment");
        }
    }
    return true;
}

bool CParser::ParseSection(WStringView text, int line) {
    // text is trimmed and starts with '['. The last character closes the key, so a name may itself
    // hold a bracket: [HKLM\a]b] gives the path HKLM\a]b.
    if (text.back() != u']' || text.size() < 2)
        return Fail(line, "the key line does not end with ']'");
    WStringView path = text.substr(1, text.size() - 2);
    // The '-' must follow the bracket directly; after a blank it would count as part of the root's
    // name, which is then unknown.
    const bool remove = path.starts_with(u'-');
    if (remove)
        path.remove_prefix(1);
    RegFileEntry entry;
    std::vector<WString> names;
    if (!RegParseKeyPath(path, &entry.root, &entry.subKey))
        return Fail(line, "unknown root key: only HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT exist");
    if (!SplitKeyPath(entry.subKey, &names))
        return Fail(line, "invalid key name: empty, longer than 255 characters or not valid text");
    if (HasCarriageReturn(entry.subKey))
        return Fail(line,
                    "invalid key name: it holds a line break, which a .reg file cannot carry");
    // No names below the root means that the path is the root itself. [HKLM] is accepted, [-HKLM]
    // is not.
    if (remove && names.empty())
        return Fail(line, "a root key cannot be deleted");
    entry.action = remove ? RegFileAction::DeleteKey : RegFileAction::CreateKey;
    entry.line = line;
    // The current key is copied from entry here, before entry is moved into the list below.
    if (remove)
        m_key.reset();
    else
        m_key = CKey{entry.root, entry.subKey};
    m_afterDelete = remove;
    m_entries->push_back(std::move(entry));
    return true;
}

// Call only with a failed result: anything but BadEscape is reported as a missing quote. The
// return value is false, so callers can return it directly.
bool CParser::FailQuote(QuoteResult result, int line, const char* what) {
    if (result == QuoteResult::BadEscape)
        return Fail(line, std::string("invalid escape in the ") + what +
                              ": only \\\\ and \\\" are allowed");
    return Fail(line, std::string("the ") + what + " lacks its closing quote");
}

bool CParser::ParseValue(WStringView text, size_t* index) {
    const int line = static_cast<int>(*index + 1);
    if (!m_key)
        return Fail(line, m_afterDelete ? "a value line cannot follow a [-key] line"
                                        : "a value line before any [key] line");
    RegFileEntry entry;
    entry.action = RegFileAction::SetValue;
    entry.root = m_key->root;
    entry.subKey = m_key->subKey;
    entry.line = line;

    // Position 1 is just past '@', whose value name stays "". For a quoted name ReadQuoted
    // replaces it with the position after the closing quote.
    size_t pos = 1;
    if (text.front() == u'"') {
        // "" names the default value too, as @ does.
        if (const auto rc = ReadQuoted(text, 0, &entry.valueName, &pos); rc != QuoteResult::Ok)
            return FailQuote(rc, line, "value name");
    }
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != u'=')
        return Fail(line, "expected '=' after the value name");
    if (!IsValidValueName(entry.valueName))
        return Fail(line, "invalid value name: longer than 16383 characters or not valid text");
    if (HasCarriageReturn(entry.valueName))
        return Fail(line,
                    "invalid value name: it holds a line break, which a .reg file cannot carry");
    // Empty data matches none of the branches below and ends in the "unknown value data" error.
    const WStringView data = Trim(text.substr(pos + 1));

    if (data == u"-") {
        entry.action = RegFileAction::DeleteValue;
    } else if (data.starts_with(u'"')) {
        WString value;
        size_t end = 0;
        if (const auto rc = ReadQuoted(data, 0, &value, &end); rc != QuoteResult::Ok)
            return FailQuote(rc, line, "text");
        // Nothing may follow the text, not even a ';' comment.
        if (end != data.size())
            return Fail(line, "unexpected text after the closing quote");
        entry.type = REG_SZ;
        AppendUtf16Bytes(value, &entry.data);
        // The UTF-16 terminator is stored with the text: "Hi" becomes 48 00 69 00 00 00, six
        // bytes.
        entry.data.insert(entry.data.end(), {0, 0});
    } else if (StartsWithNoCase(data, "dword:")) {
        const auto value = ParseHex(data.substr(6), 8);
        if (!value)
            return Fail(line, "dword: needs 1 to 8 hexadecimal digits");
        entry.type = REG_DWORD;
        // Stored low byte first: dword:00000102 gives 02 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            entry.data.push_back(static_cast<BYTE>(*value >> shift));
    } else if (StartsWithNoCase(data, "hex")) {
        WStringView rest = data.substr(3);
        entry.type = REG_BINARY;
        if (rest.starts_with(u'(')) {
            const size_t close = rest.find(u')');
            // For "(7):" close is 2, so one digit is taken from position 1. The type is
            // hexadecimal, so hex(b) means 11, REG_QWORD; empty brackets are refused by ParseHex.
            const auto type =
                close == WStringView::npos ? std::nullopt : ParseHex(rest.substr(1, close - 1), 8);
            if (!type)
                return Fail(line, "hex(type): needs a type of 1 to 8 hexadecimal digits");
            entry.type = *type;
            rest.remove_prefix(close + 1);
        }
        if (!rest.starts_with(u':'))
            return Fail(line, "expected ':' after hex or hex(type)");
        // This may advance *index, but entry.line was set before and still names the line the
        // value starts on.
        if (!ParseHexList(rest.substr(1), index, &entry.data))
            return false;
        const bool stringType =
            entry.type == REG_SZ || entry.type == REG_EXPAND_SZ || entry.type == REG_MULTI_SZ;
        if (m_regedit4 && stringType) {
            // REGEDIT4 wrote string types as 8-bit text; the store keeps UTF-16.
            WString value;
            // The bytes are widened as they are, a terminator included if the file has one: 41 00
            // becomes 41 00 00 00. None is added when it is missing.
            if (!DecodeUtf8(std::string_view(reinterpret_cast<const char*>(entry.data.data()),
                                             entry.data.size()),
                            &value))
                return Fail(line, "the text of a REGEDIT4 string value is not valid UTF-8");
            entry.data.clear();
            AppendUtf16Bytes(value, &entry.data);
        }
    } else {
        return Fail(line, "unknown value data: expected \"text\", dword:, hex:, hex(type): or -");
    }
    m_entries->push_back(std::move(entry));
    return true;
}

// A comma-separated list of bytes; a line ending in '\' continues on the next one.
bool CParser::ParseHexList(WStringView first, size_t* index, std::vector<BYTE>* bytes) {
    // All parts are joined before the split at commas, so "01,\" followed by an indented "02"
    // reads as "01,02". The comma before the backslash is the separator between the lines.
    WString list;
    std::vector<std::pair<size_t, int>> segments;  // where each line's part starts in list
    WStringView part = TrimRight(first);
    int line = static_cast<int>(*index + 1);
    while (true) {
        segments.emplace_back(list.size(), line);
        if (!part.ends_with(u'\\')) {
            list += part;
            break;
        }
        list += part.substr(0, part.size() - 1);
        // Here *index is already the last line, so there is nothing to continue with.
        if (*index + 1 >= m_lines.size())
            return Fail(line, "the file ends after a '\\' continuation");
        ++*index;
        line = static_cast<int>(*index + 1);
        // Parse never sees the lines consumed here, so its NUL check has to be repeated.
        if (m_lines[*index].find(u'\0') != WString::npos)
            return Fail(line, "the line holds a NUL character");
        part = Trim(m_lines[*index]);
    }
    // Finds the file line for an offset in list: the starts never decrease, so the last one not
    // beyond the offset wins. The first segment starts at 0 and covers the rest.
    const auto lineAt = [&](size_t offset) {
        int found = segments.front().second;
        for (const auto& [start, number] : segments)
            if (start <= offset)
                found = number;
        return found;
    };

    // "hex:" with nothing after it is a valid value of zero bytes, whereas the loop below would
    // refuse the empty token.
    if (Trim(list).empty())
        return true;
    for (size_t start = 0;;) {
        const size_t comma = list.find(u',', start);
        const WStringView token =
            Trim(WStringView(list).substr(start, comma == WString::npos ? comma : comma - start));
        // One digit is enough, so "a" is 0A. An empty token fails, which refuses doubled and
        // trailing commas.
        const auto value = ParseHex(token, 2);
        if (!value)
            return Fail(lineAt(start), "expected a hexadecimal byte (00 to ff) in the hex list");
        bytes->push_back(static_cast<BYTE>(*value));
        if (comma == WString::npos)
            return true;
        start = comma + 1;
    }
}

}  // namespace

BOOL RegParseKeyPath(WStringView path, HKEY* root, WString* subKey) {
    // HKLM\Software\X splits into the root and "Software\X"; with no separator the whole path is
    // the root's name and *subKey becomes "". Names below the root are not checked here. On FALSE
    // neither output is changed.
    const size_t separator = path.find(u'\\');
    const WStringView rootName = path.substr(0, separator);
    if (EqualsNoCase(rootName, "hkey_local_machine") || EqualsNoCase(rootName, "hklm"))
        *root = HKEY_LOCAL_MACHINE;
    else if (EqualsNoCase(rootName, "hkey_classes_root") || EqualsNoCase(rootName, "hkcr"))
        *root = HKEY_CLASSES_ROOT;
    else
        return FALSE;
    *subKey = separator == WStringView::npos ? WString() : WString(path.substr(separator + 1));
    return TRUE;
}

BOOL RegParseFile(std::string_view bytes, std::vector<RegFileEntry>* entries,
                  RegImportError* error) {
    entries->clear();
    *error = RegImportError{};
    CParser parser(entries, error);
    // The && matters: Parse must not run on the lines of a failed Decode.
    return parser.Decode(bytes) && parser.Parse();
}
