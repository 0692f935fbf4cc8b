// One OPOS event on its way from a service object to its control object: what the producer
// (output engine, status monitoring, card reading) hands to the EventSink, and what the
// delivery thread turns into one call of the control object's event methods.
#pragma once

#include <utility>

#include "platform/base/secure_memory.h"
#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"

enum class EventKind : LONG {
    Data = 0,            // "SOData"(value): MSR card data, payload = track block
    Error = 2,           // "SOError"(value, extended, locus, &response)
    OutputComplete = 3,  // "SOOutputComplete"(value)
    StatusUpdate = 4,    // "SOStatusUpdate"(value)
};

// A record owns its payload; once queued it is never changed, so the delivery thread and the
// owner's hooks read it without the queue lock. The payload is card data: it lives on secure
// pages (no core dump) and is zeroed when the record is freed.
struct EventRecord {
    EventKind kind = EventKind::StatusUpdate;
    LONG value = 0;        // Status / ResultCode / OutputID / Data, by kind
    LONG extended = 0;     // error: ResultCodeExtended (0 unless value is OPOS_E_EXTENDED)
    LONG locus = 0;        // error: OPOS_EL_OUTPUT, OPOS_EL_INPUT or OPOS_EL_INPUT_DATA
    CSecureBytes payload;  // data or input error: the card's track block; else empty

    static EventRecord StatusUpdate(LONG data) { return {EventKind::StatusUpdate, data, 0, 0, {}}; }
    static EventRecord OutputComplete(LONG outputId) {
        return {EventKind::OutputComplete, outputId, 0, 0, {}};
    }
    static EventRecord Error(LONG resultCode, LONG resultCodeExtended, LONG errorLocus,
                             CSecureBytes payload = {}) {
        return {EventKind::Error, resultCode, resultCodeExtended, errorLocus, std::move(payload)};
    }
    static EventRecord Data(LONG status, CSecureBytes payload) {
        return {EventKind::Data, status, 0, 0, std::move(payload)};
    }
};

// Filters for EventSink::RemoveEvents.
// An error event of the output side: what the printer's clear answer and ClearOutput purge.
inline bool IsOutputError(const EventRecord& record) {
    return record.kind == EventKind::Error && record.locus == OPOS_EL_OUTPUT;
}
// Queued input: data events and input errors (locus OPOS_EL_INPUT or OPOS_EL_INPUT_DATA),
// what the MSR's clear answer and ClearInput purge.
inline bool IsInputEvent(const EventRecord& record) {
    return record.kind == EventKind::Data ||
           (record.kind == EventKind::Error &&
            (record.locus == OPOS_EL_INPUT || record.locus == OPOS_EL_INPUT_DATA));
}
