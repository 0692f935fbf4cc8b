// The pulse command's bytes for pins and times at and around the limits of its time bytes.
#include <gtest/gtest.h>

#include "service/drawer/drawer_pulse.h"

namespace {

struct PulseCase {
    DWORD pin, on, off;
    BYTE m, t1, t2;
};

const PulseCase kPulses[] = {
    {0, 100, 100, 0x00, 0x32, 0x32},
    {1, 100, 100, 0x01, 0x32, 0x32},
    {7, 100, 100, 0x01, 0x32, 0x32},
    {0xFFFFFFFF, 0, 0, 0x01, 0x00, 0x00},
    {0, 1, 1, 0x00, 0x00, 0x00},
    {0, 3, 2, 0x00, 0x01, 0x01},
    {0, 509, 508, 0x00, 0xFE, 0xFE},
    {0, 510, 510, 0x00, 0xFF, 0xFF},
    {0, 511, 512, 0x00, 0xFF, 0xFF},
    {0, 100000, 20, 0x00, 0xFF, 0x0A},
    // Times compare unsigned: a value that is negative as a 32-bit signed number is long.
    {0, 0xFFFFFFFF, 0x80000000, 0x00, 0xFF, 0xFF},
};

TEST(DrawerPulseCommand, PinAndHalvedTimesCappedAt510) {
    for (const PulseCase& c : kPulses) {
        const std::array<BYTE, 5> expected = {0x1B, 0x70, c.m, c.t1, c.t2};
        EXPECT_EQ(DrawerPulseCommand({c.pin, c.on, c.off}), expected)
            << "pin " << c.pin << " on " << c.on << " off " << c.off;
    }
}

}  // namespace
