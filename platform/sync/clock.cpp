// Sleep and the tick count, both on the steady clock so that setting the wall clock moves
// neither a time-out nor a measured interval.
#include <chrono>
#include <thread>

#include "platform/sync/sync.h"

void Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    if (ms == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ULONGLONG GetTickCount64() {
    // On Linux the steady clock counts from boot, as the Windows tick count does.
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

DWORD GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}
