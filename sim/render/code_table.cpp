/*
 * Decodes the bytes a printer receives into Unicode characters under the selected code table.
 * SelectTable resolves the table to a code page and loads its lead-byte ranges; Decode then pairs
 * bytes by those ranges and hands the rest to SingleByte, which looks them up in tables cached for
 * the whole process. DecodeUtf8 runs on Decode, so the two share the pending lead byte, and mixing
 * them on one decoder continues the same stream.
 */
#include "sim/render/code_table.h"

#include <array>
#include <map>

#include "platform/codepage/codepage.h"
#include "platform/sync/mutex.h"

namespace qlpos::sim::render {
namespace {

// ESC t numbers of the single-byte tables and their code pages.
constexpr std::pair<BYTE, UINT> kTables[] = {
    {0, 437},   {2, 850},   {3, 860},   {4, 863},    {5, 865},   {6, 852},   {7, 857},  {8, 737},
    {9, 866},   {10, 862},  {11, 775},  {13, 28605}, {14, 1252}, {15, 858},  {16, 855}, {17, 1251},
    {18, 1250}, {19, 1253}, {20, 1254}, {21, 1255},  {22, 1258}, {23, 1257}, {30, 874}, {40, 720},
};

using ByteTable = std::array<char32_t, 256>;

// The 256 characters of a single-byte code page, built once per code page.
const ByteTable& SingleByteTable(UINT codePage) {
    // The cache is shared by all decoders, hence the lock. The returned reference outlives the
    // lock: a map does not move its entries when it grows, and a table is filled before the lock
    // is released and not changed after.
    static CMutex mutex;
    static std::map<UINT, ByteTable> tables GUARDED_BY(mutex);
    CLock lock(mutex);
    auto [it, added] = tables.try_emplace(codePage);
    if (added) {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            WCHAR wide = u'?';
            // ASCII skips the conversion and maps to itself; an upper byte the code page cannot
            // convert becomes a question mark.
            if (b < 0x80 || MultiByteToWideChar(codePage, 0, &byte, 1, &wide, 1) != 1)
                wide = b < 0x80 ? static_cast<WCHAR>(b) : u'?';
            it->second[b] = wide;
        }
    }
    return it->second;
}

}  // namespace

bool IsDoubleByteCodePage(UINT codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 54936;
}

UINT CodePageOfTable(BYTE table, UINT doubleByteCodePage) {
    // Zero is a marker, not a code page: SingleByte tests for it before any table lookup.
    if (table == kArabicFormsTable)
        return 0;
    if (table == kDoubleByteTable)
        return doubleByteCodePage;
    for (const auto& [n, codePage] : kTables) {
        if (n == table)
            return codePage;
    }
    return 437;
}

// Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An unsupported code page falls back to 932. The member defaults already equal table 0 with
// nothing pending, so no Reset is needed.
CTextDecoder::CTextDecoder(UINT doubleByteCodePage)
    : m_doubleByteCodePage(IsDoubleByteCodePage(doubleByteCodePage) ? doubleByteCodePage : 932) {}

void CTextDecoder::Reset() {
    SelectTable(0);
}

void CTextDecoder::SelectTable(BYTE table) {
    m_table = table;
    m_codePage = CodePageOfTable(table, m_doubleByteCodePage);
    // A lead byte waiting under the old table is dropped, as its trail byte would be read in the
    // wrong code page. The ranges go too, so single-byte tables never pair bytes.
    m_lead = 0;
    m_leadRanges.clear();
    CPINFO info{};
    if (IsDoubleByteCodePage(m_codePage) && GetCPInfo(m_codePage, &info)) {
        // The ranges come as low and high pairs ended by a zero.
        for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
            m_leadRanges.emplace_back(info.LeadByte[i], info.LeadByte[i + 1]);
    }
}

char32_t CTextDecoder::SingleByte(BYTE b) const {
    if (b < 0x80)
        return b;
    if (m_codePage == 0)
        return 0xFE00 + b;  // the Arabic forms table
    if (IsDoubleByteCodePage(m_codePage)) {
        // A single byte of a double-byte page: half-width katakana in 932, else unknown.
        if (m_codePage == 932 && b >= 0xA1 && b <= 0xDF)
            return 0xFF61 + (b - 0xA1);
        return u'?';
    }
    return SingleByteTable(m_codePage)[b];
}

void CTextDecoder::Decode(std::span<const BYTE> bytes, std::vector<PrintedChar>& out) {
    for (const BYTE b : bytes) {
        // The byte after a lead is consumed whatever its value, and a pair that does not convert
        // to exactly one unit becomes one wide question mark. In 932, 82h A0h gives U+3042.
        if (m_lead != 0) {
            const char pair[2] = {static_cast<char>(m_lead), static_cast<char>(b)};
            WCHAR wide[2] = {u'?', 0};
            const int n = MultiByteToWideChar(m_codePage, 0, pair, 2, wide, 2);
            out.push_back({n == 1 ? static_cast<char32_t>(wide[0]) : U'?', true});
            m_lead = 0;
            continue;
        }
        bool lead = false;
        for (const auto& [low, high] : m_leadRanges)
            lead = lead || (b >= low && b <= high);
        if (lead) {
            m_lead = b;
            continue;
        }
        out.push_back({SingleByte(b), false});
    }
}

std::string CTextDecoder::DecodeUtf8(std::span<const BYTE> bytes) {
    std::vector<PrintedChar> chars;
    Decode(bytes, chars);
    std::string text;
    for (const PrintedChar& c : chars)
        AppendUtf8(c.code, text);
    return text;
}

}  // namespace qlpos::sim::render
