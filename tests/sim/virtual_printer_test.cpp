// The virtual printer driven by a real host end: status replies, faults, the card reader, the
// drawer, the three transports, recording and the command log.
#include "sim/virtual_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "sim/com_name.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/fixtures.h"

namespace qlpos::sim {
namespace {

using namespace std::chrono_literals;
using qlpos::test::ReadFileBytes;
using test::Bytes;
using test::CHostEnd;
using test::Hex;
using test::kLimit;

const std::vector<BYTE> kStatusRequest = {0x1B, 0x76};

// A printer on an ephemeral loopback port with one connected host.
class TcpPrinter : public ::testing::Test {
  protected:
    // connect succeeds as soon as the kernel queues the client, before the printer accepts it.
    // Waiting for the first connection keeps tests that send or drop at once from running with no
    // client in place.
    void SetUp() override {
        ASSERT_TRUE(m_printer.StartTcp()) << m_printer.LastError();
        m_host = std::make_unique<CHostEnd>(CHostEnd::ConnectTcp(m_printer.TcpPort()));
        ASSERT_TRUE(m_host->IsOpen());
        ASSERT_TRUE(m_printer.WaitForConnections(1, kLimit));
    }

    // Asks for the status and returns the reply, or nothing when none came in time.
    std::vector<BYTE> AskStatus() {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. A failed write is still reported, and Read then gives an empty vector
        // after its limit.
        EXPECT_TRUE(m_host->Write(kStatusRequest));
        return m_host->Read(1);
    }

