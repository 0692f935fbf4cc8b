// Every buffer that holds a card on its way from the printer to the application lies on pages
// a core dump leaves out: the port (its ring and its reader's chunk), the track block a reply
// is parsed into, the event record that carries it, and the card properties.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "service/foundation/event_record.h"
#include "service/msr/card_reply.h"
#include "service/msr/track_decoding.h"
#include "service/ports/lan.h"
#include "tests/support/page_flags.h"

namespace qlpos::test {
namespace {

TEST(CardBuffers, LieOnNoDumpPages) {
    const std::vector<BYTE> reply = {0x02, 'h', 'h', 'h', 'h', '4', '1', 0x03, 0x0A};
    struct Row {
        const char* name;
        std::function<bool()> onNoDumpPage;
    };
    const Row rows[] = {
        {"the port, with its ring and chunk",
         [] {
             const std::unique_ptr<CPort> port = std::make_unique<CLan>(u"127.0.0.1", 9);
             return OnNoDumpPage(port.get());
         }},
        {"a parsed track block",
         [&] { return OnNoDumpPage(ParseTrackFields(reply, 7).block.data()); }},
        {"a data event's payload",
         [] {
             const EventRecord record = EventRecord::Data(76, CSecureBytes(kTrackBlockSize, 0));
             return OnNoDumpPage(record.payload.data());
         }},
        {"the card properties",
         [] {
             const auto card = std::make_unique<CCardProperties>();
             return OnNoDumpPage(card->accountNumber.view().data()) &&
                    OnNoDumpPage(card->track1.data());
         }},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(row.onNoDumpPage()) << row.name;
}

}  // namespace
}  // namespace qlpos::test
