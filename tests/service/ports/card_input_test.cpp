// ClearInput of the MSR service object on the shared port's ring: alone on the port the card
// reader clears the ring, whatever it holds; beside a printer it takes only its card reply
// and leaves the rest to the printer's drain (a status reply a print may be waiting for).
#include <string>

#include "platform/opos/opos.h"
#include "tests/service/ports/service_objects.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

// A card reply: STX, its header, a field ended by ETX, and LF.
const Bytes kWholeReply = {STX, 'F', '1', '1', '1', 'B', '4', 0x03, 0x0A};

struct ClearCase {
    std::string name;
    Bytes held;  // what the ring holds when ClearInput is called
};

const ClearCase kClearCases[] = {
    {"noise", {0x41, 0x42, 0x43}},
    {"status byte", {0x30}},
    {"noise before a reply", Bytes{0x41} + kWholeReply},
    {"two replies", kWholeReply + kWholeReply},
    {"a reply and a status byte", kWholeReply + Bytes{0x31}},
    {"the head of a reply", {STX, 'F', '1', '1'}},
};

class MsrClearInput : public ServiceObjectsOnScriptedPorts {
  protected:
    void SetUp() override {
        ServiceObjectsOnScriptedPorts::SetUp();
        WritePrinter(u"P");
        WriteMsr(u"M", u"P");
    }
};

TEST_F(MsrClearInput, AloneOnThePortItEmptiesTheRing) {
    Msr msr;
    ASSERT_EQ(msr.Open(), OPOS_SUCCESS);
    ASSERT_EQ(msr->ClaimDevice(0), OPOS_SUCCESS);
    for (const ClearCase& input : kClearCases) {
        SCOPED_TRACE(input.name);
        // Straight into the ring, as bytes the reader has appended and nobody has taken yet.
        Shared()->AppendChunk(input.held.data(), static_cast<DWORD>(input.held.size()));
        ASSERT_EQ(Shared()->Held(), input.held);
        EXPECT_EQ(msr->ClearInput(), OPOS_SUCCESS);
        EXPECT_EQ(Shared()->RingCount(), 0u);
        EXPECT_TRUE(Shared()->OutsideHeldIsZero());
    }
    EXPECT_EQ(msr->CloseService(), OPOS_SUCCESS);
}

TEST_F(MsrClearInput, BesideAPrinterItTakesOnlyItsCardReply) {
    Printer printer;
    Msr msr;
    ASSERT_EQ(printer.Open(), OPOS_SUCCESS);
    ASSERT_EQ(printer->ClaimDevice(0), OPOS_SUCCESS);
    ASSERT_EQ(msr.Open(), OPOS_SUCCESS);
    ASSERT_EQ(msr->ClaimDevice(0), OPOS_SUCCESS);
    const Bytes held = kWholeReply + Bytes{0x31};
    Shared()->AppendChunk(held.data(), static_cast<DWORD>(held.size()));
    EXPECT_EQ(msr->ClearInput(), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->Held(), Bytes{0x31}) << "the printer's status reply stays";
    EXPECT_EQ(msr->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
}

}  // namespace
}  // namespace qlpos::test
