#include "service/printer/translate/character_scale.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr BYTE kMaxScale = 7;

// v * 16 + h, the form the printer takes, so that one load answers CharacterSizeByte.
std::atomic<BYTE> g_characterScale{0};

BYTE Pack(BYTE h, BYTE v) {
    return static_cast<BYTE>(std::min(v, kMaxScale) * 16 + std::min(h, kMaxScale));
}

// Replaces the bits under mask with value's, atomically against a concurrent update.
BYTE Update(BYTE mask, BYTE value) {
    BYTE current = g_characterScale.load(std::memory_order_relaxed);
    BYTE next;
    do {
        next = static_cast<BYTE>((current & ~mask) | value);
    } while (!g_characterScale.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

}  // namespace

BYTE CharacterSizeByte() {
    return g_characterScale.load(std::memory_order_relaxed);
}

BYTE SetCharacterScale(BYTE h, BYTE v) {
    const BYTE size = Pack(h, v);
    g_characterScale.store(size, std::memory_order_relaxed);
    return size;
}

BYTE SetHorizontalScale(BYTE h) {
    return Update(0x0F, Pack(h, 0));
}

BYTE SetVerticalScale(BYTE v) {
    return Update(0xF0, Pack(0, v));
}
