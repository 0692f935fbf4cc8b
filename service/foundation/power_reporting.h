// CPowerReporting: the PowerState of one service object and the power StatusUpdateEvents that
// follow it. The printer, its cash drawer and its card reader are powered and reached through
// the printer on the shared connection, so each object's power is what it knows of that
// printer: whether the link to it is up, and (the printer object) whether it still answers its
// status requests.
//
// Which state a loss reads as follows CapPowerReporting. OPOS_PR_STANDARD cannot tell off from
// offline: every loss is OPOS_PS_OFF_OFFLINE. OPOS_PR_ADVANCED tells the two apart as far as
// the link does: a lost link (a printer switched off, unplugged or gone from the network) is
// OPOS_PS_OFF, a printer on a link that holds but answers no status request is
// OPOS_PS_OFFLINE. Any other nonzero capability reports as the standard one.
//
// PowerState is OPOS_PS_UNKNOWN unless the device is enabled with PowerNotify OPOS_PN_ENABLED
// (which needs a nonzero CapPowerReporting); then it follows the printer. While it does, every
// state that differs from the last one the application was told of raises one
// StatusUpdateEvent with the matching OPOS_SUE_POWER_ value (the same number as the state):
// the first at enabling, then each change. A device disabled and enabled again over the same
// state raises nothing (the card reader disables itself after every card); one enabled again
// after the printer changed meanwhile reports the new state.
//
// Threads. Reset, SetPowerNotify and Enabled belong to the application thread; the link and
// the answers may be reported from any thread (the port's reader, a writer, the output and
// window threads), and PowerState read from any. One lock orders the changes and is held
// while the event is raised, so events come in the order of the states they report; raise
// must only queue the event (neither block nor call back into this object).
#pragma once

#include <atomic>
#include <functional>

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"
#include "platform/sync/mutex.h"

class CPowerReporting {
  public:
    using Raise = std::function<void(LONG data)>;

    // deviceEnabled: the object's DeviceEnabled, which may turn FALSE on any of its threads.
    CPowerReporting(const std::atomic<bool>& deviceEnabled, Raise raise)
        : m_deviceEnabled(deviceEnabled), m_raise(std::move(raise)) {}
    CPowerReporting(const CPowerReporting&) = delete;
    CPowerReporting& operator=(const CPowerReporting&) = delete;

    // OpenService: PowerNotify disabled, nothing reported yet; the capability stays.
    void Reset();
    // CapPowerReporting, from the printer's model file.
    void SetCapability(LONG capability);

    LONG Capability() const;
    LONG PowerNotify() const;
    LONG PowerState() const;

    // The PowerNotify setter: OPOS_E_ILLEGAL while enabled, for OPOS_PN_ENABLED without the
    // capability and for any other value; else OPOS_SUCCESS and stored.
    LONG SetPowerNotify(LONG number);

    // DeviceEnabled has turned TRUE; linkUp is the link as the port knows it now. The printer
    // counts as answering until a status request of this enabling goes unanswered.
    void Enabled(bool linkUp);

    // The link went down or came up. A link that comes up is a new connection: whatever the
    // printer failed to answer on the old one is forgotten.
    void LinkChanged(bool up);
    // The printer answered a status request (TRUE), or one went unanswered or could not be
    // sent (FALSE). TRUE while PowerNotify is enabled (the power events are this object's).
    bool PrinterAnswered(bool answered);

  private:
    // The state the facts give, OPOS_PS_UNKNOWN while not reporting.
    LONG StateLocked() const REQUIRES(m_lock);
    // Raises the state when it is known and not the one last raised.
    void Follow() REQUIRES(m_lock);

    const std::atomic<bool>& m_deviceEnabled;
    const Raise m_raise;
    mutable CMutex m_lock;
    LONG m_capability GUARDED_BY(m_lock) = OPOS_PR_NONE;
    LONG m_powerNotify GUARDED_BY(m_lock) = OPOS_PN_DISABLED;
    // The state the application was last told of.
    LONG m_lastRaised GUARDED_BY(m_lock) = OPOS_PS_UNKNOWN;
    // Until the port says otherwise: a claim connected.
    bool m_linkUp GUARDED_BY(m_lock) = true;
    // No status request went unanswered since enabling.
    bool m_answering GUARDED_BY(m_lock) = true;
};
