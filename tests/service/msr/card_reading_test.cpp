// Card reading the whole way: arming, swipes on the virtual printer, the data and error
// events in their order, DataEventEnabled holding input back, CLEAR, ClearInput, and card
// replies that arrive while disabled or in pieces.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/virtual_printer.h"
#include "tests/service/msr/msr_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

// Copies each char into one UTF-16 unit by value, with no decoding, so it is right only for plain
// ASCII text such as the track and account constants compared here.
std::u16string U(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

using CardReading = MsrOnVirtualPrinter;

TEST_P(CardReading, ThreeTrackSwipeIsOneDataEventWithTheCardReadableInTheHandler) {
    Handle();
    OpenMsr();
    // Waiting for the arming bytes matters: a swipe on a reader that is not armed is refused and
    // Swipe returns false.
    EXPECT_TRUE(m_sim.WaitForBytes("\x1bMF", 10s)) << "armed for tracks 1, 2 and 3";
    ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
    ASSERT_TRUE(PumpUntilEvents(1));

    const auto events = m_recorder->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "data");
    // One byte per track, track 1 lowest: 0x4C is 76, 0x25 is 37 and 0x68 is 104.
    EXPECT_EQ(events[0].a, 0x0068254C) << "76, 37 and 104 bytes";
    const auto& card = events[0].properties;
    EXPECT_EQ(card.at(PIDXMsr_AccountNumber), U(kAccount));
    EXPECT_EQ(card.at(PIDXMsr_Surname), u"DOE");
    EXPECT_EQ(card.at(PIDXMsr_FirstName), u"JOHN");
    EXPECT_EQ(card.at(PIDXMsr_MiddleInitial), u"Q");
    EXPECT_EQ(card.at(PIDXMsr_Title), u"MR");
    EXPECT_EQ(card.at(PIDXMsr_ExpirationDate), u"2512");
    EXPECT_EQ(card.at(PIDXMsr_ServiceCode), u"101");
    EXPECT_EQ(card.at(PIDXMsr_CardType), u"BANK");
    EXPECT_EQ(card.at(PIDXMsr_Track1DiscretionaryData), u"123");
    EXPECT_EQ(card.at(PIDXMsr_Track1Data), U(kTrack1));
    EXPECT_EQ(card.at(PIDXMsr_Track2Data), U(kTrack2));
    EXPECT_EQ(card.at(PIDXMsr_Track3Data), U(kTrack3));

    // One card per arming: the device, DataEventEnabled and the count are down again.
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DeviceEnabled), 0);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataEventEnabled), 0);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataCount), 0);
    EXPECT_EQ(m_msr.State(), OPOS_S_IDLE);
    std::u16string surname;
    // The refusal comes from the disabled device and not from lost data: after the next Arm the
    // same call returns the surname of this same card.
    EXPECT_EQ(m_msr.RetrieveCardProperty(u"Surname", surname), OPOS_E_DISABLED);

    // Enabled again for the next card: the same properties through RetrieveCardProperty.
    Arm();
    EXPECT_EQ(m_msr.RetrieveCardProperty(u"Surname", surname), OPOS_SUCCESS);
    EXPECT_EQ(surname, u"DOE");
    // The preset text shows whether a failing call writes to its output. Asking for CardType fails
    // and empties the string; asking with ParseDecodeData off fails and leaves it alone.
    std::u16string cardType = u"kept";
    EXPECT_EQ(m_msr.RetrieveCardProperty(u"CardType", cardType), OPOS_E_ILLEGAL);
    EXPECT_EQ(cardType, u"");
    m_msr.SetPropertyNumber(PIDXMsr_ParseDecodeData, 0);
    std::u16string untouched = u"kept";
    EXPECT_EQ(m_msr.RetrieveCardProperty(u"Surname", untouched), OPOS_E_ILLEGAL);
    EXPECT_EQ(untouched, u"kept");

    // The virtual printer's log shows the arming, the reply and nothing of the card number.
    bool replyLogged = false;
    // Every log entry is searched as a whole, so the full number may not turn up in any field. The
    // reply entry itself keeps just the last four digits.
    for (const auto& entry : m_sim.Log()) {
        EXPECT_EQ(entry.dump().find(kAccount), std::string::npos) << entry.dump();
        if (entry["cmd"] == "card-reply") {
            replyLogged = true;
            EXPECT_EQ(entry["account"], "************1111");
        }
    }
    EXPECT_TRUE(replyLogged);
}

