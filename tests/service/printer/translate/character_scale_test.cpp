// The process-wide character scale under two printing threads: every size byte a thread
// sends is one the sequences can make, and the reset at the end leaves normal size.
#include <gtest/gtest.h>

#include <thread>

#include "translate_test_support.h"

namespace qlpos::test {
namespace {

class CharacterScaleTest : public TranslateTest {};

TEST_F(CharacterScaleTest, TwoThreadsPrintingShareOneScaleWithoutTearing) {
    const Bytes line = Data("^|3hC^|5vCwide and high^|1C\n^|2hC^|!bC^|8vCmore\n");
    auto print = [&] {
        FakePrintContext context;
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(PrintConvertedData(context, PTR_S_RECEIPT, line, false), OPOS_SUCCESS);
            const Bytes& sent = context.submitted.back();
            for (std::size_t k = 0; k + 2 < sent.size(); ++k) {
                if (sent[k] == 0x1D && sent[k + 1] == 0x21) {
                    ASSERT_EQ(sent[k + 2] & 0x88, 0) << "a size byte out of range";
                }
            }
            context.submitted.clear();
        }
    };
    std::thread other(print);
    print();
    other.join();
    EXPECT_EQ(CharacterSizeByte(), 0x00);
}

TEST_F(CharacterScaleTest, ValuesAboveSevenCountAsSeven) {
    EXPECT_EQ(SetCharacterScale(9, 200), 0x77);
    EXPECT_EQ(SetHorizontalScale(2), 0x72);
    EXPECT_EQ(SetVerticalScale(0), 0x02);
}

}  // namespace
}  // namespace qlpos::test
