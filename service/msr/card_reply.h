// The MSR's side of the printer's card protocol: the read-mode command that arms the reader
// for the tracks wanted, the card reply split into the track block of an event, and what a
// reply amounts to (a data event, or an input error by the error reporting type).
//
// Card reply: five header bytes (the first is STX), then fields each ended by ETX or FS, then
// LF; CR is ignored anywhere. A field is a track by its length alone (76 track 1, 37 track 2,
// 104 track 3) and is kept only when TracksToRead asks for that track.
#pragma once

#include <optional>
#include <span>

#include "platform/base/secure_memory.h"
#include "platform/base/wintypes.h"

constexpr BYTE kCardStx = 0x02;
constexpr BYTE kCardEtx = 0x03;
constexpr BYTE kCardFs = 0x1C;
constexpr BYTE kCardLf = 0x0A;
constexpr BYTE kCardCr = 0x0D;
constexpr size_t kCardHeaderLength = 5;
// Bytes of a field that are kept; a longer field is no track and is dropped at its end.
constexpr size_t kFieldLimit = 110;

// The disarm command.
constexpr BYTE kMsrDisarm = 0x04;

// Reader types (the entry's DeviceTrack 1 makes a two-track reader).
constexpr LONG kThreeTrackReader = 1;
constexpr LONG kTwoTrackReader = 2;

// The n of ESC M n for TracksToRead on a reader type; none when nothing is to be sent (a
// two-track reader asked for track 1 alone, or TracksToRead 8). The track-4 bit changes
// nothing.
std::optional<BYTE> ReadModeByte(LONG tracksToRead, LONG readerType);

// A reply split into tracks: the zero-filled 217-byte block and the track-length word (byte 0
// track 1 = 76 or 0, byte 1 track 2 = 37 or 0, byte 2 track 3 = 104 or 0, byte 3 = 0). A
// track sent twice keeps its last copy. Parsing ends at LF or at the end of reply.
struct TrackBlock {
    CSecureBytes block;
    DWORD lengths = 0;
};
TrackBlock ParseTrackFields(std::span<const BYTE> reply, LONG tracksToRead);

// What a parsed reply gives.
struct CardOutcome {
    bool data = false;          // a data event (Status = the lengths); else an input error
    LONG resultCode = 0;        // error: OPOS_E_FAILURE (card) or OPOS_E_EXTENDED (track)
    LONG extended = 0;          // error by track: byte k-1 = 0 read, 0x6F missing (4 always)
    bool carriesBlock = false;  // the event carries the track block
};
// No track recognised, or a requested track missing (the track-4 bit is never read), make
// an error: by card OPOS_E_FAILURE with 0 and no block; by track OPOS_E_EXTENDED with the
// per-track word, with the block unless no track was recognised at all.
CardOutcome JudgeCard(DWORD lengths, LONG tracksToRead, LONG errorReportingType);

// For an input error that carries a block: the lengths word that loads the tracks its
// extended word says were read (byte k-1 non-zero where the extended byte k-1 is 0).
DWORD TracksReadBy(LONG extended);
