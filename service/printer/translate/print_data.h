// Converted print data to printer bytes (TranslatePrintData): one pass over the bytes that
// replaces every escape sequence by its command, expands embedded data, stored bitmaps, logos
// and barcodes, and drops the CR of every CR LF. Also the rule on how a synchronous print
// call's bytes must end, and the formatting reset that ends every print call.
//
// Any thread; the only shared state touched is the character scale (character_scale.h).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"
#include "service/printer/graphics/stored_images.h"
#include "service/printer/rotation.h"
#include "service/printer/translate/translate_escape.h"

// Builds the commands of an embedded barcode (ESC|#R): the barcode builder behind this
// interface checks the description, and refuses a barcode that the rotation in effect does
// not include. Called on the translating thread, once per ESC|#R.
class IEmbeddedBarcodeBuilder {
  public:
    // Appends the barcode commands for the description bytes to out and returns OPOS_SUCCESS;
    // OPOS_E_ILLEGAL with nothing appended when the description yields no barcode.
    virtual LONG BuildEmbeddedBarcode(std::span<const BYTE> description,
                                      std::vector<BYTE>& out) = 0;

  protected:
    ~IEmbeddedBarcodeBuilder() = default;
};

// The verdict over the barcode descriptions of the ESC|#R sequences in converted data, the
// sequences delimited as TranslatePrintData delimits them: OPOS_E_ILLEGAL when the builder
// refuses one, else OPOS_SUCCESS. A print call and ValidateData refuse such data, so a
// barcode is never dropped from a call that reports success.
LONG ValidateEmbeddedBarcodes(const BYTE* data, std::size_t size, IEmbeddedBarcodeBuilder& builder);

// TRUE when ESC|#B must yield nothing at all: sideways or upside-down printing is in effect
// and bitmaps were not included in it.
bool StoredBitmapsSuppressed(BYTE rotation);

// What the data walk draws on besides the escape table.
struct PrintDataSources {
    LONG station = PTR_S_RECEIPT;                // ESC|#B expands its slot for the receipt (2) only
    BYTE rotation = 0;                           // the rotation state
    const CStoredImages* images = nullptr;       // null: every slot empty
    IEmbeddedBarcodeBuilder* barcode = nullptr;  // null: ESC|#R yields only its line feed
};

// The translation buffer the printer's design sizes a call by; TranslatePrintData reserves at
// least this much once per call, and grows past it rather than cutting data.
constexpr std::size_t kTranslationBufferSize = 30720;
// What one call may produce (the reset not counted): beyond it a call is refused, so that
// data that expands a stored image many times cannot exhaust memory.
constexpr std::size_t kMaxTranslatedSize = 16u << 20;

// Appends the translation of data[0..size) to out. FALSE when it would exceed
// kMaxTranslatedSize: out then holds a partial translation the caller must discard.
//  - ESC|#E: the next # (modulo 65536) bytes, copied unchanged; ESC|#R: the next # bytes are
//    the barcode description; both cut to the bytes that remain, never examined as text.
//  - ESC|#B: slot # and LF for the receipt, only LF for any other station; nothing for a # outside
//    1 to 20 or while StoredBitmapsSuppressed.
//  - ESC|tL / ESC|bL: the logo slot and LF, whatever the station and rotation.
//  - A malformed ESC '|' is dropped (escape_sequence.h); CR LF becomes LF; every other byte
//    is copied.
bool TranslatePrintData(const BYTE* data, std::size_t size, const EscapeSettings& settings,
                        const PrintDataSources& sources, std::vector<BYTE>& out);

// The line-end rule of a synchronous print call: the bytes end with LF, or with one of the
// three-byte commands ESC d n, ESC J n, GS V n.
bool EndsWithLineEnd(std::span<const BYTE> bytes);

// Appends the 15 reset bytes of ESC|N and resets the character scale.
void AppendReset(std::vector<BYTE>& out);