    // Declared before m_host and so destroyed after it: the host end closes while the printer
    // still exists.
    CVirtualPrinter m_printer;
    std::unique_ptr<CHostEnd> m_host;
};

TEST(StatusByte, SensorStatesGiveTheirBitsOver0x30) {
    struct Row {
        SensorState sensors;
        BYTE status;
    };
    // An open cover adds 0x02, empty paper 0x01 and a near end 0x04. Empty paper with a near end
    // gives 0x30 + 0x01 + 0x04 = 0x35.
    const Row rows[] = {
        {{false, false, false}, 0x30}, {{true, false, false}, 0x32}, {{false, true, false}, 0x31},
        {{false, false, true}, 0x34},  {{true, true, false}, 0x33},  {{false, true, true}, 0x35},
        {{true, true, true}, 0x37},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StatusByte(row.sensors), row.status);
}

TEST_F(TcpPrinter, StatusRequestIsAnsweredFromTheCurrentSensors) {
    EXPECT_EQ(AskStatus(), Hex("30"));
    m_printer.SetSensors({.coverOpen = true, .paperEmpty = true});
    EXPECT_EQ(AskStatus(), Hex("33"));
    // Replaces the whole sensor state rather than adding to it. The cover and paper bits from the
    // previous call are gone, so the reply is 34 and not 37.
    m_printer.SetSensors({.nearEnd = true});
    EXPECT_EQ(AskStatus(), Hex("34"));
    EXPECT_EQ(m_printer.CountCommands("status-request"), 3u);
    EXPECT_EQ(m_printer.StatusReplies(), 3u);
}

// The raster header 1B 58 34 01 02 announces one byte a row and two rows, so the first 1B 76 is
// its pixel data. The barcode header 1D 6B 41 02 counts two data bytes, which takes the second
// pair. Only the third 1B 76 stands as a command, hence one logged request and one reply.
TEST_F(TcpPrinter, StatusRequestInsidePrintDataIsNotAnswered) {
    // ESC v inside raster rows and barcode data is data, not a request.
    ASSERT_TRUE(m_host->Write(Hex("1B 58 34 01 02 1B 76 1D 6B 41 02 1B 76 1B 76")));
    ASSERT_TRUE(m_printer.WaitForCommands("status-request", 1, kLimit));
    EXPECT_EQ(m_host->Read(1), Hex("30"));
    // A wrong extra reply could still be waiting inside the printer. Only after its output has
    // been sent does an empty read on the host say something.
    ASSERT_TRUE(m_printer.WaitUntilSent(kLimit));
    EXPECT_TRUE(m_host->ReadAvailable().empty());
    EXPECT_EQ(m_printer.StatusReplies(), 1u);
}

TEST_F(TcpPrinter, MutedPrinterLeavesRequestsUnansweredUntilUnmuted) {
    m_printer.SetMuted(true);
    ASSERT_TRUE(m_host->Write(kStatusRequest));
    // The log entry shows that the request was handled while the printer was muted. Unmuting
    // without this wait would race with the request, which might then be answered.
    ASSERT_TRUE(m_printer.WaitForCommands("status-request", 1, kLimit));
    m_printer.SetMuted(false);
    // Only the second request is answered: exactly one byte ever arrives.
    EXPECT_EQ(AskStatus(), Hex("30"));
    ASSERT_TRUE(m_printer.WaitUntilSent(kLimit));
    EXPECT_TRUE(m_host->ReadAvailable().empty());
    EXPECT_EQ(m_printer.StatusReplies(), 1u);
}

TEST_F(TcpPrinter, DelayedReplyComesNoSoonerThanTheDelay) {
    m_printer.SetReplyDelay(150ms);
    // The clock starts before the request is written, so the measured span includes the whole
    // delay and transport time can only lengthen it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AskStatus(), Hex("30"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST_F(TcpPrinter, SensorStateIsTakenWhenTheRequestArrivesNotWhenTheReplyLeaves) {
    m_printer.SetReplyDelay(100ms);
    ASSERT_TRUE(m_host->Write(kStatusRequest));
    // Once the request is in the log, the cover opens while the reply is still held back. A reply
    // worked out at sending time would be 32 instead of 30.
    ASSERT_TRUE(m_printer.WaitForCommands("status-request", 1, kLimit));
    m_printer.SetSensors({.coverOpen = true});
    EXPECT_EQ(m_host->Read(1), Hex("30"));
}

TEST_F(TcpPrinter, IgnoredRequestsGoUnansweredThenRepliesResume) {
    m_printer.IgnoreStatusRequests(2);
    ASSERT_TRUE(m_host->Write(kStatusRequest));
    ASSERT_TRUE(m_host->Write(kStatusRequest));
    // Both requests must be used up by the ignore count before the next one is written. An answer
    // to either would look the same as the expected 30, so the empty read and the reply count at
    // the end are what expose it.
    ASSERT_TRUE(m_printer.WaitForCommands("status-request", 2, kLimit));
    EXPECT_EQ(AskStatus(), Hex("30"));
    EXPECT_EQ(AskStatus(), Hex("30"));
    ASSERT_TRUE(m_printer.WaitUntilSent(kLimit));
    EXPECT_TRUE(m_host->ReadAvailable().empty());
    EXPECT_EQ(m_printer.StatusReplies(), 2u);
}

TEST_F(TcpPrinter, SentBytesArriveUnchanged) {
    ASSERT_TRUE(m_printer.Send(Hex("1B 4D 31 11 13 00 FF")));
    EXPECT_EQ(m_host->Read(7), Hex("1B 4D 31 11 13 00 FF"));
}

TEST_F(TcpPrinter, GarbageHoldsNoStxNoEscAndNoStatusByte) {
    ASSERT_TRUE(m_printer.SendGarbage(2000));
    const std::vector<BYTE> garbage = m_host->Read(2000);
    ASSERT_EQ(garbage.size(), 2000u);
    for (const BYTE b : garbage) {
        EXPECT_NE(b, kStx);
        EXPECT_NE(b, kEsc);
        // Status bytes have bits 4 and 5 both set, as in 0x30 to 0x37, so noise must have at least
        // one of them clear. For example 0x41 & 0x30 is 0 and passes, while 0x7A & 0x30 is 0x30
        // and would fail.
        EXPECT_NE(b & 0x30, 0x30);
    }
    // The reply after the noise is still the next byte after it.
    EXPECT_EQ(AskStatus(), Hex("30"));
}

TEST_F(TcpPrinter, FloodDoesNotBlockTheCallerAndRepliesQueueBehindIt) {
    // 4 MiB, or 4,194,304 bytes. The host starts reading only after both calls below, so a Flood
    // that waited for its bytes to be taken would have nobody draining them. The status reply has
    // to be byte 4,194,305, right behind the flood.
    constexpr std::size_t kFlood = 4u << 20;
    ASSERT_TRUE(m_printer.Flood(kFlood));  // returns with the host not reading yet
    ASSERT_TRUE(m_host->Write(kStatusRequest));
    const std::vector<BYTE> got = m_host->Read(kFlood + 1);
    ASSERT_EQ(got.size(), kFlood + 1);
    EXPECT_EQ(got.back(), 0x30);
}

TEST_F(TcpPrinter, DropHangsUpAndTheNextClientIsServed) {
    ASSERT_TRUE(m_printer.Drop());
    EXPECT_TRUE(m_host->WaitHangUp());
    EXPECT_FALSE(m_printer.Send("x"));  // nobody to send to

    CHostEnd next = CHostEnd::ConnectTcp(m_printer.TcpPort());
    // The count covers connections since the start, not those open now: the dropped client was the
    // first, this one is the second.
    ASSERT_TRUE(m_printer.WaitForConnections(2, kLimit));
    ASSERT_TRUE(next.Write(kStatusRequest));
    EXPECT_EQ(next.Read(1), Hex("30"));
}

TEST_F(TcpPrinter, ClientClosingFreesThePlaceForTheNextOne) {
    // A second client waits in the backlog while the first is served.
    CHostEnd second = CHostEnd::ConnectTcp(m_printer.TcpPort());
    ASSERT_TRUE(second.IsOpen());
    // The first host is still the one being served although the second has already connected.
    EXPECT_EQ(AskStatus(), Hex("30"));
    m_host->Close();
    // Reached only when the printer takes the second client from the backlog, which it does after
    // the first has closed.
    ASSERT_TRUE(m_printer.WaitForConnections(2, kLimit));
    ASSERT_TRUE(second.Write(kStatusRequest));
    EXPECT_EQ(second.Read(1), Hex("30"));
}

TEST_F(TcpPrinter, DrawerKickIsLoggedWithPinAndTimes) {
    // The byte after 1B 70 picks the pin, 00 for pin 2 and 01 for pin 5. The next two are the on
    // and off times in steps of 2 ms: 0x32 is 50 and gives 100 ms, 0xFF is 255 and gives 510 ms,
    // 0x05 gives 10 ms.
    ASSERT_TRUE(m_host->Write(Hex("1B 70 00 32 32 1B 70 01 FF 05")));
    ASSERT_TRUE(m_printer.WaitForCommands("drawer-kick", 2, kLimit));
    const std::vector<DrawerKick> kicks = m_printer.Kicks();
    ASSERT_EQ(kicks.size(), 2u);
    EXPECT_EQ(kicks[0].pin, 2);
    EXPECT_EQ(kicks[0].onMs, 100);
    EXPECT_EQ(kicks[0].offMs, 100);
    EXPECT_EQ(kicks[1].pin, 5);
    EXPECT_EQ(kicks[1].onMs, 510);
    EXPECT_EQ(kicks[1].offMs, 10);
}

TEST_F(TcpPrinter, WaitForBytesSeesBytesSplitOverWrites) {
    ASSERT_TRUE(m_host->Write("Hel"));
    ASSERT_TRUE(m_host->Write("lo\n"));
    EXPECT_TRUE(m_printer.WaitForBytes("Hello\n", kLimit));
    // A missing text uses up its whole limit, so this check gets 1 ms instead of kLimit.
    EXPECT_FALSE(m_printer.WaitForBytes("absent", 1ms));
}

// ---- Card reader ----

TEST(MsrReadModes, EachReaderArmsTheTracksItsModeSelects) {
    struct Row {
        MsrReader reader;
        BYTE n;
        std::vector<int> tracks;
    };
    // The same mode byte means different tracks on the two readers: C arms track 1 on the
    // three-track reader but track 2 on the two-track one. A mode the reader doesn't know yields
    // an empty list, not an error.
    const Row rows[] = {
        {MsrReader::ThreeTrack, 'C', {1}},    {MsrReader::ThreeTrack, 'D', {2}},
        {MsrReader::ThreeTrack, 'E', {1, 2}}, {MsrReader::ThreeTrack, 'F', {1, 2, 3}},
        {MsrReader::ThreeTrack, 'G', {3}},    {MsrReader::ThreeTrack, '1', {}},
        {MsrReader::TwoTrack, 'C', {2}},      {MsrReader::TwoTrack, 'D', {3}},
        {MsrReader::TwoTrack, 'E', {2, 3}},   {MsrReader::TwoTrack, 'F', {}},
        {MsrReader::TwoTrack, 'G', {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TracksForReadMode(row.reader, row.n), row.tracks) << row.n;
}

TEST(MsrCardReply, HeaderFieldsFilledToIsoLengthsAndLineFeed) {
    const std::string track1 = "B4111111111111111^DOE/JOHN Q.MR^2512101";
    const std::string track2 = "4111111111111111=2512101";
    const std::vector<BYTE> reply =
        CardReply(MsrReader::ThreeTrack, 'F', {track1, track2, ""}, 0x00);

    // After STX and the mode byte come three flags, one per track, telling which tracks follow.
    // Mode F arms all three, but the empty third track gets flag 0 and no field of its own.
    std::vector<BYTE> expected = {kStx, 'F', '1', '1', '0'};
    expected.insert(expected.end(), track1.begin(), track1.end());
    // Fills the field up to 76 characters. Track 1 has 39 here, so 37 fill bytes follow it; track
    // 2 has 24 and gets 13 to reach 37. ETX comes after the filling, not straight after the data.
    expected.resize(expected.size() + 76 - track1.size(), 0x00);
    expected.push_back(kEtx);
    expected.insert(expected.end(), track2.begin(), track2.end());
    expected.resize(expected.size() + 37 - track2.size(), 0x00);
    expected.push_back(kEtx);
    expected.push_back(0x0A);
    EXPECT_EQ(reply, expected);
}

TEST(MsrCardReply, TracksTheModeDoesNotArmAreLeftOutAndLongTracksGoAsTheyAre) {
    // 40 characters are more than the 37 of a track 2 field, so the reply carries neither filling
    // nor a cut. Mode D arms only track 2 here, which keeps the flags of tracks 1 and 3 at 0
    // although both have data.
    const std::string longTrack2(40, '7');
    const std::vector<BYTE> reply =
        CardReply(MsrReader::ThreeTrack, 'D', {"B1^X^", longTrack2, "333"}, ' ');
    std::vector<BYTE> expected = {kStx, 'D', '0', '1', '0'};
    expected.insert(expected.end(), longTrack2.begin(), longTrack2.end());
    expected.push_back(kEtx);
    expected.push_back(0x0A);
    EXPECT_EQ(reply, expected);

    const std::vector<BYTE> track3 = CardReply(MsrReader::TwoTrack, 'D', {"", "", "333"}, ' ');
    // Five header bytes, a track 3 field of 104, ETX and the line feed make 111. Offset 5 + 3 is
    // the first fill byte after the three digits.
    ASSERT_EQ(track3.size(), 5u + 104 + 1 + 1);
    EXPECT_EQ(track3[5 + 3], ' ');
}

TEST_F(TcpPrinter, SwipeNeedsTheReaderArmedAndDisarmsIt) {
    // No read mode has been set yet, so the swipe is refused and nothing is sent that could
    // disturb the reply checked below.
    EXPECT_FALSE(m_printer.Swipe("B1^A^", "1=2", ""));
    ASSERT_TRUE(m_host->Write(Hex("1B 4D 45")));
    ASSERT_TRUE(m_printer.WaitForCommands("msr-read-mode", 1, kLimit));
    EXPECT_EQ(m_printer.MsrTracks(), (std::vector<int>{1, 2}));

    ASSERT_TRUE(m_printer.Swipe("B1^A^", "1=2", "3"));
    // Mode E covers tracks 1 and 2, so the third track is swiped but doesn't appear in the reply.
    // CardReply is called with its default fill, which the printer's own reply has to match.
    const std::vector<BYTE> expected = CardReply(MsrReader::ThreeTrack, 'E', {"B1^A^", "1=2", "3"});
    EXPECT_EQ(m_host->Read(expected.size()), expected);
    EXPECT_FALSE(m_printer.MsrArmed());
    // One arming serves one swipe; the host has to send the read mode again for another card.
    EXPECT_FALSE(m_printer.Swipe("B1^A^", "1=2", ""));
}

TEST_F(TcpPrinter, DisarmByteEndsReadModeAndUnknownModesArmNothing) {
    // Mode F arms all tracks, and the lone 04 after it ends read mode.
    ASSERT_TRUE(m_host->Write(Hex("1B 4D 46 04")));
    ASSERT_TRUE(m_printer.WaitForCommands("msr-disarm", 1, kLimit));
    EXPECT_FALSE(m_printer.MsrArmed());
    // F arms the reader and the unknown mode 1 follows at once. It doesn't leave the earlier mode
    // standing: the reader ends up disarmed. The wait below is for 3 because the log still holds
    // the F from the first write.
    ASSERT_TRUE(m_host->Write(Hex("1B 4D 46 1B 4D 31")));
    ASSERT_TRUE(m_printer.WaitForCommands("msr-read-mode", 3, kLimit));
    EXPECT_FALSE(m_printer.MsrArmed());
    EXPECT_EQ(m_printer.Log().back()["tracks"], nlohmann::ordered_json::array());
}

TEST(MsrTwoTrackReader, ArmsByItsOwnTable) {
    PrinterOptions options;
    options.msrReader = MsrReader::TwoTrack;
    CVirtualPrinter printer(options);
    ASSERT_TRUE(printer.StartTcp());
    CHostEnd host = CHostEnd::ConnectTcp(printer.TcpPort());
    ASSERT_TRUE(host.Write(Hex("1B 4D 43")));
    ASSERT_TRUE(printer.WaitForCommands("msr-read-mode", 1, kLimit));
    EXPECT_EQ(printer.MsrTracks(), std::vector<int>{2});
    ASSERT_TRUE(printer.Swipe("B1^A^", "1=2", ""));
    // Five header bytes, 37 characters of track 2 with their ETX, and the line feed: 44 bytes.
    // Track 1 is swiped too, but mode C on this reader selects only track 2, hence the flags 010.
    const std::vector<BYTE> reply = host.Read(5 + 38 + 1);
    ASSERT_EQ(reply.size(), 5u + 38 + 1);
    // The literal is split because a hexadecimal escape takes every hex digit after it: written in
    // one piece, C010 would become part of the \x02 escape.
    EXPECT_EQ(std::vector<BYTE>(reply.begin(), reply.begin() + 5), Bytes("\x02"
                                                                         "C010"));
}

// ---- Transports ----

TEST(TcpTransport, RefusesAddressesOffTheLoopback) {
    CVirtualPrinter printer;
    // A refused start leaves the printer stopped, so the same object can try again and succeeds
    // with localhost. Once it runs, starting another transport is refused. Port 0 lets the system
    // choose a free port, which TcpPort then reports.
    EXPECT_FALSE(printer.StartTcp(0, "192.0.2.1"));
    EXPECT_FALSE(printer.LastError().empty());
    EXPECT_FALSE(printer.StartTcp(0, "not-an-address"));
    ASSERT_TRUE(printer.StartTcp(0, "localhost"));
    EXPECT_EQ(printer.Endpoint(), "tcp 127.0.0.1:" + std::to_string(printer.TcpPort()));
    EXPECT_FALSE(printer.StartPty());  // already running
}

TEST(PtyTransport, HostOpensTheSlaveAndBytesPassRawBothWays) {
    CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartPty()) << printer.LastError();
    ASSERT_EQ(printer.Endpoint(), "pty " + printer.PtyPath());
    CHostEnd host = CHostEnd::OpenNode(printer.PtyPath());
    ASSERT_TRUE(host.IsOpen());

    // XON, XOFF, CR and LF in both directions come through as they are.
    const std::vector<BYTE> band = Hex("1B 58 34 01 04 11 13 0D 0A 1B 76");
    // The header asks for four rows of one byte, which are exactly 11 13 0D 0A. If a terminal
    // layer swallowed one of them, the raster would take the 1B as its last row and no status
    // request would be logged.
    ASSERT_TRUE(host.Write(band));
    ASSERT_TRUE(printer.WaitForCommands("status-request", 1, kLimit));
    EXPECT_EQ(printer.Received(), band);
    EXPECT_EQ(host.Read(1), Hex("30"));
    ASSERT_TRUE(printer.Send(Hex("11 13 0D 0A")));
    EXPECT_EQ(host.Read(4), Hex("11 13 0D 0A"));
}

TEST(PtyTransport, HostClosingAndReopeningKeepsThePrinterServing) {
    CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartPty());
    // Opens and closes the node at once. On Linux the master side of a pseudo-terminal reads EIO
    // once the last slave descriptor is closed, and the printer has to get past that to serve the
    // next host.
    CHostEnd(CHostEnd::OpenNode(printer.PtyPath())).Close();
    CHostEnd host = CHostEnd::OpenNode(printer.PtyPath());
    ASSERT_TRUE(host.Write(kStatusRequest));
    EXPECT_EQ(host.Read(1), Hex("30"));
}

TEST(PtyTransport, DropHangsUpAndComesBackUnderANewPath) {
    CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartPty());
    // Kept from before Drop. The path must be read again afterwards, because a host can't get back
    // to the printer through the terminal that was hung up.
    const std::string first = printer.PtyPath();
    CHostEnd host = CHostEnd::OpenNode(first);
    ASSERT_TRUE(printer.Drop());
    EXPECT_TRUE(host.WaitHangUp());
    const std::string second = printer.PtyPath();
    ASSERT_FALSE(second.empty());
    CHostEnd next = CHostEnd::OpenNode(second);
    ASSERT_TRUE(next.Write(kStatusRequest));
    EXPECT_EQ(next.Read(1), Hex("30"));
}

TEST(UsbTransport, BuildsTheSysfsTreeTheEnumerationReads) {
    qlpos::test::TempDir root;
    CVirtualPrinter printer;
    // Only the product and serial are set. The vendor, the port 1-1 and the minor 0 behind lp0
    // checked below are defaults. Attribute files end in a newline, as in the real sysfs.
    ASSERT_TRUE(printer.StartUsb(root.Path(), {.productId = "0a1b", .serial = "SN42"}))
        << printer.LastError();
    EXPECT_EQ(printer.Endpoint(), "usb " + root.Path().string());

    const auto device = root.Path() / "sys/bus/usb/devices/1-1";
    EXPECT_EQ(ReadFileBytes(device / "idVendor"), "3e8b\n");
    EXPECT_EQ(ReadFileBytes(device / "idProduct"), "0a1b\n");
    EXPECT_EQ(ReadFileBytes(device / "serial"), "SN42\n");
    // Resolving the links turns the class entry into the interface's real directory. Its parent
    // must be the device directory, so that a reader can climb from lp0 to the files with the IDs.
    const auto interface = std::filesystem::canonical(root.Path() / "sys/class/usbmisc/lp0/device");
    EXPECT_EQ(interface.parent_path(), std::filesystem::canonical(device));
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "dev/usb/lp0"));
}