TEST_P(CardReading, DataEventEnabledHoldsTheCardBackAndDataCountCountsIt) {
    Handle();
    OpenMsr(false);
    Arm();
    // 6 is the bits for tracks 2 and 3 (2 + 4). With the setting left alone, the same swipe
    // without track 1 is an input error, as a later test shows.
    m_msr.SetPropertyNumber(PIDXMsr_TracksToRead, 6);
    ASSERT_TRUE(m_sim.Swipe("", kTrack2, kTrack3));
    // DataCount rises when the card is queued, before any event. Waiting for it proves the reply
    // has arrived, so the empty recorder below means held back and not merely late.
    ASSERT_TRUE(PumpUntil([&] { return m_msr.GetPropertyNumber(PIDX_DataCount) == 1; }));
    opos::PumpMessagesFor(20);
    EXPECT_EQ(m_recorder->Count(), 0u) << "held back";
    EXPECT_EQ(Text(PIDXMsr_AccountNumber), u"") << "loaded only when delivered";

    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    ASSERT_TRUE(PumpUntilEvents(1));
    const auto events = m_recorder->Events();
    EXPECT_EQ(events[0].kind, "data");
    // 0x68 is 104 bytes for track 3, 0x25 is 37 for track 2, and the low byte stays 0 for the
    // absent track 1.
    EXPECT_EQ(events[0].a, 0x00682500) << "tracks 2 and 3; track 1 not on the card";
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataCount), 0);
    EXPECT_EQ(events[0].properties.at(PIDXMsr_AccountNumber), U(kAccount));
}

// Runs the same faulty swipe under both reporting types. By card, the good tracks are withheld
// too; by track, the good ones are loaded and the extended code tells which one failed.
TEST_P(CardReading, AMissingTrackIsAnErrorByCardOrByTrack) {
    struct Case {
        opos::Long errorReportingType;
        opos::Long resultCode;
        opos::Long extended;
        std::u16string track1;  // loaded before the error event
    };
    // Track 2 missing of tracks 1, 2 and 3: by track, bytes 0, 6F, 0, 6F from track 1 up.
    const Case cases[] = {
        {MSR_ERT_CARD, OPOS_E_FAILURE, 0, u""},
        {MSR_ERT_TRACK, OPOS_E_EXTENDED, 0x6F006F00, U(kTrack1)},
    };
    Handle();
    OpenMsr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorReportingType);
        // The recorder keeps its events across both cases, so each case finds its own error at the
        // index the count had before its swipe: 0, then 1.
        const size_t before = m_recorder->Count();
        // The first case can use the arming from OpenMsr. Its error disables the device, so the
        // second has to arm again, and before the property is set, since reader settings need an
        // enabled device.
        if (!m_sim.MsrArmed())
            Arm();
        m_msr.SetPropertyNumber(PIDXMsr_ErrorReportingType, c.errorReportingType);
        // Setting a property returns no result here; ResultCode tells whether it was accepted.
        ASSERT_EQ(m_msr.ResultCode(), OPOS_SUCCESS);
        ASSERT_TRUE(m_sim.Swipe(kTrack1, "", kTrack3));
        ASSERT_TRUE(PumpUntilEvents(before + 1));
        const SeenEvent error = m_recorder->Events()[before];
        EXPECT_EQ(error.kind, "error");
        EXPECT_EQ(error.a, c.resultCode);
        EXPECT_EQ(error.extended, c.extended);
        EXPECT_EQ(error.locus, OPOS_EL_INPUT);
        EXPECT_EQ(error.properties.at(PIDXMsr_Track1Data), c.track1);
        EXPECT_EQ(error.properties.at(PIDXMsr_Track2Data), u"");
        // The default answer to an input error is CLEAR: the state is idle once it is handled.
        EXPECT_TRUE(PumpUntil([&] { return m_msr.State() == OPOS_S_IDLE; }));
        EXPECT_EQ(Text(PIDXMsr_Track1Data), u"") << "CLEAR empties the card";
        EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DeviceEnabled), 0);
        EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataEventEnabled), 1) << "errors leave it on";
    }
}

TEST_P(CardReading, AnErrorWithDataPendingComesFirstThenTheDataThenTheError) {
    Handle();
    OpenMsr(false);
    Arm();
    ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
    ASSERT_TRUE(PumpUntil([&] { return m_msr.GetPropertyNumber(PIDX_DataCount) == 1; }));
    // The first card used up its arming even though its data event is still held back, so the
    // second swipe needs a new one.
    Arm();
    ASSERT_TRUE(m_sim.Swipe("", kTrack2, kTrack3));
    ASSERT_TRUE(PumpUntil([&] { return m_msr.State() == OPOS_S_ERROR; }));
    ASSERT_EQ(m_recorder->Count(), 0u);

    // One enabling lets two events through: the error leaves DataEventEnabled on, so the data
    // event can follow, and that one turns it off.
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    ASSERT_TRUE(PumpUntilEvents(2));
    // The data event turned DataEventEnabled off: the input error waits for it again.
    opos::PumpMessagesFor(20);
    EXPECT_EQ(m_recorder->Count(), 2u);
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    ASSERT_TRUE(PumpUntilEvents(3));

    const auto events = m_recorder->Events();
    EXPECT_EQ(events[0].kind, "error");
    // The one failed swipe is reported twice. This locus says that good input is still queued;
    // OPOS_EL_INPUT follows once that input has been delivered.
    EXPECT_EQ(events[0].locus, OPOS_EL_INPUT_DATA);
    EXPECT_EQ(events[0].a, OPOS_E_FAILURE);
    EXPECT_EQ(events[1].kind, "data");
    EXPECT_EQ(events[1].a, 0x0068254C);
    EXPECT_EQ(events[2].kind, "error");
    EXPECT_EQ(events[2].locus, OPOS_EL_INPUT);
    EXPECT_TRUE(PumpUntil([&] { return m_msr.State() == OPOS_S_IDLE; }));
}

