/*
 * Translates converted print data into the bytes for the printer in one forward pass. Ordinary
 * runs are copied, line ends are normalised, and each escape sequence is replaced by its command,
 * a stored image, a barcode or its own payload. A size-limited writer collects the result and
 * remembers an overrun, which ends the pass and makes it fail. Barcode validation comes before the
 * translation; the line-end test and then the reset follow it, in that order.
 */
#include "service/printer/translate/print_data.h"

#include <algorithm>

#include "service/printer/rotation.h"
#include "service/printer/translate/character_scale.h"

namespace {

// Appends within the call's limit; once over it, appends nothing more.
class Output {
  public:
    // The limit counts from the size out has on entry, so bytes already there do not use it up.
    Output(std::vector<BYTE>& out, std::size_t limit) : m_out(out), m_end(out.size() + limit) {}

    // A block that does not fit is left out whole, never cut in the middle of a command.
    void Append(const BYTE* bytes, std::size_t count) {
        if (!Room(count))
            return;
        m_out.insert(m_out.end(), bytes, bytes + count);
    }
    void Append(std::span<const BYTE> bytes) { Append(bytes.data(), bytes.size()); }
    void Append(BYTE b) {
        if (Room(1))
            m_out.push_back(b);
    }
    // For builders that append by themselves: checked afterwards.
    std::vector<BYTE>& Vector() { return m_out; }
    bool Ok() {
        if (m_out.size() > m_end)
            m_over = true;
        return !m_over;
    }

  private:
    bool Room(std::size_t count) {
        // The size is compared with m_end before the subtraction, which is unsigned and would wrap
        // to a huge amount of room if a builder had gone past the end.
        if (m_over || m_out.size() > m_end || count > m_end - m_out.size())
            m_over = true;
        return !m_over;
    }

    std::vector<BYTE>& m_out;
    const std::size_t m_end;
    // Never cleared, so a short piece cannot slip in after a longer one was left out.
    bool m_over = false;
};

// The end of the run of ordinary bytes from data[i]: the next ESC or CR, or size.
std::size_t RunEnd(const BYTE* data, std::size_t i, std::size_t size) {
    while (i < size && data[i] != kEsc && data[i] != kCr)
        ++i;
    return i;
}

}  // namespace

bool StoredBitmapsSuppressed(BYTE rotation) {
    return RotationExcludes(rotation, ROTATION_BITMAPS);
}

bool TranslatePrintData(const BYTE* data, std::size_t size, const EscapeSettings& settings,
                        const PrintDataSources& sources, std::vector<BYTE>& out) {
    // Only an estimate, a quarter more than the input: 8000 bytes ask for 10000, within the two
    // constants. The vector still grows if sequences expand further.
    out.reserve(out.size() +
                std::min(kMaxTranslatedSize, std::max(kTranslationBufferSize, size + size / 4)));
    Output output(out, kMaxTranslatedSize);
    std::size_t i = 0;
    while (i < size && output.Ok()) {
        const std::size_t end = RunEnd(data, i, size);
        if (end > i) {
            output.Append(data + i, end - i);
            i = end;
            continue;
        }
        // CR CR LF becomes CR LF: the first CR has no LF after it and stays, the second goes. A CR
        // that ends the data stays too.
        if (data[i] == kCr) {
            // The CR of CR LF goes; the LF is copied as the next ordinary byte.
            if (i + 1 >= size || data[i + 1] != kLf)
                output.Append(kCr);
            ++i;
            continue;
        }
        // An ESC without the bar is copied alone, and the bytes after it are read as ordinary data
        // on the next turns.
        if (!StartsEscape(data + i, size - i)) {
            output.Append(kEsc);
            ++i;
            continue;
        }
        const std::size_t length = EscapeSequenceLength(data + i, size - i);
        if (length == 0) {
            i += 2;
            continue;
        }
        const EscapeTranslation t = TranslateEscape(data + i, length, settings);
        // Moved past the sequence first, so that size - i below is the count of bytes that can
        // still be payload.
        i += length;
        const std::size_t payload = EscapePayloadLength(*t.rule, t.number, size - i);
        switch (t.rule->action) {
            case EscapeAction::EmbeddedData:
                output.Append(data + i, payload);
                break;
            case EscapeAction::StoredBitmap:
                // A suppressed bitmap or a number out of range yields nothing, not even the LF,
                // while an empty slot or another station still yields the LF.
                if (StoredBitmapsSuppressed(sources.rotation) || t.number < 1 ||
                    t.number > static_cast<DWORD>(CStoredImages::kLastBitmap))
                    break;
                if (sources.station == PTR_S_RECEIPT && sources.images)
                    output.Append(sources.images->Bitmap(static_cast<LONG>(t.number)));
                output.Append(kLf);
                break;
            case EscapeAction::TopLogo:
            case EscapeAction::BottomLogo:
                if (sources.images)
                    output.Append(sources.images->Logo(t.rule->action == EscapeAction::TopLogo
                                                           ? LogoLocation::Top
                                                           : LogoLocation::Bottom));
                output.Append(kLf);
                break;
            case EscapeAction::Barcode:
                // The builder writes to the vector directly, so it is not started once the limit
                // is passed. Its result is not needed here, because PrintConvertedData has already
                // failed the call for a refused barcode.
                if (sources.barcode && output.Ok())
                    sources.barcode->BuildEmbeddedBarcode({data + i, payload}, output.Vector());
                output.Append(kLf);
                break;
            default:
                output.Append(t.bytes.data(), t.count);
                break;
        }
        // Skipped for every action, so a barcode description is not printed as text when there is
        // no builder.
        i += payload;
    }
    // On false, out holds an incomplete translation that must not be sent.
    return output.Ok();
}

LONG ValidateEmbeddedBarcodes(const BYTE* data, std::size_t size,
                              IEmbeddedBarcodeBuilder& builder) {
    LONG verdict = OPOS_SUCCESS;
    std::vector<BYTE> scratch;
    ForEachEscape(data, size, [&](const FoundEscape& found) {
        // The rule can be null here, so it is tested before its action is read.
        if (found.rule == nullptr || found.rule->action != EscapeAction::Barcode)
            return true;
        scratch.clear();
        verdict = builder.BuildEmbeddedBarcode({data + found.start + found.length, found.payload},
                                               scratch);
        return verdict == OPOS_SUCCESS;
    });
    // Whatever code the builder refuses with, the caller sees OPOS_E_ILLEGAL.
    return verdict == OPOS_SUCCESS ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
}

// Accepts a final LF, or a feed or cut command as the last three bytes: 1B 64 n, 1B 4A n or 1D 56
// n, with n not looked at. It has to run before AppendReset, whose tail 1D 42 00 would fail the
// test.
bool EndsWithLineEnd(std::span<const BYTE> bytes) {
    const std::size_t n = bytes.size();
    if (n >= 1 && bytes[n - 1] == kLf)
        return true;
    if (n < 3)
        return false;
    const BYTE first = bytes[n - 3];
    const BYTE second = bytes[n - 2];
    return (first == kEsc && (second == 'd' || second == 'J')) || (first == kGs && second == 'V');
}

void AppendReset(std::vector<BYTE>& out) {
    // Keeps the shared scale in step with the 1D 21 00 among the reset bytes; otherwise a later
    // sequence that changes one direction would bring back the other's old value.
    SetCharacterScale(0, 0);
    out.insert(out.end(), kResetBytes.begin(), kResetBytes.end());
}