TEST(UsbTransport, NodeCarriesStatusAndCardData) {
    qlpos::test::TempDir root;
    CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartUsb(root.Path()));
    CHostEnd host = CHostEnd::OpenNode(root.Path() / "dev/usb/lp0");
    ASSERT_TRUE(host.IsOpen());
    printer.SetSensors({.paperEmpty = true});
    ASSERT_TRUE(host.Write(Hex("1B 76 1B 4D 47")));
    EXPECT_EQ(host.Read(1), Hex("31"));
    // Status and read mode go out in one write, so the status reply alone doesn't show that the
    // reader is armed; a swipe before that would be refused.
    ASSERT_TRUE(printer.WaitForCommands("msr-read-mode", 1, kLimit));
    ASSERT_TRUE(printer.Swipe("", "", "0123"));
    // Track 3 takes 104 characters plus ETX, so four digits still give a reply of 111 bytes.
    EXPECT_EQ(host.Read(5 + 105 + 1).size(), 5u + 105 + 1);
}

TEST(UsbTransport, UnplugRemovesTheDeviceAndHangsUpPlugBringsItBack) {
    qlpos::test::TempDir root;
    CVirtualPrinter printer;
    // The minor names the node lp3 and the bus port names the device directory 2-4. An empty
    // serial leaves the serial file out altogether instead of writing an empty one.
    ASSERT_TRUE(printer.StartUsb(root.Path(), {.serial = "", .minor = 3, .busPort = "2-4"}));
    const auto node = root.Path() / "dev/usb/lp3";
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "sys/bus/usb/devices/2-4/serial"));
    CHostEnd host = CHostEnd::OpenNode(node);
    ASSERT_TRUE(host.IsOpen());

    ASSERT_TRUE(printer.Unplug());
    // The old descriptor stays open across the unplugging and learns of it as a hang-up. It
    // doesn't come back to life with Plug: the host has to open the node again, under the same
    // path.
    EXPECT_TRUE(host.WaitHangUp());
    EXPECT_FALSE(std::filesystem::exists(node));
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "sys/class/usbmisc/lp3"));
    EXPECT_FALSE(printer.Send("x"));

    ASSERT_TRUE(printer.Plug());
    CHostEnd again = CHostEnd::OpenNode(node);
    ASSERT_TRUE(again.Write(kStatusRequest));
    EXPECT_EQ(again.Read(1), Hex("30"));
}

