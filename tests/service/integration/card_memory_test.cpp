// What a core dump of a point-of-sale application would show of a card: an application swipes
// a card through the MSR control object and the loaded library, against the virtual printer
// run as a program of its own (so its copies of the card are not this process's), then reads
// the card as applications do and clears it. While the card is held, every copy of its account
// number in this process lies on pages kept out of core dumps; once ClearInput and
// ClearInputProperties (and again once Close) have run, none is left anywhere in readable,
// writable memory, whether as 8-bit text or as UTF-16.
//
// The account number is made at run time and held only masked (tests/service/integration/
// memory_scan.h); the test's own plain copies (the swipe command, the properties read) are
// wiped as soon as they are used.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/controls.h"
#include "platform/base/secure_memory.h"
#include "platform/opos/opos.h"
#include "tests/service/foundation/virtual_printer_devices.h"
#include "tests/service/integration/memory_scan.h"
#include "tests/support/child_process.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kCardPatience = 20s;

// qlpos-printer-sim on a TCP port of its own, fed commands on its standard input (a swipe
// before the reader is armed is refused on its standard error, which is not wanted here).
class CSimProcess {
  public:
    CSimProcess()
        : m_program((BinDir() / "qlpos-printer-sim").string(), {"--tcp", "127.0.0.1:0"}, true) {}

    // The TCP port from the program's first line ("tcp 127.0.0.1:PORT"); 0 when none came.
    DWORD Port() {
        const std::string line = m_program.ReadLine(kCardPatience);
        const auto colon = line.rfind(':');
        return colon == std::string::npos
                   ? 0
                   : static_cast<DWORD>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
    }
    bool Write(std::string_view text) { return m_program.Write(text); }

  private:
    CChildProcess m_program;
};

// A nineteen-digit account number (the longest a card carries), made now, held masked.
using MaskedNumber = std::array<unsigned char, 19>;
// How much of it the scan looks for: its last ten digits. A freed heap block has its first
// sixteen bytes overwritten by the allocator's own links, so a whole number is rarely found
// there; ten digits are still a leak, and still no accident.
constexpr size_t kScannedDigits = 10;
MaskedNumber NewAccountNumber() {
    std::random_device random;
    MaskedNumber masked;
    masked[0] = '4' ^ kScanMask;
    for (size_t i = 1; i < masked.size(); ++i)
        masked[i] = static_cast<unsigned char>('0' + random() % 10) ^ kScanMask;
    return masked;
}

// Whether text is the masked number; wipes text either way.
template <class Text>
bool IsNumberThenWipe(Text* text, const MaskedNumber& masked) {
    bool same = text->size() == masked.size();
    for (size_t i = 0; same && i < masked.size(); ++i)
        same = (static_cast<unsigned>((*text)[i]) ^ kScanMask) == masked[i];
    SecureWipe(text);
    return same;
}

class CardDataInMemory : public RegisteredServer {
  protected:
    void SetUp() override {
        RegisteredServer::SetUp();
        m_port = m_sim.Port();
        ASSERT_NE(m_port, 0u) << "the virtual printer did not start";
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        printer.SetDWORDValue(u"Interface", 2);
        printer.SetStringValue(u"IPAddr", u"127.0.0.1");
        printer.SetDWORDValue(u"IPPort", m_port);
        WriteMsrEntry();
    }

    // Swipes the card (track 1 with a name, track 2) until the application has its data
    // event: the swipe command may reach the printer before the reader is armed.
    bool SwipeUntilDataEvent(const std::atomic<int>& dataEvents) {
        const auto deadline = std::chrono::steady_clock::now() + kCardPatience;
        while (dataEvents.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            CSecureBytes line(128, 0);  // off the stack, which a scan could not tell from ours
            size_t n = 0;
            const auto put = [&](std::string_view text) {
                for (const char c : text)
                    line[n++] = static_cast<BYTE>(c);
            };
            const auto putNumber = [&] {
                for (const unsigned char c : m_number)
                    line[n++] = static_cast<BYTE>(c ^ kScanMask);
            };
            put("swipe \"B");
            putNumber();
            put("^DOE/JOHN^2512101\" \"");
            putNumber();
            put("=2512101\"\n");
            const bool written = m_sim.Write({reinterpret_cast<const char*>(line.data()), n});
            SecureZero(line.data(), line.size());
            if (!written)
                return false;
            for (int step = 0; step < 25 && dataEvents.load() == 0; ++step)
                opos::PumpMessagesFor(20);
        }
        return dataEvents.load() != 0;
    }

