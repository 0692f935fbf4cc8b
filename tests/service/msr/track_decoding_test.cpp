// Track decoding as a pure function: a card's track texts in, the card properties out. One
// row per card; a row names only the properties it is about, the others must stay empty.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "service/msr/track_decoding.h"

namespace qlpos::test {
namespace {

// Builds card blocks by hand, decodes them with LoadTrackProperties and reads the result back
// through CardPropertyText or RetrieveCardValue. A Card pairs the track bytes with a lengths word,
// and a track counts only when its byte in that word is set. ExpectDecoded goes through a fixed
// list of properties, so a value that turns up where the row names none fails too. Track 1 is
// taken before track 2, which fills in what is still empty.
const std::string A = "4111111111111111";
// An account number that begins with 59 brings a three-digit country code: before the name on
// track 1, after the separator on track 2. The rows below use 840 and expect it to be skipped.
const std::string A59 = "5912345678901234";

// The block of a card with these track texts (each filled with zeros to its width) and the
// lengths word that says which tracks were read.
struct Card {
    std::vector<BYTE> block = std::vector<BYTE>(kTrackBlockSize, 0);
    DWORD lengths = 0;
    // k runs from 1 to 3, and text must be no longer than its track's width, or it would run into
    // the bytes that follow. The card itself is returned so that calls can be chained.
    Card& Track(int k, const std::string& text) {
        const size_t offsets[] = {kTrack1Offset, kTrack2Offset, kTrack3Offset};
        const size_t widths[] = {kTrack1Width, kTrack2Width, kTrack3Width};
        std::copy(text.begin(), text.end(), block.begin() + static_cast<long>(offsets[k - 1]));
        // Records the track's full width, not the text's length, in that track's own byte: k = 2
        // adds 37 << 8, which is 0x2500, and leaves the other tracks' bytes alone.
        lengths |= static_cast<DWORD>(widths[k - 1]) << (8 * (k - 1));
        return *this;
    }
};

using Expected = std::map<LONG, std::string>;

// Suffix stands here although no row expects one, so it has to stay empty for each card. The raw
// track texts are left out; their own test covers them.
const LONG kDecoded[] = {PIDXMsr_AccountNumber,
                         PIDXMsr_ExpirationDate,
                         PIDXMsr_FirstName,
                         PIDXMsr_MiddleInitial,
                         PIDXMsr_ServiceCode,
                         PIDXMsr_Suffix,
                         PIDXMsr_Surname,
                         PIDXMsr_Title,
                         PIDXMsr_CardType,
                         PIDXMsr_CardPropertyList,
                         PIDXMsr_Track1DiscretionaryData,
                         PIDXMsr_Track2DiscretionaryData};

void ExpectDecoded(const Card& card, const Expected& expected) {
    CCardProperties properties;
    LoadTrackProperties(card.lengths, card.block, true, &properties);
    for (const LONG index : kDecoded) {
        std::string text;
        // ASSERT_TRUE leaves only this helper, so the caller's loop still goes on to its next row.
        ASSERT_TRUE(CardPropertyText(properties, index, &text));
        const auto it = expected.find(index);
        EXPECT_EQ(text, it == expected.end() ? "" : it->second) << "property " << index;
    }
}

struct Row {
    const char* name;
    Card card;
    Expected expected;
};

TEST(TrackDecoding, Track1FormatB) {
    // The property list names the fields the parser went through, not those it filled:
    // Track1DiscretionaryData is listed for cards that carry none, and AccountNumber even where a
    // missing separator left its value empty. MiddleInitial and Title are listed only when found.
    const std::string full =
        "CardType,AccountNumber,Surname,FirstName,MiddleInitial,Title,"
        "ExpirationDate,ServiceCode,Track1DiscretionaryData";
    const std::string plain =
        "CardType,AccountNumber,Surname,FirstName,ExpirationDate,"
        "ServiceCode,Track1DiscretionaryData";
    // After the name come four characters of date, three of service code, five skipped, then
    // discretionary data: 2512, 101, 00000, DISC123. A '^' stands in for a missing date or service
    // code, so in ^^^12345XYZ the first closes the name, the next two fill those places, 12345 is
    // skipped and XYZ is left. The slash ends the surname, a space starts the initial and a dot
    // after it the title; the dot in ST.JOHN comes before the slash and splits nothing.
    const std::vector<Row> rows = {
        {"NameWithMiddleInitialAndTitle",
         Card().Track(1, "B" + A + "^DOE/JOHN Q.MR^2512101" + "00000" + "DISC123"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "DOE"},
          {PIDXMsr_FirstName, "JOHN"},
          {PIDXMsr_MiddleInitial, "Q"},
          {PIDXMsr_Title, "MR"},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList, full},
          {PIDXMsr_Track1DiscretionaryData, "DISC123"}}},
        {"NoSpaceNoMiddleInitial",
         Card().Track(1, "B" + A + "^DOE/JOHN^2512101"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "DOE"},
          {PIDXMsr_FirstName, "JOHN"},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList, plain}}},
        {"InitialWithDotKeepsItWithoutTitle",
         Card().Track(1, "B" + A + "^DOE/JOHN Q.^2512101"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "DOE"},
          {PIDXMsr_FirstName, "JOHN"},
          {PIDXMsr_MiddleInitial, "Q."},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList,
           "CardType,AccountNumber,Surname,FirstName,MiddleInitial,ExpirationDate,ServiceCode,"
           "Track1DiscretionaryData"}}},
        {"SurnameWithADot",
         Card().Track(1, "B" + A + "^ST.JOHN/MARY A^2512101"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "ST.JOHN"},
          {PIDXMsr_FirstName, "MARY"},
          {PIDXMsr_MiddleInitial, "A"},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList,
           "CardType,AccountNumber,Surname,FirstName,MiddleInitial,ExpirationDate,ServiceCode,"
           "Track1DiscretionaryData"}}},
        {"NoSlashIsAllFirstName",
         Card().Track(1, "B" + A + "^SMITH^2512101"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_FirstName, "SMITH"},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList, plain}}},
        {"CountryCodeBeforeTheNameOf59Accounts",
         Card().Track(1, "B" + A59 + "^840SMITH/ANN^2512101"),
         {{PIDXMsr_AccountNumber, A59},
          {PIDXMsr_Surname, "SMITH"},
          {PIDXMsr_FirstName, "ANN"},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList, plain}}},
        {"NoDateNoServiceCode",
         Card().Track(1, "B" + A + "^DOE/JOHN^^^12345XYZ"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "DOE"},
          {PIDXMsr_FirstName, "JOHN"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList, plain},
          {PIDXMsr_Track1DiscretionaryData, "XYZ"}}},
        {"NotFormatB", Card().Track(1, "%" + A + "^DOE/JOHN^2512101"), {}},
        // Without the second separator the digits after the account number are not read as a
        // date, a service code or discretionary data.
        {"OnlyOneSeparator",
         Card().Track(1, "B" + A + "^DOE/JOHN 2512101"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList, "CardType,AccountNumber"}}},
        {"NoSeparatorAtAll",
         Card().Track(1, "B" + A + "2512101"),
         {{PIDXMsr_CardType, "BANK"}, {PIDXMsr_CardPropertyList, "CardType,AccountNumber"}}},
        {"TextEndsAfterTheName",
         Card().Track(1, "B" + A + "^DOE/JOHN^"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "DOE"},
          {PIDXMsr_FirstName, "JOHN"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList, plain}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectDecoded(row.card, row.expected);
    }
}