TEST(UsbTransport, StopUnplugs) {
    qlpos::test::TempDir root;
    {
        // The inner scope ends the printer without an explicit stop, so the destructor has to
        // remove the entries. The directory outlives it and can still be inspected.
        CVirtualPrinter printer;
        ASSERT_TRUE(printer.StartUsb(root.Path()));
    }
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "dev/usb/lp0"));
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "sys/bus/usb/devices/1-1"));
}

// ---- Recording ----

TEST(Recording, EveryByteGoesToTheRecordAndEveryCommandToTheLog) {
    qlpos::test::TempDir dir;
    const auto record = dir.Path() / "received.bin";
    const auto log = dir.Path() / "commands.jsonl";
    std::vector<BYTE> sent = Hex("1B 74 10 48 65 6C 6C 6F 0A 1B 70 00 32 32 1B 76");
    {
        PrinterOptions options;
        options.recordFile = record;
        options.logFile = log;
        CVirtualPrinter printer(options);
        ASSERT_TRUE(printer.StartTcp());
        CHostEnd host = CHostEnd::ConnectTcp(printer.TcpPort());
        ASSERT_TRUE(host.Write(sent));
        ASSERT_TRUE(printer.WaitForCommands("status-request", 1, kLimit));
        // The printer serves one client at a time, so the first has to go before the second is
        // taken on.
        host.Close();
        // A command cut off by the hang-up is logged as far as it came.
        CHostEnd second = CHostEnd::ConnectTcp(printer.TcpPort());
        ASSERT_TRUE(second.Write(Hex("1B 58 34 10")));
        // The raster command lacks its row count and can't be complete, so there is no log entry
        // to wait for yet. Its raw bytes show that it arrived; the entry follows the hang-up.
        ASSERT_TRUE(printer.WaitForBytes(Hex("1B 58 34 10"), kLimit));
        second.Close();
        ASSERT_TRUE(printer.WaitForCommands("raster", 1, kLimit));
    }
    const std::string recorded = ReadFileBytes(record);
    sent.insert(sent.end(), {0x1B, 0x58, 0x34, 0x10});
    EXPECT_EQ(std::vector<BYTE>(recorded.begin(), recorded.end()), sent);
    // The five letters form one text entry. In the cut-off raster, 0x34 is mode 52 and 0x10 is 16
    // bytes a row, so the width is 16 * 8 = 128 dots; no row came, so the height is 0.
    EXPECT_EQ(ReadFileBytes(log),
              "{\"cmd\":\"select-code-table\",\"n\":16}\n"
              "{\"cmd\":\"text\",\"text\":\"Hello\"}\n"
              "{\"cmd\":\"line-feed\"}\n"
              "{\"cmd\":\"drawer-kick\",\"pin\":2,\"on_ms\":100,\"off_ms\":100}\n"
              "{\"cmd\":\"status-request\"}\n"
              "{\"cmd\":\"raster\",\"mode\":52,\"bytes_per_row\":16,\"width\":128,"
              "\"height\":0,\"hash\":\"cbf29ce484222325\"}\n");
}