    // Every copy of the number in this process, with a line per copy for a failure message.
    std::vector<MemoryHit> Copies(std::string* where) {
        std::vector<MemoryHit> hits =
            FindInOwnMemory(std::span<const unsigned char>(m_number).last(kScannedDigits));
        for (const MemoryHit& hit : hits) {
            *where += (hit.wide ? "UTF-16 at " : "8-bit at ") + std::to_string(hit.address) +
                      (hit.noDump ? " (no-dump) in " : " in ") + hit.mapping + "\n";
        }
        return hits;
    }

    CSimProcess m_sim;
    DWORD m_port = 0;
    const MaskedNumber m_number = NewAccountNumber();
};

TEST_F(CardDataInMemory, HeldOnlyOnNoDumpPagesAndGoneOnceClearedAndClosed) {
    // Before the swipe the number is nowhere. This first scan also binds the calls the scan
    // makes: the dynamic linker's first binding of a call saves the vector registers on the
    // stack, and they may still hold bytes of the card just copied.
    std::string where;
    ASSERT_TRUE(Copies(&where).empty()) << where;

    std::atomic<int> dataEvents{0};
    opos::MSR msr;
    opos::Events events;
    events.DataEvent = [&](opos::Long) { dataEvents.fetch_add(1); };
    msr.SetEvents(events);
    ASSERT_EQ(msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);
    ASSERT_EQ(msr.ClaimDevice(1000), OPOS_SUCCESS);
    msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    msr.DeviceEnabled(true);
    ASSERT_EQ(msr.ResultCode(), OPOS_SUCCESS);
    msr.SetPropertyNumber(PIDXMsr_TracksToRead, 3);  // the card carries tracks 1 and 2
    ASSERT_EQ(msr.ResultCode(), OPOS_SUCCESS);
    ASSERT_TRUE(SwipeUntilDataEvent(dataEvents));

    // The card is held by the service object: every copy is out of a dump's reach, and the
    // scan does see it (so an empty scan later means something).
    const std::vector<MemoryHit> held = Copies(&where);
    EXPECT_FALSE(held.empty()) << "the card properties hold the number";
    const auto dumped =
        std::count_if(held.begin(), held.end(), [](const MemoryHit& hit) { return !hit.noDump; });
    EXPECT_EQ(dumped, 0) << where;

    // The application reads the card as applications do.
    std::u16string account = msr.GetPropertyString(PIDXMsr_AccountNumber);
    EXPECT_TRUE(IsNumberThenWipe(&account, m_number));
    for (const LONG track : {PIDXMsr_Track1Data, PIDXMsr_Track2Data}) {
        std::u16string text = msr.GetPropertyString(track);
        EXPECT_FALSE(text.empty());
        SecureWipe(&text);
    }
    msr.DeviceEnabled(true);  // each card disables the reader; retrieving wants it enabled
    std::u16string retrieved;
    EXPECT_EQ(msr.RetrieveCardProperty(u"AccountNumber", retrieved), OPOS_SUCCESS);
    EXPECT_TRUE(IsNumberThenWipe(&retrieved, m_number));

    struct Stage {
        const char* name;
        std::function<void()> step;
    };
    const Stage stages[] = {
        {"ClearInput and ClearInputProperties",
         [&] {
             EXPECT_EQ(msr.ClearInput(), OPOS_SUCCESS);
             EXPECT_EQ(msr.ClearInputProperties(), OPOS_SUCCESS);
         }},
        {"Close", [&] { EXPECT_EQ(msr.Close(), OPOS_SUCCESS); }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        stage.step();
        where.clear();
        EXPECT_TRUE(Copies(&where).empty()) << where;
    }
}

}  // namespace
}  // namespace qlpos::test
