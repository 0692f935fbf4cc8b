// Card properties of the MSR and their decoding from the raw tracks of a financial card
// (track 1 format B with its "^" separators, track 2 with its "=" separator). Pure functions
// over one CCardProperties; the service object keeps the one it reports behind its own lock.
//
// Text positions count 8-bit characters of a track's text: the raw buffer up to its first zero
// byte. A position at or past the end of the text holds no character (so no separator), and a
// piece taken from there is empty. A track without the separator that ends its account number
// ("^" twice on track 1, "=" on track 2) is decoded no further than the account number, so card
// digits never land in the date, the service code or the discretionary data.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/secure_memory.h"
#include "platform/base/wintypes.h"

// Widths of the raw buffers, in bytes.
constexpr size_t kTrack1Width = 76;
constexpr size_t kTrack1DiscretionaryWidth = 53;
constexpr size_t kTrack2Width = 37;
constexpr size_t kTrack2DiscretionaryWidth = 18;
constexpr size_t kTrack3Width = 104;

// The track block of a card event: the three tracks at fixed offsets, zero-filled.
constexpr size_t kTrack1Offset = 0;
constexpr size_t kTrack2Offset = kTrack1Offset + kTrack1Width;
constexpr size_t kTrack3Offset = kTrack2Offset + kTrack2Width;
constexpr size_t kTrackBlockSize = kTrack3Offset + kTrack3Width;  // 217

// Room for a property decoded from a track: no piece of a track is longer than track 1.
constexpr size_t kCardTextWidth = kTrack1Width;
// Room for CardPropertyList: every name both decoders can list, with their commas.
constexpr size_t kCardPropertyListWidth = 256;

// The text of a card property, held in place so that no copy of it is left on the heap; text
// beyond N characters is cut. Clear zeroes it.
template <size_t N>
class CCardText {
  public:
    CCardText() = default;
    CCardText(const CCardText&) = delete;
    CCardText& operator=(const CCardText&) = delete;
    ~CCardText() { Clear(); }

    CCardText& operator=(std::string_view text) {
        Clear();
        append(text);
        return *this;
    }
    void append(std::string_view text) {
        const size_t count = std::min(text.size(), N - m_size);
        std::copy_n(text.data(), count, m_text.data() + m_size);
        m_size += count;
    }
    CCardText& operator+=(char c) {
        append(std::string_view(&c, 1));
        return *this;
    }
    void pop_back() { m_text[--m_size] = '\0'; }
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    char back() const { return m_text[m_size - 1]; }
    std::string_view view() const { return {m_text.data(), m_size}; }
    operator std::string_view() const { return view(); }
    void Clear() {
        SecureZero(m_text.data(), N);
        m_size = 0;
    }

  private:
    std::array<char, N> m_text{};
    size_t m_size = 0;
};
using CCardField = CCardText<kCardTextWidth>;

// What a card leaves in the MSR's properties: every text in place, so a card on the heap is
// wholly on secure pages (kept out of core dumps). Card data: zeroed, not just emptied, by
// Clear.
struct CCardProperties : CSecureObject {
    std::array<char, kTrack1Width> track1{};
    std::array<char, kTrack1DiscretionaryWidth> track1Discretionary{};
    std::array<char, kTrack2Width> track2{};
    std::array<char, kTrack2DiscretionaryWidth> track2Discretionary{};
    std::array<char, kTrack3Width> track3{};
    CCardField accountNumber;
    CCardField expirationDate;
    CCardField firstName;
    CCardField middleInitial;
    CCardField serviceCode;
    CCardField suffix;  // never filled by the decoders
    CCardField surname;
    CCardField title;
    CCardField cardType;
    CCardText<kCardPropertyListWidth> cardPropertyList;  // names handled, comma-separated

    CCardProperties() = default;
    CCardProperties(const CCardProperties&) = delete;
    CCardProperties& operator=(const CCardProperties&) = delete;
    ~CCardProperties() { Clear(); }

    // Empties every property and zeroes every buffer (what ClearInputProperties does).
    void Clear();
};

// A raw buffer read as text: its bytes up to the first zero byte or its end.
std::string_view TrackText(std::span<const char> buffer);

// Loads a card from its track block: clears card, copies the tracks whose byte of lengths
// (byte 0 track 1, byte 1 track 2, byte 2 track 3) is non-zero, and with parseDecodeData
// decodes tracks 1 and 2 and drops the trailing commas of CardPropertyList. A block shorter
// than kTrackBlockSize loads nothing.
void LoadTrackProperties(DWORD lengths, std::span<const BYTE> block, bool parseDecodeData,
                         CCardProperties* card);

// Track 1 format B: CardType "BANK", AccountNumber, the cardholder name, ExpirationDate,
// ServiceCode and Track1DiscretionaryData, each listed in CardPropertyList as it is handled.
// A text that does not begin with "B" sets nothing.
void DecodeTrack1(CCardProperties* card);
// The name field of track 1 ("SURNAME/FIRST M.TITLE"): Surname, FirstName, and where there is
// a space after the first name, MiddleInitial and Title. After an AccountNumber beginning with
// "59" a name beginning with a digit carries a three-digit country code first.
void ParseCardholderName(std::string_view name, CCardProperties* card);
// Track 2: AccountNumber, ExpirationDate and ServiceCode where track 1 left them empty, and
// Track2DiscretionaryData.
void DecodeTrack2(CCardProperties* card);

// RetrieveCardProperty's look-up: TRUE with the value when name is one of the eight
// retrievable properties and occurs in CardPropertyList. The caller wipes value.
bool RetrieveCardValue(const CCardProperties& card, std::string_view name, std::string* value);

// The text of a string property of the card (PIDXMsr_AccountNumber .. PIDXMsr_CardType and the
// raw tracks); FALSE for an index that is not a card property. The caller wipes text.
bool CardPropertyText(const CCardProperties& card, LONG index, std::string* text);
