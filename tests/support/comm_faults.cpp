// The hooks behind CCommFaults: one per entry of the system-call list, made from the list.
#include "tests/support/comm_faults.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/comm/system_calls.h"
#include "platform/sync/mutex.h"

namespace qlpos::test {

namespace {

using comm::SystemCallPtr;

// The list's order gives each entry its index, and that index is shared by kNames, kHooks and the
// plan's calls and hooked arrays.
#define QLPOS_ENTRY_NAME(entry, Type) #entry,
constexpr const char* kNames[] = {QLPOS_COMM_SYSTEM_CALLS(QLPOS_ENTRY_NAME)};
#undef QLPOS_ENTRY_NAME
constexpr std::size_t kEntryCount = std::size(kNames);

// Runs at compile time where the hooks take it as a template argument; kEntryCount is the answer
// for an unknown name.
constexpr std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (name == kNames[i])
            return i;
    }
    return kEntryCount;
}

enum class Action { None, Fail, Short, Stall };

struct Fault {
    std::size_t entry;
    Action action;
    int error = 0;
    std::size_t bytes = 0;
    unsigned first = 1;  // the first call it applies to, counted from the hook
    unsigned count = 0;  // calls it applies to; 0: all from first on
};

struct Decision {
    Action action = Action::None;
    int error = 0;
    std::size_t bytes = 0;
};

// What the hooks consult; never destroyed (see the header).
struct Plan {
    CMutex lock;
    std::vector<Fault> faults GUARDED_BY(lock);
    std::array<unsigned, kEntryCount> calls GUARDED_BY(lock){};
    std::array<bool, kEntryCount> hooked GUARDED_BY(lock){};
    bool stallWrites GUARDED_BY(lock) = false;
    bool stallReads GUARDED_BY(lock) = false;

    // The count goes up before the faults are looked at, so the first hooked call is number 1. A
    // fault with first 3 and count 2 covers calls 3 and 4: call 5 is no longer below 3 + 2.
    Decision Decide(std::size_t entry) {
        CLock guard(lock);
        const unsigned call = ++calls[entry];
        for (const Fault& fault : faults) {
            if (fault.entry != entry || call < fault.first ||
                (fault.count != 0 && call >= fault.first + fault.count))
                continue;
            return {fault.action, fault.error, fault.bytes};  // the first added wins
        }
        return {};
    }
};

Plan& ThePlan() {
    static Plan* plan = new Plan;
    return *plan;
}

template <std::size_t Index, class Fn>
struct Hook;

// Splitting the pointer type into R and A gives Call the entry's exact signature. Index is a
// template argument because a plain function pointer carries no state that could tell which entry
// was called.
template <std::size_t Index, class R, class... A>
struct Hook<Index, R (*)(A...)> {
    static R Call(A... args) {
        // Asks for the default by name, since the entry itself now holds this hook.
        const auto original = comm::DefaultSystemCall<R (*)(A...)>(kNames[Index]);
        const Decision decision = ThePlan().Decide(Index);
        switch (decision.action) {
            case Action::None:
                break;
            case Action::Fail:
                // Set after Decide has released its lock, so nothing done there can overwrite the
                // value the caller reads.
                errno = decision.error;
                return static_cast<R>(-1);
            case Action::Stall:
                errno = EAGAIN;
                return static_cast<R>(-1);
            case Action::Short:
                // Shortening needs a third argument of type size_t, the length in read, write,
                // send and recv. For other signatures this block is not compiled and the call goes
                // through unchanged.
                if constexpr (sizeof...(A) >= 3) {
                    auto tuple = std::make_tuple(args...);
                    if constexpr (std::is_same_v<std::tuple_element_t<2, decltype(tuple)>,
                                                 std::size_t>) {
                        auto& size = std::get<2>(tuple);
                        // The call is still made, with a smaller length: a write of 100 bytes
                        // under a limit of 10 becomes a real write of at most 10, and the caller
                        // gets its true result.
                        size = std::min(size, decision.bytes);
                        return std::apply(original, tuple);
                    }
                }
                break;
        }
        return original(args...);
    }
};

