#include "service/foundation/claim_retry.h"

#include <atomic>

#include "platform/opos/opos.h"
#include "platform/sync/sync.h"

namespace {

constexpr DWORD kForeverLimit = 3600;
constexpr DWORD kLongInterval = 1000;

void SleepBetweenAttempts(DWORD milliseconds) {
    Sleep(milliseconds);
}

std::atomic<ClaimWaitFunction> g_claimWait{&SleepBetweenAttempts};

}  // namespace

bool PlanClaimRetries(LONG timeout, ClaimRetryPlan* plan) {
    DWORD limit = 0;
    DWORD interval = 0;
    if (timeout == OPOS_FOREVER) {
        limit = kForeverLimit;
        interval = kLongInterval;
    } else if (timeout < 0) {
        return false;
    } else if (timeout > static_cast<LONG>(kLongInterval)) {
        limit = static_cast<DWORD>(timeout) / kLongInterval;
        interval = kLongInterval;
    } else {
        interval = static_cast<DWORD>(timeout);
    }
    plan->interval = interval;
    plan->retries = interval == 0 ? 0 : limit + 1;
    plan->connectLimit = timeout > 0 ? static_cast<DWORD>(timeout) : INFINITE;
    return true;
}

bool RunClaimAttempts(const ClaimRetryPlan& plan, const std::function<bool()>& attempt) {
    if (attempt())
        return true;
    for (DWORD retry = 0; retry < plan.retries; ++retry) {
        // The wait comes before each retry, so none follows the last attempt. The function is
        // loaded anew each time, so a replacement takes effect at the next wait.
        g_claimWait.load()(plan.interval);
        if (attempt())
            return true;
    }
    return false;
}

ClaimWaitFunction SetClaimWaitFunction(ClaimWaitFunction wait) {
    return g_claimWait.exchange(wait ? wait : &SleepBetweenAttempts);
}
