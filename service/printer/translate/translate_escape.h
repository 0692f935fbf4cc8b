// One escape sequence to printer bytes (TranslateEscape), one sequence's verdict
// (ValidateEscape) and the verdict over a whole converted string (ValidateEscapes), all
// driven by the escape table (escape_table.h).
//
// Pure apart from the process-wide character scale state (character_scale.h), which
// TranslateEscape changes for the C sequences and ESC|N; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"
#include "service/printer/translate/escape_table.h"

// The printer's values the table consults.
struct EscapeSettings {
    DWORD caps = ESCAPE_CAP_NONE;  // EscapeCap bits
    LONG recLinesToPaperCut = 0;   // lines fed before a cut by ESC|fP and ESC|sP
    LONG mapMode = PTR_MM_DOTS;    // for ESC|#uF
    LONG resolution = 203;         // dots per inch, for ESC|#uF
};

// MapMode units to dots: dots keep the value; twips, English and metric units convert by
// 1440, 1000 and 2540 per inch. The product is 32-bit and wraps as a 32-bit product would;
// the division truncates toward zero. -1 for any other MapMode.
LONG EscapeUnitsToDots(LONG mapMode, LONG resolution, LONG units);

// A single sequence's translation is at most this long; embedded data, stored images and
// barcodes are not part of it (the data walk adds those).
constexpr std::size_t kMaxEscapeTranslation = 20;

struct EscapeTranslation {
    const EscapeRule* rule = nullptr;
    DWORD number = 0;  // the sequence's number (#)
    std::array<BYTE, kMaxEscapeTranslation> bytes{};
    BYTE count = 0;  // bytes in use
};

// Translates the sequence (as EscapeSequenceLength delimits it). The command bytes of an
// ordinary sequence land in bytes; for EmbeddedData, StoredBitmap, TopLogo, BottomLogo and
// Barcode they are empty and the caller adds what the action names. Unsupported sequences
// are dropped (no bytes) and out-of-range numbers clamped.
EscapeTranslation TranslateEscape(const BYTE* sequence, std::size_t length,
                                  const EscapeSettings& settings);

// The verdict over one sequence: OPOS_SUCCESS, OPOS_E_ILLEGAL (a bad number) or OPOS_E_FAILURE
// (not supported, or the capability it needs is missing).
LONG ValidateEscape(const BYTE* sequence, std::size_t length, const EscapeSettings& settings);

// How many bytes after a sequence belong to it and are never examined as text: ESC|#E's data
// (# modulo 65536) and ESC|#R's barcode description (#), each cut to the bytes that remain.
// 0 for every other sequence.
std::size_t EscapePayloadLength(const EscapeRule& rule, DWORD number, std::size_t remaining);

// One escape sequence of converted data, as ForEachEscape finds it.
struct FoundEscape {
    std::size_t start = 0;   // where its ESC is
    std::size_t length = 0;  // 0: a malformed ESC '|' (escape_sequence.h)
    EscapeParts parts;       // the rest only for a well-formed sequence
    const EscapeRule* rule = nullptr;
    std::size_t payload = 0;  // EscapePayloadLength: the bytes after it that belong to it
};

// Calls visit(const FoundEscape&) for every sequence of data in order, delimited as
// TranslatePrintData delimits them (bytes outside sequences and payloads are not examined;
// after a malformed ESC '|' the walk goes on with the byte after the two), until visit
// returns FALSE.
template <typename Visit>
void ForEachEscape(const BYTE* data, std::size_t size, Visit&& visit) {
    std::size_t i = 0;
    while (i < size) {
        const void* esc = std::memchr(data + i, kEsc, size - i);
        if (!esc)
            return;
        i = static_cast<std::size_t>(static_cast<const BYTE*>(esc) - data);
        if (!StartsEscape(data + i, size - i)) {
            ++i;
            continue;
        }
        FoundEscape found;
        found.start = i;
        found.length = EscapeSequenceLength(data + i, size - i);
        if (found.length == 0) {
            i += 2;
        } else {
            found.parts = SplitEscape(data + i, found.length);
            found.rule = FindEscapeRule(found.parts);
            i += found.length;
            found.payload = EscapePayloadLength(*found.rule, found.parts.number, size - i);
            i += found.payload;
        }
        if (!visit(static_cast<const FoundEscape&>(found)))
            return;
    }
}

// The verdict over converted data: OPOS_E_FAILURE at the first sequence that yields it (a
// malformed ESC '|' included), else OPOS_E_ILLEGAL when any sequence yields that, else
// OPOS_SUCCESS. Sequences are delimited as TranslatePrintData delimits them; bytes outside
// sequences, and the payloads of ESC|#E and ESC|#R, are not examined.
LONG ValidateEscapes(const BYTE* data, std::size_t size, const EscapeSettings& settings);
