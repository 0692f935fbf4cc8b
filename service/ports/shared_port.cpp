#include "service/ports/shared_port.h"

#include <mutex>
#include <new>

#include "platform/opos/opos.h"
#include "platform/sync/mutex.h"
#include "service/ports/lan.h"
#include "service/ports/serial.h"
#include "service/ports/usb.h"

std::atomic<CPort*> g_pSharedPort{nullptr};

namespace {

CMutex g_holderLock;
// Open service objects holding a use.
DWORD g_users GUARDED_BY(g_holderLock) = 0;
CMutex g_factoryLock;
// Empty: the real port classes.
PortFactory g_portFactory GUARDED_BY(g_factoryLock);

CPort* ConstructPort(const DeviceConnection& c) {
    switch (c.kind) {
        case CONNECTION_SERIAL:
            return new CSerial(c.portName, c.baudRate, c.dataBits, c.parity, c.stopBits);
        case CONNECTION_USB:
            return new CUsb(c.usbProductId, c.usbSerialNumber);
        case CONNECTION_LAN:
            return new CLan(c.ipAddress, c.ipPort);
        default:
            return nullptr;
    }
}

}  // namespace

CPort* CreatePort(const DeviceConnection& connection) {
    CLock lock(g_factoryLock);
    try {
        return g_portFactory ? g_portFactory(connection) : ConstructPort(connection);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void SetPortFactory(PortFactory factory) {
    CLock lock(g_factoryLock);
    g_portFactory = std::move(factory);
}

LONG CSharedPortUse::Acquire(const std::function<LONG(DeviceConnection*)>& readConnection) {
    CLock lock(g_holderLock);
    if (m_held.load())
        return OPOS_SUCCESS;
    if (!g_pSharedPort.load()) {
        DeviceConnection connection;
        if (const LONG rc = readConnection(&connection); rc != OPOS_SUCCESS)
            return rc;
        g_pSharedPort = CreatePort(connection);
        qlpos::trace::LineOf("port", [&] {
            const CPort* port = g_pSharedPort.load();
            return port ? port->Describe() + ": made for the process's devices"
                        : "no port could be made for the connection kind " +
                              std::to_string(connection.kind);
        });
    }
    ++g_users;
    m_held = true;
    return OPOS_SUCCESS;
}

LONG CSharedPortUse::AcquireThroughPrinter(const WString& connPrinter) {
    return Acquire([&connPrinter](DeviceConnection* connection) {
        return ReadConnPrinterConnection(connPrinter, connection);
    });
}

void CSharedPortUse::Release() {
    CLock lock(g_holderLock);
    if (!m_held.exchange(false))
        return;
    --g_users;
    CPort* port = g_pSharedPort.load();
    if (g_users == 0 && port && port->OpenCount() == 0) {
        g_pSharedPort = nullptr;
        delete port;
    }
}