TEST_P(CardReading, ClearAnsweredToTheInputDataErrorDropsThePendingInput) {
    // Replaces the preset answer, under which the queued card would still be delivered, as in the
    // test before.
    Handle([](opos::Long& response) { response = OPOS_ER_CLEAR; });
    OpenMsr(false);
    Arm();
    ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
    ASSERT_TRUE(PumpUntil([&] { return m_msr.GetPropertyNumber(PIDX_DataCount) == 1; }));
    Arm();
    ASSERT_TRUE(m_sim.Swipe(kTrack1, "", ""));
    ASSERT_TRUE(PumpUntil([&] { return m_msr.State() == OPOS_S_ERROR; }));

    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_TRUE(PumpUntil([&] { return m_msr.State() == OPOS_S_IDLE; }));
    // Gives the dropped events time to appear, so that the count of one is not just a matter of
    // looking too early.
    opos::PumpMessagesFor(20);
    const auto events = m_recorder->Events();
    ASSERT_EQ(events.size(), 1u) << "the data and the input error went with the CLEAR";
    EXPECT_EQ(events[0].locus, OPOS_EL_INPUT_DATA);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataCount), 0);
}

TEST_P(CardReading, ClearInputDropsQueuedInputAndTheErrorState) {
    Handle();
    OpenMsr(false);
    Arm();
    ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
    ASSERT_TRUE(PumpUntil([&] { return m_msr.GetPropertyNumber(PIDX_DataCount) == 1; }));
    Arm();
    // A swipe with no readable track still produces a reply, which becomes an input error behind
    // the queued card.
    ASSERT_TRUE(m_sim.Swipe("", "", ""));
    ASSERT_TRUE(PumpUntil([&] { return m_msr.State() == OPOS_S_ERROR; }));

    EXPECT_EQ(m_msr.ClearInput(), OPOS_SUCCESS);
    EXPECT_EQ(m_msr.State(), OPOS_S_IDLE);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataCount), 0);
    // Enabled only after the clear: a card or error still in the queue would be delivered now, so
    // the empty recorder proves that both are gone.
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    opos::PumpMessagesFor(20);
    EXPECT_EQ(m_recorder->Count(), 0u);
    EXPECT_EQ(m_msr.ClearInputProperties(), OPOS_SUCCESS);
    EXPECT_EQ(m_msr.ReleaseDevice(), OPOS_SUCCESS);
    // Clearing needs the claim but not an enabled device: the call above succeeded after the
    // failed swipe had disabled it.
    EXPECT_EQ(m_msr.ClearInput(), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(m_msr.ClearInputProperties(), OPOS_E_NOTCLAIMED);
}

TEST_P(CardReading, AReplyWhileDisabledLeavesNoTraceAndTheNextCardReadsWell) {
    Handle();
    OpenMsr(false);
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    EXPECT_FALSE(m_sim.Swipe(kTrack1, kTrack2, kTrack3)) << "the printer's reader is disarmed";
    // A reply the printer sends anyway, as after a disarm that crossed a swipe.
    const auto reply = sim::CardReply(sim::MsrReader::ThreeTrack, 'F', {kTrack1, kTrack2, kTrack3});
    ASSERT_TRUE(PumpUntil([&] { return m_sim.Connected(); }));
    ASSERT_TRUE(m_sim.Send(reply));
    // Without this wait and the pumping after it, the checks could pass simply because the reply
    // had not arrived yet.
    ASSERT_TRUE(m_sim.WaitUntilSent(10s));
    opos::PumpMessagesFor(50);
    EXPECT_EQ(m_recorder->Count(), 0u);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataCount), 0);
    EXPECT_EQ(Text(PIDXMsr_Track1Data), u"");

    Arm();
    // Bytes left over from the ignored reply would spoil this one. DataEventEnabled is still on
    // from the start, as no data event has used it up.
    ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(m_recorder->Events()[0].a, 0x0068254C);
}

