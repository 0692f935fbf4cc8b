// Faults put into the comm layer's system calls for one test (platform/comm/system_calls.h):
// a call that fails, moves fewer bytes, stalls, or finds the device gone, from a chosen call
// on. An entry is hooked when its first fault is added; the hooks count the entry's calls from
// then on, so "the 3rd write" is the third write after the fault was set. Every entry goes back
// to its default when the object goes, or at Clear.
//
// One object at a time per process. The hooks may run on any thread; what they consult lives
// for the whole process, so a call that loaded a hook just before the reset still finds it.
#pragma once

#include <cstddef>

namespace qlpos::test {

class CCommFaults {
  public:
    CCommFaults();
    ~CCommFaults();
    CCommFaults(const CCommFaults&) = delete;
    CCommFaults& operator=(const CCommFaults&) = delete;

    // Where two faults cover one call, the one added first applies.
    // The nth call of the entry (1: the next) and the count - 1 after it fail with error
    // (count 0: every call from the nth on).
    void Fail(const char* name, int error, unsigned nth = 1, unsigned count = 0);
    // The nth call of read, write, send or recv and the count - 1 after it move at most bytes.
    void Short(const char* name, std::size_t bytes, unsigned nth = 1, unsigned count = 1);
    // The device takes nothing more: writes find it full and waits never see it writable
    // (until a close or cancel ends them, or their own time-out).
    void StallWrites();
    // The device sends nothing more: reads find nothing and waits never see input.
    void StallReads();
    // The device has gone: reads and writes fail with ENODEV, sends with EPIPE and receives
    // with ECONNRESET, every time.
    void Vanish();
    // Every entry back to its default, every fault and count dropped.
    void Clear();

    // Calls of the entry since it was hooked (0 when it is not).
    unsigned Calls(const char* name) const;
};

}  // namespace qlpos::test
