/*
 * Works out one power state from the link, the answers to status requests, the capability,
 * PowerNotify and DeviceEnabled, and raises it when it changes. Enabled, LinkChanged and
 * PrinterAnswered store their fact and call Follow under the same lock, so what is raised matches
 * the facts just stored. Reset and SetPowerNotify raise nothing themselves.
 */
#include "service/foundation/power_reporting.h"

// The power states and their StatusUpdateEvent values share their numbers.
static_assert(OPOS_SUE_POWER_ONLINE == OPOS_PS_ONLINE && OPOS_SUE_POWER_OFF == OPOS_PS_OFF &&
              OPOS_SUE_POWER_OFFLINE == OPOS_PS_OFFLINE &&
              OPOS_SUE_POWER_OFF_OFFLINE == OPOS_PS_OFF_OFFLINE);

void CPowerReporting::Reset() {
    CLock lock(m_lock);
    m_powerNotify = OPOS_PN_DISABLED;
    m_lastRaised = OPOS_PS_UNKNOWN;
    m_answering = true;
}

void CPowerReporting::SetCapability(LONG capability) {
    CLock lock(m_lock);
    m_capability = capability;
}

LONG CPowerReporting::Capability() const {
    CLock lock(m_lock);
    return m_capability;
}

LONG CPowerReporting::PowerNotify() const {
    CLock lock(m_lock);
    return m_powerNotify;
}

LONG CPowerReporting::PowerState() const {
    CLock lock(m_lock);
    return StateLocked();
}

LONG CPowerReporting::SetPowerNotify(LONG number) {
    CLock lock(m_lock);
    if (m_deviceEnabled.load())
        return OPOS_E_ILLEGAL;
    if (number == OPOS_PN_ENABLED && m_capability != OPOS_PR_NONE) {
        m_powerNotify = OPOS_PN_ENABLED;
    } else if (number == OPOS_PN_DISABLED) {
        m_powerNotify = OPOS_PN_DISABLED;
    } else {
        return OPOS_E_ILLEGAL;
    }
    // Notification starts afresh: the next enabling reports the state it finds.
    m_lastRaised = OPOS_PS_UNKNOWN;
    return OPOS_SUCCESS;
}

void CPowerReporting::Enabled(bool linkUp) {
    CLock lock(m_lock);
    m_linkUp = linkUp;
    m_answering = true;
    Follow();
}

void CPowerReporting::LinkChanged(bool up) {
    CLock lock(m_lock);
    m_linkUp = up;
    // A link going down leaves the flag alone: StateLocked reads a lost link as a loss whatever
    // the flag holds.
    if (up)
        m_answering = true;
    Follow();
}

bool CPowerReporting::PrinterAnswered(bool answered) {
    CLock lock(m_lock);
    m_answering = answered;
    Follow();
    return m_powerNotify == OPOS_PN_ENABLED;
}

LONG CPowerReporting::StateLocked() const {
    if (!m_deviceEnabled.load() || m_powerNotify != OPOS_PN_ENABLED || m_capability == OPOS_PR_NONE)
        return OPOS_PS_UNKNOWN;
    if (m_linkUp && m_answering)
        return OPOS_PS_ONLINE;
    // With the link up and a request unanswered, OPOS_PR_ADVANCED passes this test and gives
    // OPOS_PS_OFFLINE.
    if (m_capability != OPOS_PR_ADVANCED)
        return OPOS_PS_OFF_OFFLINE;
    return m_linkUp ? OPOS_PS_OFFLINE : OPOS_PS_OFF;
}

void CPowerReporting::Follow() {
    const LONG state = StateLocked();
    // An unknown state must not overwrite m_lastRaised: after ONLINE was raised, disabling and
    // enabling again over ONLINE stays silent, while finding OFF raises it.
    if (state == OPOS_PS_UNKNOWN || state == m_lastRaised)
        return;
    m_lastRaised = state;
    if (m_raise)
        m_raise(state);
}
