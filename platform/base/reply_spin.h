// A short look at a condition before a thread blocks on it, for waits on a reply: a printer's
// over its link, another thread's to a message sent to it. A reply on a fast link, or from a
// thread that has little to do, lands within tens of microseconds, and a waiter that
// blocked at once pays a wake-up when it lands (as long again on a busy machine); a waiter that
// is still running sees it at once. SpinForReply looks for at most a bounded time, yields the
// processor between short runs of looks so that the threads that bring the reply keep running
// on a machine with few cores, and does not spin at all on a machine with one. The caller then
// blocks as before: the spin only saves a wake-up, it never decides an outcome.
#pragma once

#include <chrono>
#include <thread>

namespace reply_spin {

// How long a waiter looks before it blocks: a loopback or USB reply comes well within it, and
// a print that takes longer costs one wake-up beside it.
inline constexpr std::chrono::microseconds kReplySpinLimit{200};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

inline bool SpinningHelps() {
    static const bool helps = std::thread::hardware_concurrency() > 1;
    return helps;
}

}  // namespace reply_spin

// TRUE as soon as ready() is TRUE, FALSE once limit has passed without it (or at once where
// spinning cannot help). ready must be cheap and safe to call from this thread at any time
// (an atomic load).
template <class Ready>
bool SpinForReply(Ready&& ready, std::chrono::microseconds limit = reply_spin::kReplySpinLimit) {
    if (ready())
        return true;
    if (!reply_spin::SpinningHelps() || limit.count() <= 0)
        return false;
    constexpr int kLooksPerRun = 64;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < kLooksPerRun; ++i) {
            if (ready())
                return true;
            reply_spin::CpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return ready();
        std::this_thread::yield();
    }
}
