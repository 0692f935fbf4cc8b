// The printer's character code tables: which code page an ESC t number selects, and the
// decoding of printed bytes into characters in the selected table. Used by the renderer to
// pick glyphs and by the virtual printer's log to show text as it prints.
//
// Tables: the single-byte tables by their Windows code page (table 0 = 437, 14 = 1252 ...);
// table 43 holds the Arabic presentation forms U+FExx at byte xx (ASCII below 80h); table 255
// is the model's double-byte table (932, 936, 949, 950 or 54936: the printer has one of them,
// so the command cannot say which). A number the printer lacks prints as table 0.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qlpos::sim::render {

constexpr BYTE kArabicFormsTable = 43;
constexpr BYTE kDoubleByteTable = 255;

// True for the double-byte code pages a model can carry.
bool IsDoubleByteCodePage(UINT codePage);

// The Windows code page behind table n; 0 for the Arabic forms table.
UINT CodePageOfTable(BYTE table, UINT doubleByteCodePage);

// One printed character: its Unicode code point, and whether it came from two bytes.
struct PrintedChar {
    char32_t code;
    bool wide;
};

// Decodes bytes in the selected table. A lead byte at the end of one call waits for its trail
// byte in the next, so text split anywhere decodes the same. Not thread-safe.
class CTextDecoder {
  public:
    explicit CTextDecoder(UINT doubleByteCodePage = 932);

    void SelectTable(BYTE table);
    BYTE Table() const { return m_table; }
    UINT CodePage() const { return m_codePage; }
    // Back to table 0 with nothing pending (ESC @).
    void Reset();

    void Decode(std::span<const BYTE> bytes, std::vector<PrintedChar>& out);
    // The same, as UTF-8.
    std::string DecodeUtf8(std::span<const BYTE> bytes);

  private:
    char32_t SingleByte(BYTE b) const;

    UINT m_doubleByteCodePage;
    BYTE m_table = 0;
    UINT m_codePage = 437;
    BYTE m_lead = 0;  // a lead byte waiting for its trail byte; 0 when none
    std::vector<std::pair<BYTE, BYTE>> m_leadRanges;
};

// Appends one code point as UTF-8.
void AppendUtf8(char32_t code, std::string& out);

}  // namespace qlpos::sim::render