TEST(Recording, UnwritableLogRefusesToStart) {
    PrinterOptions options;
    options.logFile = "/nonexistent-folder/log.jsonl";
    CVirtualPrinter printer(options);
    EXPECT_FALSE(printer.StartTcp());
    EXPECT_NE(printer.LastError().find("log.jsonl"), std::string::npos);
}

// ---- COM names ----

TEST(ComName, PseudoTerminalIsEnteredAndRemovedAsASerialPort) {
    qlpos::test::TempRegistry registry;
    ASSERT_EQ(EnterComName("/dev/pts/5", "COM7"), ERROR_SUCCESS);
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(key.QueryValue(u"/dev/pts/5", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    const std::u16string com = u"COM7";
    // The value is stored as UTF-16 with its terminator: four characters and a zero, two bytes
    // each, make 10 bytes. The terminator is why the end is size() + 1.
    std::vector<BYTE> expected(reinterpret_cast<const BYTE*>(com.c_str()),
                               reinterpret_cast<const BYTE*>(com.c_str()) + 2 * (com.size() + 1));
    EXPECT_EQ(data, expected);
    ASSERT_EQ(RemoveComName("/dev/pts/5"), ERROR_SUCCESS);
    // The value is named after the device path, so removal needs only that path. The key opened
    // earlier stays usable and now reports the value as missing.
    EXPECT_EQ(key.QueryValue(u"/dev/pts/5", &type, &data), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace qlpos::sim
