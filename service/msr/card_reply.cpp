#include "service/msr/card_reply.h"

#include <algorithm>
#include <array>

#include "platform/opos/opos.h"
#include "service/msr/track_decoding.h"

namespace {

// The read-mode byte by TracksToRead's bits for tracks 1 to 3 (the track-4 bit is ignored);
// 0 where nothing is sent.
struct ReadModeRow {
    BYTE threeTrack;
    BYTE twoTrack;
};
constexpr std::array<ReadModeRow, 8> kReadModes = {{
    {0, 0},      // none
    {'C', 0},    // 1
    {'D', 'C'},  // 2
    {'E', 'C'},  // 1 + 2
    {'G', 'D'},  // 3
    {'F', 'D'},  // 1 + 3
    {'F', 'E'},  // 2 + 3
    {'F', 'E'},  // 1 + 2 + 3
}};

constexpr BYTE kTrackMissing = 0x6F;  // OPOS_E_FAILURE in a byte of the per-track word

struct TrackField {
    size_t length;
    LONG bit;  // in TracksToRead
    size_t offset;
    unsigned shift;  // of its byte in the lengths word
};
// With all three tracks read, the lengths 76, 37 and 104 (0x4C, 0x25, 0x68) make the word
// 0x0068254C.
constexpr TrackField kTrackFields[] = {
    {kTrack1Width, 1, kTrack1Offset, 0},
    {kTrack2Width, 2, kTrack2Offset, 8},
    {kTrack3Width, 4, kTrack3Offset, 16},
};

}  // namespace

std::optional<BYTE> ReadModeByte(LONG tracksToRead, LONG readerType) {
    const ReadModeRow& row = kReadModes[static_cast<size_t>(tracksToRead) & 7];
    const BYTE n = readerType == kTwoTrackReader ? row.twoTrack : row.threeTrack;
    if (n == 0)
        return std::nullopt;
    return n;
}

TrackBlock ParseTrackFields(std::span<const BYTE> reply, LONG tracksToRead) {
    TrackBlock result;
    result.block.assign(kTrackBlockSize, 0);
    CSecureBytes field(kFieldLimit, 0);  // card bytes: on secure pages like the block
    size_t length = 0;                   // of the field so far, also past what is kept
    for (size_t i = std::min(kCardHeaderLength, reply.size()); i < reply.size(); ++i) {
        const BYTE b = reply[i];
        if (b == kCardLf)
            break;
        if (b == kCardCr)
            continue;
        if (b != kCardEtx && b != kCardFs) {
            if (length < kFieldLimit)
                field[length] = b;
            ++length;
            continue;
        }
        for (const TrackField& track : kTrackFields) {
            if (length == track.length && (tracksToRead & track.bit) != 0) {
                std::copy_n(field.begin(), track.length,
                            result.block.begin() + static_cast<std::ptrdiff_t>(track.offset));
                result.lengths = (result.lengths & ~(0xFFu << track.shift)) |
                                 (static_cast<DWORD>(track.length) << track.shift);
            }
        }
        SecureZero(field.data(), field.size());
        length = 0;
    }
    return result;  // the accumulator is zeroed as it is freed
}

CardOutcome JudgeCard(DWORD lengths, LONG tracksToRead, LONG errorReportingType) {
    CardOutcome outcome;
    DWORD perTrack = static_cast<DWORD>(kTrackMissing) << 24;  // track 4 is never read
    bool missing = (tracksToRead & 8) != 0;
    for (const TrackField& track : kTrackFields) {
        const bool read = ((lengths >> track.shift) & 0xFF) != 0;
        if (!read)
            perTrack |= static_cast<DWORD>(kTrackMissing) << track.shift;
        // With tracks 1 and 2 wanted (3) and only track 1 read, perTrack ends as 0x6F6F6F00. Track
        // 2 sets missing; track 3 is marked in the word but causes no error, as it was not asked
        // for.
        if (!read && (tracksToRead & track.bit) != 0)
            missing = true;
    }
    if (lengths == 0) {
        // Nothing recognised: every track is reported missing.
        perTrack = 0x6F6F6F6Fu;
    } else if (!missing) {
        outcome.data = true;
        return outcome;
    }
    if (errorReportingType == MSR_ERT_TRACK) {
        outcome.resultCode = OPOS_E_EXTENDED;
        outcome.extended = static_cast<LONG>(perTrack);
        outcome.carriesBlock = lengths != 0;
    } else {
        outcome.resultCode = OPOS_E_FAILURE;
        outcome.extended = 0;
    }
    return outcome;
}

DWORD TracksReadBy(LONG extended) {
    DWORD lengths = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        // Each byte set is a flag of 1, not a length: 0x6F6F6F00 gives 0x00000001.
        if (((static_cast<DWORD>(extended) >> shift) & 0xFF) == 0)
            lengths |= 1u << shift;
    }
    return lengths;
}
