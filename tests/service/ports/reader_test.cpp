// The readers' dispatch rules, as one table: after the bytes already held (fed first and then
// forgotten), one chunk arrives; the case says what the ring holds afterwards, what the
// printer was handed, and which windows were told. The windows are real, on a thread that
// pumps their messages.
#include <string>

#include "tests/service/ports/scripted_port.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

using Kind = ScriptedPort::Kind;

constexpr BYTE ESC = 0x1B;

struct DispatchCase {
    std::string name;
    Kind kind;
    Bytes before;           // fed first: what the ring holds when the chunk arrives
    Bytes chunk;            // the chunk under test
    Bytes held;             // the ring afterwards
    Bytes handed;           // bytes handed to the printer for the chunk under test
    int printerPosts = 0;   // WM_PORT_DATA to the printer window for it
    int msrPosts = 0;       // WM_PORT_DATA to the MSR window for it
    bool consumes = false;  // the printer waits for a status reply and takes it
    bool msrAttached = true;
    bool printerAttached = true;
};

// A card reader alone on the port: nothing drains the ring but card replies.
DispatchCase MsrAlone(std::string name, Kind kind, Bytes before, Bytes chunk, Bytes held,
                      int msrPosts) {
    return {std::move(name),
            kind,
            std::move(before),
            std::move(chunk),
            std::move(held),
            {},
            0,
            msrPosts,
            false,
            true,
            false};
}

class ReaderDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(ReaderDispatch, FollowsTheRuleForTheByteAtTheReadIndex) {
    const DispatchCase& c = GetParam();
    RecordingPrinter printer(c.consumes);
    ScriptedPort port(c.kind);
    ClientWindows windows(&printer);  // gone before the port it serves
    windows.Serve(&port);
    if (c.printerAttached) {
        ASSERT_TRUE(port.Attach(windows.Printer(), PORT_CLIENT_PRINTER));
    }
    if (c.msrAttached) {
        ASSERT_TRUE(port.Attach(windows.Msr(), PORT_CLIENT_MSR));
    }
    if (!c.before.empty()) {
        for (size_t at = 0; at < c.before.size(); at += CPort::kChunkSize) {
            const size_t end = std::min(c.before.size(), at + CPort::kChunkSize);
            ASSERT_TRUE(port.Feed(Bytes(c.before.begin() + at, c.before.begin() + end)));
        }
        ASSERT_EQ(port.Held(), c.before);
        ASSERT_TRUE(windows.Sync());
        windows.Forget();
        printer.Forget();
    }

    ASSERT_TRUE(port.Feed(c.chunk));
    ASSERT_TRUE(windows.Sync());
    EXPECT_EQ(port.Held(), c.held);
    EXPECT_EQ(printer.Handed(), c.handed);
    EXPECT_EQ(windows.PortDataTo(windows.Printer()), c.printerPosts);
    EXPECT_EQ(windows.PortDataTo(windows.Msr()), c.msrPosts);
}