TEST(TrackDecoding, Track2AndWhatTrack1Leaves) {
    // '=' ends the account number and also stands in for a missing date: in ==1010000 the second
    // one leaves 101 as the service code, and unlike on track 1 the missing date is not listed.
    // From 251210112345ABCDEF come 2512, 101, five skipped characters and ABCDEF. With both tracks
    // read, values from track 1 stay; a date that only track 2 supplies is listed twice, once for
    // each track.
    const std::vector<Row> rows = {
        {"AllFields",
         Card().Track(2, A + "=25121010000"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardPropertyList,
           "AccountNumber,ExpirationDate,ServiceCode,Track2DiscretionaryData"}}},
        {"NoExpirationDate",
         Card().Track(2, A + "==1010000"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardPropertyList, "AccountNumber,ServiceCode,Track2DiscretionaryData"}}},
        {"TextEndsAtTheSeparator",
         Card().Track(2, A + "="),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_CardPropertyList,
           "AccountNumber,ExpirationDate,ServiceCode,Track2DiscretionaryData"}}},
        {"DiscretionaryAfterFiveSkipped",
         Card().Track(2, A + "=251210112345ABCDEF"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_Track2DiscretionaryData, "ABCDEF"},
          {PIDXMsr_CardPropertyList,
           "AccountNumber,ExpirationDate,ServiceCode,Track2DiscretionaryData"}}},
        {"CountryCodeAfterTheSeparatorOf59Accounts",
         Card().Track(2, A59 + "=8402512101"),
         {{PIDXMsr_AccountNumber, A59},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardPropertyList,
           "AccountNumber,ExpirationDate,ServiceCode,Track2DiscretionaryData"}}},
        // Without its separator the whole text could be card number: nothing else is read.
        {"NoSeparator",
         Card().Track(2, A + "25121010000"),
         {{PIDXMsr_CardPropertyList, "AccountNumber"}}},
        {"Track1Wins",
         Card().Track(1, "B" + A + "^DOE/JOHN^2512101").Track(2, A59 + "=3001999"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "DOE"},
          {PIDXMsr_FirstName, "JOHN"},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList,
           "CardType,AccountNumber,Surname,FirstName,ExpirationDate,ServiceCode,"
           "Track1DiscretionaryData,Track2DiscretionaryData"}}},
        {"Track2FillsWhatTrack1Lacks",
         Card().Track(1, "B" + A + "^DOE/JOHN^^^").Track(2, A + "=25121010000"),
         {{PIDXMsr_AccountNumber, A},
          {PIDXMsr_Surname, "DOE"},
          {PIDXMsr_FirstName, "JOHN"},
          {PIDXMsr_ExpirationDate, "2512"},
          {PIDXMsr_ServiceCode, "101"},
          {PIDXMsr_CardType, "BANK"},
          {PIDXMsr_CardPropertyList,
           "CardType,AccountNumber,Surname,FirstName,ExpirationDate,ServiceCode,"
           "Track1DiscretionaryData,ExpirationDate,ServiceCode,Track2DiscretionaryData"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectDecoded(row.card, row.expected);
    }
}

TEST(TrackDecoding, RawTracksLoadFullWidthAndOnlyWhenRead) {
    // Full-width texts leave no zeros behind them, so losing even the last byte of a track would
    // fail the comparison.
    const std::string track1(kTrack1Width, 'B');
    const std::string track3(kTrack3Width, '7');
    Card card;
    card.Track(1, track1).Track(3, track3);
    // Track also marks track 2 as read, which the next line takes back: 0x0068254C becomes
    // 0x0068004C. The bytes stay in the block, so an empty Track2Data shows that lengths decides.
    card.Track(2, A + "=2512");
    card.lengths &= ~0xFF00u;  // track 2 in the block, but not read
    CCardProperties properties;
    LoadTrackProperties(card.lengths, card.block, false, &properties);
    std::string text;
    ASSERT_TRUE(CardPropertyText(properties, PIDXMsr_Track1Data, &text));
    EXPECT_EQ(text, track1);
    ASSERT_TRUE(CardPropertyText(properties, PIDXMsr_Track3Data, &text));
    EXPECT_EQ(text, track3);
    ASSERT_TRUE(CardPropertyText(properties, PIDXMsr_Track2Data, &text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(CardPropertyText(properties, PIDXMsr_CardPropertyList, &text));
    EXPECT_EQ(text, "") << "not parsed";

    properties.Clear();
    // Looks at every byte, since digits left behind a leading zero would not show in a text that
    // is read up to that zero.
    for (const char c : properties.track1)
        ASSERT_EQ(c, '\0');
    // CardTypeList is answered by the service and is no property of a card, so the lookup returns
    // false; a card property without a value returns true and an empty text.
    EXPECT_FALSE(CardPropertyText(properties, PIDXMsr_CardTypeList, &text));
}

TEST(TrackDecoding, RetrieveCardValueTakesOnlyListedNamesWhole) {
    CCardProperties properties;
    const Card card = Card().Track(1, "B" + A + "^DOE/JOHN Q.MR^2512101");
    LoadTrackProperties(card.lengths, card.block, true, &properties);
    struct Case {
        const char* name;
        bool found;
        std::string value;
    };
    // Names are matched whole and by case: Number is only a part of AccountNumber, and surname is
    // not Surname. CardType and Track1DiscretionaryData are in this card's property list, yet the
    // lookup does not offer them.
    const Case cases[] = {
        {"Surname", true, "DOE"}, {"AccountNumber", true, A},
        {"Title", true, "MR"},    {"CardType", false, ""},
        {"Number", false, ""},    {"Track1DiscretionaryData", false, ""},
        {"Suffix", false, ""},    {"", false, ""},
        {"surname", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that a found name has to overwrite it; for a name not found, the
        // value is not compared.
        std::string value = "untouched";
        EXPECT_EQ(RetrieveCardValue(properties, c.name, &value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
}  // namespace qlpos::test
