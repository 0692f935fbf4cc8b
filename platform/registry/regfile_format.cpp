/*
 * Formats one registry value as .reg text without a final line end, which the caller adds.
 * RegFormatValue writes the name, then chooses quoted text, dword or hex by the type and by
 * whether the bytes fit that form. Data that does not fit falls back to hex, which keeps each byte
 * and the type.
 */
#include <cstdio>

#include "platform/registry/names.h"
#include "platform/registry/regfile_parse.h"

namespace {

// Past this column regedit starts a continuation line.
constexpr size_t kHexLineWidth = 76;

bool HasLineBreak(WStringView text) {
    return text.find_first_of(u"\r\n") != WStringView::npos;
}

// A REG_SZ that can be written in quotes: UTF-16 text ending in its one terminator, without
// control characters (other than tab) that a text editor or the line reader would change.
bool AsPlainText(const BYTE* data, size_t size, WString* text) {
    if (size < 2 || size % 2 != 0)
        return false;
    text->clear();
    // The last two bytes are left for the terminator check. An earlier NUL is below 0x20 and
    // fails, so 41 00 00 00 gives "A" while 41 00 00 00 00 00 goes to hex.
    for (size_t i = 0; i + 2 < size; i += 2) {
        const WCHAR c = static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
        if (c < 0x20 && c != u'\t')
            return false;
        *text += c;
    }
    return data[size - 2] == 0 && data[size - 1] == 0 && qlpos::registry::IsWellFormedUtf16(*text);
}

void AppendQuoted(std::string* out, WStringView text) {
    *out += '"';
    // Working on UTF-8 bytes is enough, as '\' and '"' never occur inside a multibyte sequence.
    for (const char c : WideToUtf8(text)) {
        if (c == '\\' || c == '"')
            *out += '\\';
        *out += c;
    }
    *out += '"';
}

void AppendHex(std::string* out, DWORD type, const BYTE* data, size_t size) {
    char prefix[24];
    if (type == REG_BINARY)
        std::snprintf(prefix, sizeof(prefix), "hex:");
    else
        std::snprintf(prefix, sizeof(prefix), "hex(%x):", type);
    *out += prefix;
    size_t column = out->size();  // out holds this value's text only
    for (size_t i = 0; i < size; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof(byte), "%02x", data[i]);
        *out += byte;
        column += 2;
        if (i + 1 < size) {
            *out += ',';
            ++column;
            // A break comes only after a comma with another byte to follow. A continuation line
            // starts at column 2 and grows by 3 per byte, so it breaks after 25 bytes, at 77.
            if (column > kHexLineWidth) {
                *out += "\\\r\n  ";
                column = 2;
            }
        }
    }
}

}  // namespace

BOOL RegFormatValue(WStringView name, DWORD type, const BYTE* data, size_t size,
                    std::string* text) {
    if (HasLineBreak(name) || !qlpos::registry::IsValidValueName(name))
        return FALSE;
    text->clear();
    if (name.empty())
        *text += '@';
    else
        AppendQuoted(text, name);
    *text += '=';
    WString plain;
    if (type == REG_SZ && AsPlainText(data, size, &plain)) {
        AppendQuoted(text, plain);
    } else if (type == REG_DWORD && size == 4) {
        char dword[16];
        // The bytes are little-endian: 78 56 34 12 becomes dword:12345678. The top byte is widened
        // to DWORD first, since shifting 0x80 or more by 24 would overflow an int.
        std::snprintf(
            dword, sizeof(dword), "dword:%08x",
            data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
        *text += dword;
    } else {
        AppendHex(text, type, data, size);
    }
    return TRUE;
}
