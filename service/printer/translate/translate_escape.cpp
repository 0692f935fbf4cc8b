/*
 * Turns one escape sequence into printer command bytes, or into a verdict on whether the settings
 * allow it. Both paths split the sequence with SplitEscape and find its rule with FindEscapeRule;
 * the rule's action then drives the translation and its verdict field the validation. The two can
 * differ: a number that validation refuses may still translate, clamped, to a command. Validation
 * leaves the character scale alone while translation changes it, so the order of TranslateEscape
 * calls matters.
 */
#include "service/printer/translate/translate_escape.h"

#include <algorithm>
#include <cstdint>

#include "service/printer/translate/character_scale.h"

namespace {

// The scale a number asks for: # - 1 (0 for 0), at most 7.
BYTE ScaleOf(DWORD number) {
    // Testing for 0 first keeps the unsigned subtraction from wrapping to a huge value that would
    // clamp to 7. So 0 and 1 give 0, 3 gives 2, and 20 gives 7.
    return static_cast<BYTE>(std::min<DWORD>(number == 0 ? 0 : number - 1, 7));
}

class Writer {
  public:
    explicit Writer(EscapeTranslation& t) : m_t(t) {}
    void Put(BYTE b) {
        // A byte that finds the array full is dropped, so a command longer than
        // kMaxEscapeTranslation would be cut short rather than overrun the array.
        if (m_t.count < m_t.bytes.size())
            m_t.bytes[m_t.count++] = b;
    }
    void Put(BYTE a, BYTE b, BYTE c) {
        Put(a);
        Put(b);
        Put(c);
    }

  private:
    EscapeTranslation& m_t;
};

void PutCut(Writer& out, DWORD number) {
    // The number is not checked here: 50, which Verdict refuses, still yields a cut with parameter
    // 1.
    out.Put(0x1D, 0x56, number == 0 ? 0x00 : 0x01);
}

bool Has(const EscapeSettings& settings, DWORD cap) {
    // All bits of cap must be set, so a mask of two capabilities needs both, and a mask of zero is
    // always met.
    return (settings.caps & cap) == cap;
}

LONG Verdict(const EscapeRule& rule, DWORD number, const EscapeSettings& settings) {
    const bool capable = Has(settings, rule.cap);
    switch (rule.verdict) {
        case EscapeVerdict::Accept:
            return OPOS_SUCCESS;
        case EscapeVerdict::Unsupported:
            return OPOS_E_FAILURE;
        case EscapeVerdict::Capability:
            return capable ? OPOS_SUCCESS : OPOS_E_FAILURE;
        case EscapeVerdict::ScaleNumber:
            return number <= 8 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        case EscapeVerdict::UnderlineNumber:
            // The capability is tested before the number, so a bad number without the capability
            // gives OPOS_E_FAILURE, not OPOS_E_ILLEGAL.
            if (!capable)
                return OPOS_E_FAILURE;
            return number <= 2 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        case EscapeVerdict::BitmapNumber:
            if (!capable)
                return OPOS_E_FAILURE;
            // A slot outside 1 to 20 gives OPOS_E_FAILURE, not OPOS_E_ILLEGAL, and so ends the
            // walk in ValidateEscapes.
            return number >= 1 && number <= 20 ? OPOS_SUCCESS : OPOS_E_FAILURE;
        case EscapeVerdict::CutAndStamp:
            if (!Has(settings, ESCAPE_CAP_REC_STAMP))
                return OPOS_E_FAILURE;
            // The stamp capability alone is not enough: the rule's own capability and the cut
            // number are still tested below, where 0, 90 and 100 pass and 50 does not.
            [[fallthrough]];
        case EscapeVerdict::Cut:
            if (!capable)
                return OPOS_E_FAILURE;
            return number == 0 || number >= 90 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
    }
    return OPOS_E_FAILURE;
}

}  // namespace

LONG EscapeUnitsToDots(LONG mapMode, LONG resolution, LONG units) {
    LONG perInch;
    switch (mapMode) {
        case PTR_MM_DOTS:
            return units;
        case PTR_MM_TWIPS:
            perInch = 1440;
            break;
        case PTR_MM_ENGLISH:
            perInch = 1000;
            break;
        case PTR_MM_METRIC:
            perInch = 2540;
            break;
        default:
            return -1;
    }
    // A 32-bit product, wrapping as the printer's arithmetic does, without signed overflow.
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(units) *
                                                   static_cast<std::uint32_t>(resolution));
    // Dividing last keeps the precision: 100 metric units at 203 dots per inch are 20300 / 2540,
    // which truncates to 7 dots.
    return product / perInch;
}

