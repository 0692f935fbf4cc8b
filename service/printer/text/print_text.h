// Print text to printer bytes: the OPOS binary conversion, then the code page of the
// printer's CharacterSet, or the Arabic shaping and byte mapping for the Arabic table.
//
// The printer service object passes its CharacterSet and BinaryConversion properties; the
// functions keep no state and may be called from any thread.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/wintypes.h"

// The bytes to send for `text`, or nothing for an empty text, a binary conversion whose
// length does not fit (nibble: an even count of characters; decimal: a multiple of three),
// and a text too long to convert (more than a quarter of INT_MAX characters).
// - The text ends at its first NUL.
// - binaryConversion OPOS_BC_NIBBLE / OPOS_BC_DECIMAL first decodes the text (each character
//   through the ANSI code page to one byte, of which the low four bits count) into the
//   characters U+0000 to U+00FF; any other value leaves the text as it is.
// - characterSet 1256 or 43: ShapeArabic, then MapArabicBytes. Any other value: that code
//   page, with "?" for what it lacks; an empty block when there is no such code page.
std::optional<std::vector<BYTE>> ConvertPrintText(WStringView text, LONG characterSet,
                                                  LONG binaryConversion);
// The same into out, whose bytes are replaced and whose memory is kept, so that a caller that
// keeps one buffer allocates nothing per call for ASCII or single-byte text. FALSE (out
// empty) where ConvertPrintText gives nothing.
bool ConvertPrintTextInto(WStringView text, LONG characterSet, LONG binaryConversion,
                          std::vector<BYTE>& out);

// The binary conversion step alone: the decoded bytes as characters U+0000 to U+00FF, or
// nothing when the length does not fit or nothing is decoded. `text` is taken whole.
std::optional<WString> DecodeBinaryText(WStringView text, LONG binaryConversion);