// With the card reader alone in the process nobody else reads the port: bytes that are neither
// a card reply nor the printer's clearing sequence must not hold back the cards behind them.
TEST_P(CardReading, StrayBytesBeforeASwipeDoNotHoldTheCardBack) {
    const std::string strays[] = {
        "A", std::string("\x30\x31"), std::string(1, '\0'), "\x1bx", "\x1bM", "\x0a"};
    Handle();
    OpenMsr();
    size_t swipes = 0;
    for (const std::string& stray : strays) {
        SCOPED_TRACE(::testing::PrintToString(stray));
        if (swipes > 0)
            Arm();
        ASSERT_TRUE(m_sim.Send(stray));
        ASSERT_TRUE(m_sim.WaitUntilSent(10s));
        ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
        ASSERT_TRUE(PumpUntilEvents(++swipes));
        EXPECT_EQ(m_recorder->Events().back().kind, "data");
        EXPECT_EQ(m_recorder->Events().back().a, 0x0068254C);
        m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    }
    // Line noise as it comes, and a swipe behind it.
    Arm();
    ASSERT_TRUE(m_sim.SendGarbage(64));
    ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
    ASSERT_TRUE(PumpUntilEvents(++swipes));
    EXPECT_EQ(m_recorder->Events().back().a, 0x0068254C);
}

// The three tracks are 217 bytes, about 226 ms at ten bits a byte, and the framing adds the rest.
// The pauses between pieces must not end the reply early or split it into several events.
TEST_P(CardReading, ASlowReplyInPiecesIsReadWhole) {
    Handle();
    OpenMsr();
    // About what 9600 baud gives a three-track reply: 235 ms, here in eight pieces.
    ASSERT_TRUE(m_sim.SwipeInPieces(kTrack1, kTrack2, kTrack3, 8, 30ms));
    ASSERT_TRUE(PumpUntilEvents(1));
    const auto events = m_recorder->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "data");
    EXPECT_EQ(events[0].a, 0x0068254C);
    EXPECT_EQ(events[0].properties.at(PIDXMsr_Track3Data), U(kTrack3));
}

TEST_P(CardReading, ArmingSendsTheReadModeOnceAndDisablingDisarms) {
    OpenMsr(false);
    // Marks where the comparison starts, so that whatever opening and claiming sent is left out of
    // it.
    const std::vector<BYTE> before = m_sim.Received();
    m_msr.DeviceEnabled(true);
    // Repeating a state must send nothing: the expected bytes hold one arming for these two calls
    // and one disarm for the two disabling calls below.
    m_msr.DeviceEnabled(true);
    // Like every reader setting, TracksToRead needs an enabled device; it counts from the next
    // arming on.
    m_msr.SetPropertyNumber(PIDXMsr_TracksToRead, 3);
    EXPECT_EQ(m_msr.ResultCode(), OPOS_SUCCESS);
    m_msr.DeviceEnabled(false);
    m_msr.DeviceEnabled(false);
    ASSERT_TRUE(m_sim.WaitForCommands("msr-disarm", 1, 10s));
    m_msr.DeviceEnabled(true);
    // The count includes the first arming. This second one sends E in place of F, because
    // TracksToRead is now 3, the bits for tracks 1 and 2.
    ASSERT_TRUE(m_sim.WaitForCommands("msr-read-mode", 2, 10s));
    EXPECT_EQ(m_msr.ReleaseDevice(), OPOS_SUCCESS);
    // The release disarms before it closes the connection; a pseudo-terminal's last close
    // drops what its other end has not read yet, so only TCP is sure to deliver it.
    std::vector<BYTE> expected = {0x1B, 'M', 'F', 0x04, 0x1B, 'M', 'E'};
    if (GetParam().name == "Tcp") {
        ASSERT_TRUE(m_sim.WaitForCommands("msr-disarm", 2, 10s));
        expected.push_back(0x04);
    }
    // The waits above guarantee enough bytes for the slice: seven after the mark, or eight over
    // TCP. Over a pseudo-terminal a final disarm that did arrive falls outside the slice and is
    // ignored.
    const std::vector<BYTE> all = m_sim.Received();
    const std::vector<BYTE> sent(
        all.begin() + static_cast<std::ptrdiff_t>(before.size()),
        all.begin() + static_cast<std::ptrdiff_t>(before.size() + expected.size()));
    EXPECT_EQ(sent, expected);
}

// Each test runs once per transport. The transport's name becomes part of the test name, and the
// arming test compares it with "Tcp" to decide whether to expect the last disarm.
INSTANTIATE_TEST_SUITE_P(Transports, CardReading, ::testing::Values(TcpTransport(), PtyTransport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