// ppoll keeps its own hook: a stalled direction is taken out of what the device's descriptor
// (always the first) is watched for, so the wait still ends on its wake-up.
int StallingPpoll(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask) {
    bool writes = false;
    bool reads = false;
    {
        // The lock must be free again before the call below, because Decide takes it too and ppoll
        // may wait for long.
        Plan& plan = ThePlan();
        CLock guard(plan.lock);
        writes = plan.stallWrites;
        reads = plan.stallReads;
    }
    if (count > 0) {
        if (writes)
            fds[0].events = static_cast<short>(fds[0].events & ~POLLOUT);
        if (reads)
            fds[0].events = static_cast<short>(fds[0].events & ~POLLIN);
    }
    return Hook<IndexOf("ppoll"), comm::PpollCall>::Call(fds, count, limit, mask);
}

#define QLPOS_ENTRY_HOOK(entry, Type) \
    reinterpret_cast<SystemCallPtr>(&Hook<IndexOf(#entry), comm::Type>::Call),
const SystemCallPtr kHooks[] = {QLPOS_COMM_SYSTEM_CALLS(QLPOS_ENTRY_HOOK)};
#undef QLPOS_ENTRY_HOOK

// Puts the entry's hook in (once) and adds the fault; count from the hook.
void AddFault(const char* name, const Fault& fault) {
    // The fault goes into the plan before its hook goes in, so the first hooked call already finds
    // it. A later fault on the same entry leaves the count running.
    Plan& plan = ThePlan();
    {
        CLock guard(plan.lock);
        plan.faults.push_back(fault);
        if (plan.hooked[fault.entry])
            return;
        plan.hooked[fault.entry] = true;
        // A hook loaded before the last Clear may have counted a call after it, so the count
        // starts again here.
        plan.calls[fault.entry] = 0;
    }
    const SystemCallPtr hook = std::string_view(name) == "ppoll"
                                   ? reinterpret_cast<SystemCallPtr>(&StallingPpoll)
                                   : kHooks[fault.entry];
    comm::SetSystemCall(name, hook);
}

std::size_t EntryOf(const char* name) {
    const std::size_t entry = IndexOf(name);
    if (entry == kEntryCount)
        std::abort();  // a test names an entry the list lacks
    return entry;
}

}  // namespace

// The plan outlives each object, so a new one starts by emptying it.
CCommFaults::CCommFaults() {
    Clear();
}

CCommFaults::~CCommFaults() {
    Clear();
}

void CCommFaults::Fail(const char* name, int error, unsigned nth, unsigned count) {
    AddFault(name, {EntryOf(name), Action::Fail, error, 0, nth, count});
}

void CCommFaults::Short(const char* name, std::size_t bytes, unsigned nth, unsigned count) {
    AddFault(name, {EntryOf(name), Action::Short, 0, bytes, nth, count});
}

void CCommFaults::StallWrites() {
    {
        CLock guard(ThePlan().lock);
        ThePlan().stallWrites = true;
    }
    AddFault("write", {EntryOf("write"), Action::Stall});
    // Action None changes no result; it is there to get StallingPpoll hooked, which reads the
    // flag. As the first fault added wins, it also hides a ppoll fault added after it.
    AddFault("ppoll", {EntryOf("ppoll"), Action::None});
}

void CCommFaults::StallReads() {
    {
        CLock guard(ThePlan().lock);
        ThePlan().stallReads = true;
    }
    AddFault("read", {EntryOf("read"), Action::Stall});
    AddFault("ppoll", {EntryOf("ppoll"), Action::None});
}

void CCommFaults::Vanish() {
    Fail("read", ENODEV);
    Fail("write", ENODEV);
    Fail("send", EPIPE);
    Fail("recv", ECONNRESET);
}

void CCommFaults::Clear() {
    // Taking the hooks out goes together with resetting hooked below: AddFault puts a hook in
    // again only where that flag is false.
    comm::SetSystemCall(nullptr, nullptr);
    Plan& plan = ThePlan();
    CLock guard(plan.lock);
    plan.faults.clear();
    plan.calls.fill(0);
    plan.hooked.fill(false);
    plan.stallWrites = false;
    plan.stallReads = false;
}

unsigned CCommFaults::Calls(const char* name) const {
    Plan& plan = ThePlan();
    const std::size_t entry = EntryOf(name);
    CLock guard(plan.lock);
    return plan.hooked[entry] ? plan.calls[entry] : 0;
}

}  // namespace qlpos::test
