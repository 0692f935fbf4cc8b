// The retry plan of ClaimDevice, shared by the printer, cash drawer and MSR: how often and
// how far apart a claim tries to open the shared port before it gives up with
// OPOS_E_TIMEOUT. The claim waits on the calling thread between attempts.
#pragma once

#include <functional>

#include "platform/base/wintypes.h"

struct ClaimRetryPlan {
    DWORD retries = 0;   // retries after the first attempt: the limit + 1, or none
    DWORD interval = 0;  // milliseconds between two attempts
    // Milliseconds one attempt may wait for the printer to take the connection (the port
    // bounds it further by its own limit).
    DWORD connectLimit = INFINITE;
};

// The plan for a ClaimDevice Timeout: OPOS_FOREVER retries 3601 times a second apart, a
// Timeout above 1000 ms Timeout / 1000 + 1 times a second apart, 1 to 1000 ms once after
// Timeout ms, 0 never. An attempt waits for the connection at most Timeout ms; a single
// attempt (0) and OPOS_FOREVER leave the limit to the port. FALSE for any other negative
// Timeout (OPOS_E_ILLEGAL).
bool PlanClaimRetries(LONG timeout, ClaimRetryPlan* plan);

// Runs attempt, then retries it by the plan until it succeeds. TRUE when one attempt did.
bool RunClaimAttempts(const ClaimRetryPlan& plan, const std::function<bool()>& attempt);

// How the claim waits between attempts: Sleep unless replaced. Tests replace it so that a
// plan of seconds runs at once; null restores Sleep. Returns the previous function.
using ClaimWaitFunction = void (*)(DWORD milliseconds);
ClaimWaitFunction SetClaimWaitFunction(ClaimWaitFunction wait);
