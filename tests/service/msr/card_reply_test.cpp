// The MSR's side of the card protocol: the read-mode byte for every TracksToRead on both
// readers, a reply split into its track block, and what a reply becomes (data, or an error by
// card or by track).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "service/msr/card_reply.h"
#include "service/msr/track_decoding.h"

namespace qlpos::test {
namespace {

using Bytes = std::vector<BYTE>;

// Checks three steps of card reading with tables of rows: choosing the byte that arms the reader,
// cutting a reply into fixed track positions, and judging whether the tracks found are enough. The
// last two share a lengths word with one byte per track from the low end, which ParseTrackFields
// fills and JudgeCard takes: 0x0068254C means 76, 37 and 104 bytes for tracks 1, 2 and 3.
TEST(ReadModeCommand, ByTracksToReadAndReader) {
    struct Row {
        LONG tracksToRead;
        BYTE threeTrack;  // 0: nothing sent
        BYTE twoTrack;
    };
    // TracksToRead is a bit mask: 1, 2, 4 and 8 for tracks 1 to 4. Bit 8 changes nothing, so 9 to
    // 15 repeat 1 to 7. The two-track reader also ignores track 1: 3 gives the same 'C' as 2.
    const Row rows[] = {
        {1, 'C', 0},    {2, 'D', 'C'},  {3, 'E', 'C'},  {4, 'G', 'D'},  {5, 'F', 'D'},
        {6, 'F', 'E'},  {7, 'F', 'E'},  {8, 0, 0},      {9, 'C', 0},    {10, 'D', 'C'},
        {11, 'E', 'C'}, {12, 'G', 'D'}, {13, 'F', 'D'}, {14, 'F', 'E'}, {15, 'F', 'E'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tracksToRead);
        const auto three = ReadModeByte(row.tracksToRead, kThreeTrackReader);
        const auto two = ReadModeByte(row.tracksToRead, kTwoTrackReader);
        EXPECT_EQ(three.value_or(0), row.threeTrack);
        EXPECT_EQ(three.has_value(), row.threeTrack != 0);
        EXPECT_EQ(two.value_or(0), row.twoTrack);
        EXPECT_EQ(two.has_value(), row.twoTrack != 0);
    }
}

// STX, four header bytes, the fields each ended by ETX, LF.
Bytes Reply(const std::vector<std::string>& fields, BYTE end = kCardEtx) {
    Bytes reply = {kCardStx, 'F', '1', '1', '1'};
    for (const std::string& field : fields) {
        reply.insert(reply.end(), field.begin(), field.end());
        reply.push_back(end);
    }
    reply.push_back(kCardLf);
    return reply;
}

const std::string kFullTrack1 = std::string(kTrack1Width, '1');
const std::string kFullTrack2 = std::string(kTrack2Width, '2');
const std::string kFullTrack3 = std::string(kTrack3Width, '3');

TEST(ParseTrackFields, FieldsAreTracksByLengthAndByTracksToRead) {
    struct Row {
        const char* name;
        Bytes reply;
        LONG tracksToRead;
        DWORD lengths;
    };
    // A field becomes a track only when its length is exactly that track's width; 40 or 300 bytes
    // leave no trace in lengths, while the other fields still count. TracksToRead then filters:
    // mask 3 turns 0x0068254C into 0x0000254C.
    const Row rows[] = {
        {"AllThree", Reply({kFullTrack1, kFullTrack2, kFullTrack3}), 7, 0x0068254C},
        {"Track3NotAskedFor", Reply({kFullTrack1, kFullTrack2, kFullTrack3}), 3, 0x0000254C},
        {"FsEndsFieldsToo", Reply({kFullTrack1, kFullTrack2}, kCardFs), 7, 0x0000254C},
        {"FortyBytesIsNoTrack", Reply({kFullTrack1, std::string(40, '2')}), 3, 0x0000004C},
        {"TooLongFieldIsDropped", Reply({std::string(300, '9'), kFullTrack2}), 7, 0x00002500},
        {"NothingAfterLf",
         [] {
             // The late field has track 2's full width and its own ETX, so only its place behind
             // the LF keeps it out.
             Bytes r = Reply({kFullTrack1});
             r.insert(r.end(), kFullTrack2.begin(), kFullTrack2.end());
             r.push_back(kCardEtx);
             return r;
         }(),
         7, 0x0000004C},
        {"CrIsIgnored",
         [] {
             Bytes r = Reply({kFullTrack2});
             // Offset 10 falls five digits into track 2; a CR counted as data would make the field
             // 38 bytes, which is no track.
             r.insert(r.begin() + 10, kCardCr);
             return r;
         }(),
         7, 0x00002500},
        {"HeaderOnly", Bytes{kCardStx, 'F', '0'}, 7, 0},
        {"Empty", Bytes{}, 7, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TrackBlock parsed = ParseTrackFields(row.reply, row.tracksToRead);
        EXPECT_EQ(parsed.lengths, row.lengths);
        ASSERT_EQ(parsed.block.size(), kTrackBlockSize);
    }
    const TrackBlock parsed = ParseTrackFields(Reply({kFullTrack1, kFullTrack2, kFullTrack3}), 7);
    EXPECT_EQ(std::string(parsed.block.begin(), parsed.block.begin() + 76), kFullTrack1);
    EXPECT_EQ(std::string(parsed.block.begin() + 76, parsed.block.begin() + 113), kFullTrack2);
    EXPECT_EQ(std::string(parsed.block.begin() + 113, parsed.block.end()), kFullTrack3);

    const TrackBlock twice =
        ParseTrackFields(Reply({kFullTrack2, std::string(kTrack2Width, '8')}), 2);
    EXPECT_EQ(twice.block[76], '8') << "a track sent twice keeps its last copy";
}

TEST(JudgeCard, DataOrErrorByCardOrTrack) {
    struct Row {
        const char* name;
        DWORD lengths;
        LONG tracksToRead;
        LONG errorReportingType;
        bool data;
        LONG resultCode;
        DWORD extended;
        bool carriesBlock;
    };
    // 0x6F in byte k-1 of extended marks track k as not read, whether asked for or not: lengths
    // 0x4C gives 0x6F6F6F00. In these rows the block is carried when errors go by track and at
    // least one track was read.
    const Row rows[] = {
        {"AllRead", 0x0068254C, 7, MSR_ERT_CARD, true, 0, 0, false},
        {"MoreThanAskedFor", 0x0068254C, 2, MSR_ERT_TRACK, true, 0, 0, false},
        {"MissingByCard", 0x0000004C, 3, MSR_ERT_CARD, false, OPOS_E_FAILURE, 0, false},
        {"MissingByTrack", 0x0000004C, 3, MSR_ERT_TRACK, false, OPOS_E_EXTENDED, 0x6F6F6F00, true},
        {"NothingByCard", 0, 1, MSR_ERT_CARD, false, OPOS_E_FAILURE, 0, false},
        {"NothingByTrack", 0, 1, MSR_ERT_TRACK, false, OPOS_E_EXTENDED, 0x6F6F6F6F, false},
        {"Track4NeverRead", 0x0068254C, 15, MSR_ERT_TRACK, false, OPOS_E_EXTENDED, 0x6F000000,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CardOutcome outcome =
            JudgeCard(row.lengths, row.tracksToRead, row.errorReportingType);
        EXPECT_EQ(outcome.data, row.data);
        if (row.data)
            continue;
        EXPECT_EQ(outcome.resultCode, row.resultCode);
        EXPECT_EQ(static_cast<DWORD>(outcome.extended), row.extended);
        EXPECT_EQ(outcome.carriesBlock, row.carriesBlock);
    }
    // The way back from the extended code: a byte of 0 becomes 1 and 0x6F becomes 0, so
    // 0x6F00006F, with tracks 2 and 3 read, gives 0x00010100.
    EXPECT_EQ(TracksReadBy(0x6F6F6F00), 0x00000001u);
    EXPECT_EQ(TracksReadBy(0x6F00006F), 0x00010100u);
}

}  // namespace
}  // namespace qlpos::test
