#include "service/msr/track_decoding.h"

#include <algorithm>

#include "platform/opos/opos.h"

namespace {

using Pos = std::ptrdiff_t;
// Positions are signed so that a failed search can flow through the arithmetic: with a at -1,
// Mid(t, 1, a - 1) asks for -2 characters and gets none.
constexpr Pos kNone = -1;

// The card type this reader recognises (CardTypeList).
constexpr std::string_view kBank = "BANK";
// An account number of this prefix puts a three-digit country code before the name (track 1)
// and before the expiration date (track 2).
constexpr std::string_view kCountryCodePrefix = "59";
constexpr Pos kCountryCodeLength = 3;
// Characters skipped after the service code before the discretionary data.
constexpr Pos kSkippedAfterServiceCode = 5;
constexpr Pos kDateLength = 4;
constexpr Pos kServiceCodeLength = 3;

// Position of c at or after from, or kNone.
Pos Find(std::string_view text, char c, Pos from = 0) {
    const size_t at = text.find(c, static_cast<size_t>(std::max<Pos>(from, 0)));
    return at == std::string_view::npos ? kNone : static_cast<Pos>(at);
}

// Up to n characters from p: fewer at the end, none when n <= 0 or p is outside the text.
// Pieces are views of the track, never copies of it.
std::string_view Mid(std::string_view text, Pos p, Pos n) {
    if (n <= 0 || p < 0 || p >= static_cast<Pos>(text.size()))
        return {};
    return text.substr(static_cast<size_t>(p), static_cast<size_t>(n));
}

// Everything from p on.
std::string_view From(std::string_view text, Pos p) {
    return Mid(text, p, static_cast<Pos>(text.size()));
}

// The character at p; none ('\0', which is no separator) outside the text.
char At(std::string_view text, Pos p) {
    return p >= 0 && p < static_cast<Pos>(text.size()) ? text[static_cast<size_t>(p)] : '\0';
}

void List(CCardProperties* card, std::string_view name) {
    // Each name gets a trailing comma; LoadTrackProperties strips the last one when decoding is
    // done.
    card->cardPropertyList.append(name);
    card->cardPropertyList += ',';
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The raw bytes of a track from position p to its buffer's end, as many as the discretionary
// buffer holds; nothing when p is at or past the end.
template <size_t From, size_t To>
void CopyDiscretionary(const std::array<char, From>& track, Pos p, std::array<char, To>* to) {
    if (p < 0 || p >= static_cast<Pos>(From))
        return;
    // The smaller of what is left and what fits, so neither array is overrun. Bytes of the target
    // beyond the count keep the zeros Clear gave them.
    const size_t count = std::min(From - static_cast<size_t>(p), To);
    std::copy_n(track.begin() + p, count, to->begin());
}

// The retrievable properties, by name.
struct NamedValue {
    std::string_view name;
    CCardField CCardProperties::*value;
};
constexpr NamedValue kRetrievable[] = {
    {"AccountNumber", &CCardProperties::accountNumber},
    {"ExpirationDate", &CCardProperties::expirationDate},
    {"FirstName", &CCardProperties::firstName},
    {"MiddleInitial", &CCardProperties::middleInitial},
    {"ServiceCode", &CCardProperties::serviceCode},
    {"Suffix", &CCardProperties::suffix},
    {"Surname", &CCardProperties::surname},
    {"Title", &CCardProperties::title},
};

}  // namespace

void CCardProperties::Clear() {
    for (CCardField* text : {&accountNumber, &expirationDate, &firstName, &middleInitial,
                             &serviceCode, &suffix, &surname, &title, &cardType}) {
        text->Clear();
    }
    cardPropertyList.Clear();
    SecureZero(track1.data(), track1.size());
    SecureZero(track1Discretionary.data(), track1Discretionary.size());
    SecureZero(track2.data(), track2.size());
    SecureZero(track2Discretionary.data(), track2Discretionary.size());
    SecureZero(track3.data(), track3.size());
}

std::string_view TrackText(std::span<const char> buffer) {
    // A buffer filled to its last byte has no '\0'; the text is then the whole buffer. The result
    // points into the buffer and must not outlive it.
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return {buffer.data(), static_cast<size_t>(end - buffer.begin())};
}

void LoadTrackProperties(DWORD lengths, std::span<const BYTE> block, bool parseDecodeData,
                         CCardProperties* card) {
    card->Clear();
    if (block.size() < kTrackBlockSize)
        return;
    const auto copy = [&block](size_t offset, auto* track) {
        std::copy_n(block.begin() + static_cast<Pos>(offset), track->size(), track->begin());
    };
    const bool track1 = (lengths & 0xFF) != 0;
    const bool track2 = ((lengths >> 8) & 0xFF) != 0;
    if (track1)
        copy(kTrack1Offset, &card->track1);
    if (track2)
        copy(kTrack2Offset, &card->track2);
    if (((lengths >> 16) & 0xFF) != 0)
        copy(kTrack3Offset, &card->track3);
    if (!parseDecodeData)
        return;
    if (track1)
        DecodeTrack1(card);
    if (track2)
        DecodeTrack2(card);
    auto& list = card->cardPropertyList;
    while (!list.empty() && list.back() == ',')
        list.pop_back();
}

void DecodeTrack1(CCardProperties* card) {
    const std::string_view t = TrackText(card->track1);
    if (At(t, 0) != 'B')
        return;
    card->cardType = kBank;
    List(card, "CardType");
    // In "B1234^DOE/JANE^2512101", a is 5 and d is 14: the account number is "1234", the name
    // "DOE/JANE", the date "2512" and the service code "101".
    const Pos a = Find(t, '^');
    const Pos d = a == kNone ? kNone : Find(t, '^', a + 1);
    List(card, "AccountNumber");
    card->accountNumber = Mid(t, 1, a - 1);
    if (d == kNone)
        return;  // no name field: what follows the account number cannot be told apart
    // The account number must be set by now, because the name parser checks its prefix for a
    // country code.
    ParseCardholderName(Mid(t, a + 1, d - a - 1), card);

    Pos p = d + 1;
    List(card, "ExpirationDate");
    // A separator in place of the date means the field is absent, so only that one character is
    // skipped. The service code follows the same rule.
    if (At(t, p) == '^') {
        p += 1;
    } else {
        card->expirationDate = Mid(t, p, kDateLength);
        p += kDateLength;
    }
    List(card, "ServiceCode");
    if (At(t, p) == '^') {
        p += 1;
    } else {
        card->serviceCode = Mid(t, p, kServiceCodeLength);
        p += kServiceCodeLength;
    }
    // This may pass the end of the track; CopyDiscretionary then copies nothing.
    p += kSkippedAfterServiceCode;
    List(card, "Track1DiscretionaryData");
    CopyDiscretionary(card->track1, p, &card->track1Discretionary);
}

// Splits surname/first name, middle initial and title. "DOE/JANE Q.DR" has s 3, sp 8 and dot 10,
// giving "DOE", "JANE", "Q" and "DR".
void ParseCardholderName(std::string_view n, CCardProperties* card) {
    const Pos s = Find(n, '/');
    const Pos sp = s == kNone ? kNone : Find(n, ' ', s);
    // Only a dot behind the first name splits the middle initial from the title: a surname
    // such as "ST.JOHN" keeps its dot.
    Pos dot = kNone;
    if (sp != kNone) {
        const size_t last = n.rfind('.');
        if (last != std::string_view::npos && static_cast<Pos>(last) > sp)
            dot = static_cast<Pos>(last);
    }

    List(card, "Surname");
    // Both signs are required: account prefix 59 and a leading digit. "280DOE/JANE" then yields
    // "DOE".
    if (StartsWith(card->accountNumber, kCountryCodePrefix) && IsDigit(At(n, 0))) {
        card->surname = Mid(n, kCountryCodeLength, s - kCountryCodeLength);
    } else {
        card->surname = Mid(n, 0, s);
    }
    List(card, "FirstName");
    if (sp == kNone) {
        // Without a '/', s is -1, so this takes the name from position 0 and the surname stays
        // empty.
        card->firstName = From(n, s + 1);
        return;
    }
    card->firstName = Mid(n, s + 1, sp - s - 1);
    const Pos t2 = sp + 1;
    // A second space means padding follows the first name, so neither initial nor title is listed.
    if (At(n, t2) == ' ')
        return;
    List(card, "MiddleInitial");
    if (dot == kNone) {
        const Pos e = Find(n, ' ', t2);
        card->middleInitial = e != kNone ? Mid(n, t2, e - t2) : From(n, t2);
        return;
    }
    // A dot with no title right behind it belongs to the initial: "DOE/JANE Q." gives "Q.".
    if (dot == static_cast<Pos>(n.size()) - 1 || At(n, dot + 1) == ' ') {
        card->middleInitial = Mid(n, t2, dot - t2 + 1);
        return;
    }
    card->middleInitial = Mid(n, t2, dot - t2);
    List(card, "Title");
    const Pos e = Find(n, ' ', dot + 1);
    card->title = e != kNone ? Mid(n, dot + 1, e - dot - 1) : From(n, dot + 1);
}

void DecodeTrack2(CCardProperties* card) {
    const std::string_view t = TrackText(card->track2);
    const Pos a = Find(t, '=');
    if (card->accountNumber.empty()) {
        List(card, "AccountNumber");
        card->accountNumber = Mid(t, 0, a);
    }
    if (a == kNone)
        return;  // no separator: the digits are all account number
    // The three country digits sit between the separator and the date: in "5901=2802512101", a is
    // 4 and p becomes 8, where "2512" starts. The account number tested may have come from track
    // 1.
    Pos p =
        StartsWith(card->accountNumber, kCountryCodePrefix) ? a + 1 + kCountryCodeLength : a + 1;
    if (card->expirationDate.empty() && At(t, p) != '=') {
        List(card, "ExpirationDate");
        card->expirationDate = Mid(t, p, kDateLength);
    }
    // The position moves on even when track 1 already supplied the date; otherwise the service
    // code and discretionary data would be read from the wrong place.
    p += At(t, p) == '=' ? 1 : kDateLength;
    if (card->serviceCode.empty() && At(t, p) != '=') {
        List(card, "ServiceCode");
        card->serviceCode = Mid(t, p, kServiceCodeLength);
    }
    p += At(t, p) == '=' ? 1 : kServiceCodeLength;
    p += kSkippedAfterServiceCode;
    List(card, "Track2DiscretionaryData");
    CopyDiscretionary(card->track2, p, &card->track2Discretionary);
}

bool RetrieveCardValue(const CCardProperties& card, std::string_view name, std::string* value) {
    if (card.cardPropertyList.view().find(name) == std::string_view::npos)
        return false;
    for (const NamedValue& entry : kRetrievable) {
        if (entry.name == name) {
            value->assign((card.*entry.value).view());
            return true;
        }
    }
    return false;
}

bool CardPropertyText(const CCardProperties& card, LONG index, std::string* text) {
    switch (index) {
        case PIDXMsr_AccountNumber:
            text->assign(card.accountNumber.view());
            return true;
        case PIDXMsr_ExpirationDate:
            text->assign(card.expirationDate.view());
            return true;
        case PIDXMsr_FirstName:
            text->assign(card.firstName.view());
            return true;
        case PIDXMsr_MiddleInitial:
            text->assign(card.middleInitial.view());
            return true;
        case PIDXMsr_ServiceCode:
            text->assign(card.serviceCode.view());
            return true;
        case PIDXMsr_Suffix:
            text->assign(card.suffix.view());
            return true;
        case PIDXMsr_Surname:
            text->assign(card.surname.view());
            return true;
        case PIDXMsr_Title:
            text->assign(card.title.view());
            return true;
        case PIDXMsr_Track1Data:
            text->assign(TrackText(card.track1));
            return true;
        case PIDXMsr_Track1DiscretionaryData:
            text->assign(TrackText(card.track1Discretionary));
            return true;
        case PIDXMsr_Track2Data:
            text->assign(TrackText(card.track2));
            return true;
        case PIDXMsr_Track2DiscretionaryData:
            text->assign(TrackText(card.track2Discretionary));
            return true;
        case PIDXMsr_Track3Data:
            text->assign(TrackText(card.track3));
            return true;
        case PIDXMsr_CardPropertyList:
            text->assign(card.cardPropertyList.view());
            return true;
        case PIDXMsr_CardType:
            text->assign(card.cardType.view());
            return true;
        default:
            return false;
    }
}