EscapeTranslation TranslateEscape(const BYTE* sequence, std::size_t length,
                                  const EscapeSettings& settings) {
    const EscapeParts parts = SplitEscape(sequence, length);
    EscapeTranslation t;
    t.rule = FindEscapeRule(parts);
    t.number = parts.number;
    const EscapeRule& rule = *t.rule;
    const DWORD number = parts.number;
    Writer out(t);
    switch (rule.action) {
        case EscapeAction::Fixed:
            for (BYTE i = 0; i < rule.byteCount; ++i)
                out.Put(rule.bytes[i]);
            break;
        case EscapeAction::CharacterSize:
            out.Put(0x1D, 0x21, SetCharacterScale(rule.bytes[0], rule.bytes[1]));
            break;
        case EscapeAction::ScaleHorizontal:
            out.Put(0x1D, 0x21, SetHorizontalScale(ScaleOf(number)));
            break;
        case EscapeAction::ScaleVertical:
            out.Put(0x1D, 0x21, SetVerticalScale(ScaleOf(number)));
            break;
        case EscapeAction::Underline:
            // 0 becomes 1 and 5 becomes 2, so this action never sends the 0 that would switch
            // underlining off.
            out.Put(0x1B, 0x2D, static_cast<BYTE>(number == 0 ? 1 : std::min<DWORD>(number, 2)));
            break;
        case EscapeAction::FeedLines:
            out.Put(0x1B, 0x64, static_cast<BYTE>(std::max<DWORD>(number, 1) - 1));
            break;
        case EscapeAction::FeedUnits: {
            // The upper bound keeps the conversion to a signed LONG from turning negative; the
            // lower one makes 0 count as one unit.
            const auto units = static_cast<LONG>(std::clamp<DWORD>(number, 1, INT32_MAX));
            out.Put(
                0x1B, 0x4A,
                static_cast<BYTE>(EscapeUnitsToDots(settings.mapMode, settings.resolution, units)));
            break;
        }
        case EscapeAction::ReverseFeed:
            for (DWORD i = 0; i < std::clamp<DWORD>(number, 1, kMaxReverseFeeds); ++i) {
                out.Put(0x1B);
                out.Put(0x42);
            }
            break;
        case EscapeAction::Reset:
            SetCharacterScale(0, 0);
            for (BYTE b : kResetBytes)
                out.Put(b);
            break;
        case EscapeAction::Cut:
            PutCut(out, number);
            break;
        case EscapeAction::FeedAndCut:
            out.Put(0x1B, 0x64, static_cast<BYTE>(settings.recLinesToPaperCut));
            PutCut(out, number);
            break;
        // No bytes come from these: Drop sends nothing, and for the others the caller acts on
        // t.rule and t.number.
        case EscapeAction::Drop:
        case EscapeAction::EmbeddedData:
        case EscapeAction::StoredBitmap:
        case EscapeAction::TopLogo:
        case EscapeAction::BottomLogo:
        case EscapeAction::Barcode:
            break;
    }
    return t;
}

LONG ValidateEscape(const BYTE* sequence, std::size_t length, const EscapeSettings& settings) {
    const EscapeParts parts = SplitEscape(sequence, length);
    return Verdict(*FindEscapeRule(parts), parts.number, settings);
}

std::size_t EscapePayloadLength(const EscapeRule& rule, DWORD number, std::size_t remaining) {
    switch (rule.action) {
        case EscapeAction::EmbeddedData:
            // 70000 gives 4464 and 65536 gives 0, before the cut to what remains; a barcode's
            // length is not reduced this way.
            return std::min<std::size_t>(number % 65536, remaining);
        case EscapeAction::Barcode:
            return std::min<std::size_t>(number, remaining);
        default:
            return 0;
    }
}

LONG ValidateEscapes(const BYTE* data, std::size_t size, const EscapeSettings& settings) {
    LONG verdict = OPOS_SUCCESS;
    ForEachEscape(data, size, [&](const FoundEscape& found) {
        const LONG one =
            found.length == 0 ? OPOS_E_FAILURE : Verdict(*found.rule, found.parts.number, settings);
        // A success does not overwrite an earlier OPOS_E_ILLEGAL. A failure does, and returning
        // FALSE then ends the walk, so nothing later replaces it.
        if (one != OPOS_SUCCESS)
            verdict = one;
        return one != OPOS_E_FAILURE;
    });
    return verdict;
}