const Bytes kHeld3100(3100, 'A');
const Bytes kChunk1024(1024, 0x30);

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderDispatch,
    ::testing::Values(
        // Card data goes to the MSR window only, and stays for it.
        DispatchCase{"SerialCardDataToMsr", Kind::Serial, {}, {STX, 'd'}, {STX, 'd'}, {}, 0, 1},
        DispatchCase{"StreamCardDataToMsr", Kind::Stream, {}, {STX, 0x30}, {STX, 0x30}, {}, 0, 1},
        DispatchCase{"CardDataWithoutMsrTellsNobody",
                     Kind::Stream,
                     {},
                     {STX},
                     {STX},
                     {},
                     0,
                     0,
                     false,
                     false},
        DispatchCase{"CardDataHeldFirstWinsOverAStatusChunk",
                     Kind::Stream,
                     {STX},
                     {0x30},
                     {STX, 0x30},
                     {},
                     0,
                     1},
        // ESC M 1 at the read index clears everything, also what follows it.
        DispatchCase{
            "SerialEscM1ClearsTheRing", Kind::Serial, {}, {ESC, 'M', '1', 'x', 0x30}, {}, {}, 0, 0},
        DispatchCase{
            "StreamEscM1ClearsTheRing", Kind::Stream, {}, {ESC, 'M', '1', STX}, {}, {}, 0, 0},
        DispatchCase{
            "EscM1CompletedByTheNextChunk", Kind::Serial, {ESC, 'M'}, {'1', 'z'}, {}, {}, 0, 0},
        DispatchCase{"EscM1BehindOtherBytesIsData",
                     Kind::Serial,
                     {'A'},
                     {ESC, 'M', '1'},
                     {'A', ESC, 'M', '1'},
                     {},
                     0,
                     0},
        DispatchCase{"EscM2IsData", Kind::Serial, {}, {ESC, 'M', '2'}, {ESC, 'M', '2'}, {}, 0, 0},
        // Serial: only a status byte at the read index reaches the printer.
        DispatchCase{"SerialOtherByteLeavesTheRingAndPostsNothing",
                     Kind::Serial,
                     {},
                     {0x41},
                     {0x41},
                     {},
                     0,
                     0},
        DispatchCase{
            "SerialStatusHandedThenPrinterTold", Kind::Serial, {}, {0x30}, {0x30}, {0x30}, 1, 0},
        DispatchCase{"SerialStatusTakenByAWaitingPrinterTellsNobody",
                     Kind::Serial,
                     {},
                     {0x32},
                     {},
                     {0x32},
                     0,
                     0,
                     true},
        DispatchCase{"SerialStatusBehindOtherBytesIsNotLookedAt",
                     Kind::Serial,
                     {'A'},
                     {0x30},
                     {'A', 0x30},
                     {},
                     0,
                     0},
        DispatchCase{"SerialStatusWithOneBitOnlyIsData",
                     Kind::Serial,
                     {},
                     {0x20, 0x10},
                     {0x20, 0x10},
                     {},
                     0,
                     0},
        // Stream: the first byte of the chunk is handed over, and any data tells the printer.
        DispatchCase{"StreamAnyDataTellsThePrinter",
                     Kind::Stream,
                     {},
                     {0x41, 0x42},
                     {0x41, 0x42},
                     {0x41},
                     1,
                     0},
        DispatchCase{"StreamHandsTheChunksFirstByteNotTheHeldOne",
                     Kind::Stream,
                     {'A'},
                     {0x31, 'B'},
                     {'A', 0x31, 'B'},
                     {0x31},
                     1,
                     0},
        DispatchCase{"StreamStatusTakenByAWaitingPrinterTellsNobody",
                     Kind::Stream,
                     {},
                     {0x31},
                     {},
                     {0x31},
                     0,
                     0,
                     true},
        // A chunk that does not fit is lost whole, but the dispatch still runs.
        DispatchCase{"SerialChunkOf1024While3100HeldIsDropped",
                     Kind::Serial,
                     kHeld3100,
                     kChunk1024,
                     kHeld3100,
                     {},
                     0,
                     0},
        DispatchCase{"StreamChunkOf1024While3100HeldIsDropped",
                     Kind::Stream,
                     kHeld3100,
                     kChunk1024,
                     kHeld3100,
                     {0x30},
                     1,
                     0},
        DispatchCase{"ChunkThatFitsIsKept",
                     Kind::Serial,
                     Bytes(3000, 'A'),
                     Bytes(1000, 'B'),
                     Bytes(3000, 'A') + Bytes(1000, 'B'),
                     {},
                     0,
                     0},
        // Without a printer, what is neither a card reply nor ESC M 1 is nobody's: it goes, so
        // that the next card reply comes to the read index.
        MsrAlone("AloneSerialNoiseIsDropped", Kind::Serial, {}, {0x41, 0x42}, {}, 0),
        MsrAlone("AloneStreamNoiseIsDropped", Kind::Stream, {}, {0x41, 0x00, 0x42}, {}, 0),
        MsrAlone("AloneStatusByteIsDropped", Kind::Stream, {}, {0x30}, {}, 0),
        MsrAlone("AloneNoiseBeforeACardReplyIsDropped", Kind::Serial, {},
                 {0x41, 0x31, ESC, 'x', STX, 'd'}, {STX, 'd'}, 1),
        MsrAlone("AloneStreamNoiseBeforeACardReplyIsDropped", Kind::Stream, {}, {0x30, STX, 0x30},
                 {STX, 0x30}, 1),
        MsrAlone("AloneNoiseBehindACardReplyWaitsForIt", Kind::Stream, {STX, 'd'}, {0x41},
                 {STX, 'd', 0x41}, 1),
        MsrAlone("AloneStartOfEscM1WaitsForTheRest", Kind::Serial, {}, {0x41, ESC, 'M'}, {ESC, 'M'},
                 0),
        MsrAlone("AloneEscM1CompletedByTheNextChunkClears", Kind::Stream, {ESC},
                 {'M', '1', STX, 'd'}, {}, 0),
        MsrAlone("AloneEscMThenOtherIsNoise", Kind::Serial, {ESC, 'M'}, {'2', STX}, {STX}, 1)),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
