// Feeds arbitrary card replies through what the MSR does with one: the split into the track
// block, the verdict, and the loading and decoding of the card properties, with and without
// parsing, for every TracksToRead. Besides not crashing: the block keeps its size, a track is
// loaded only in its own width, the list holds only property names, and nothing outlives a
// clear.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/opos/opos.h"
#include "service/msr/card_reply.h"
#include "service/msr/track_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const LONG tracksToRead = 1 + data[0] % 15;
    const std::span<const BYTE> reply(data + 1, size - 1);
    const TrackBlock parsed = ParseTrackFields(reply, tracksToRead);
    Check(parsed.block.size() == kTrackBlockSize);
    Check((parsed.lengths >> 24) == 0);
    const CardOutcome outcome = JudgeCard(parsed.lengths, tracksToRead, data[0] & 1);
    Check(outcome.data || outcome.resultCode == OPOS_E_FAILURE ||
          outcome.resultCode == OPOS_E_EXTENDED);

    CCardProperties card;
    for (const bool parse : {true, false}) {
        LoadTrackProperties(parsed.lengths, parsed.block, parse, &card);
        Check(TrackText(card.track1).size() <= kTrack1Width);
        Check(TrackText(card.track2).size() <= kTrack2Width);
        Check(card.cardPropertyList.empty() || card.cardPropertyList.back() != ',');
        Check(card.accountNumber.size() <= kTrack1Width);
        std::string value;
        for (const char* name : {"AccountNumber", "Surname", "Title", "CardType", ""})
            RetrieveCardValue(card, name, &value);
    }
    // The raw bytes as a block of their own: decoding never reads past a buffer.
    std::vector<BYTE> block(kTrackBlockSize, 0);
    std::copy_n(reply.begin(), std::min(reply.size(), block.size()), block.begin());
    LoadTrackProperties(0x00FFFFFF, block, true, &card);
    card.Clear();
    Check(card.cardPropertyList.empty() && TrackText(card.track3).empty());
    return 0;
}
