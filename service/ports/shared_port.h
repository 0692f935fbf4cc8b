// The process's shared port: made by the first OpenService that finds none, from the
// connection settings of the printer entry that object names, and deleted by a CloseService
// that finds it closed and used by no other open service object.
//
// Every open service object holds one CSharedPortUse; the holder counts them under one
// process-wide lock, since service objects may live on different threads. A port that is
// closed stays while any object that opened onto it is still open: another object's
// CloseService never pulls it from under an object that may still claim it.
//
// Contract: Acquire and Release on the object's own thread; Port from any thread of the
// object while the use is held.
#pragma once

#include <atomic>
#include <functional>

#include "service/foundation/device_entry.h"
#include "service/ports/port.h"

// Constructs the port class of the connection's kind: CSerial, CUsb or CLan with its settings.
// Null for any other kind or when the object cannot be made. Nothing is opened.
CPort* CreatePort(const DeviceConnection& connection);

// Replaces CreatePort's construction (tests: ports over socket pairs, ports that never
// open); an empty function restores the real port classes.
using PortFactory = std::function<CPort*(const DeviceConnection&)>;
void SetPortFactory(PortFactory factory);

class CSharedPortUse {
  public:
    CSharedPortUse() = default;
    CSharedPortUse(const CSharedPortUse&) = delete;
    CSharedPortUse& operator=(const CSharedPortUse&) = delete;
    ~CSharedPortUse() { Release(); }

    // Joins the shared port. When the process has none, readConnection reads the settings it
    // is to be made from (under the holder's lock, so two objects never make two ports) and
    // CreatePort makes it; a failure code of readConnection is returned and nothing is held.
    // A port that cannot be constructed leaves g_pSharedPort empty and the use held: the
    // object is open, and its claims time out. Holding a use already changes nothing.
    LONG Acquire(const std::function<LONG(DeviceConnection*)>& readConnection);
    // Acquire for a device on a printer's connection (a drawer, an MSR): the port is made
    // from the printer entry that connPrinter names.
    LONG AcquireThroughPrinter(const WString& connPrinter);
    // Gives the use back. The last use deletes the port when it is not open. Nothing happens
    // when no use is held.
    void Release();

    bool Held() const { return m_held.load(); }
    // The shared port while the use is held, else null; null also when none could be made.
    CPort* Port() const { return m_held.load() ? g_pSharedPort.load() : nullptr; }

  private:
    // Written under the holder's lock by Acquire and Release (the object's own thread, or its
    // destructor); read without it by the object's threads (Held, Port).
    std::atomic<bool> m_held{false};
};
