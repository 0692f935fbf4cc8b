// What the bridge tells a fleet monitor: per device, whether it is open and claimed, its state
// and paper and cover sensors (as its device thread last saw them), and counters of completed
// and failed jobs and error events (kept as the events arrive), written in the Prometheus
// text format.
//
// CMetrics may be called from any thread (the events come on delivery threads).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "platform/sync/mutex.h"

namespace qlpos::bridge {

// One open device as sampled on its device thread. Sensors are -1 where the class has none.
struct DeviceSample {
    std::string deviceClass;  // "POSPrinter", "CashDrawer", "MSR"
    std::string name;         // as the page opened it
    opos::Long claimed = 0;
    opos::Long state = 0;
    opos::Long coverOpen = -1;
    opos::Long paperEmpty = -1;
    opos::Long paperNearEnd = -1;
};

class CMetrics {
  public:
    void OutputComplete(const std::string& deviceClass, const std::string& name);
    // An ErrorEvent and the response it was given: a cleared one is a failed job.
    void Error(const std::string& deviceClass, const std::string& name, opos::Long resultCode,
               opos::Long resultCodeExtended, opos::Long response);
    void Connection(bool refused);

    // The exposition text for these open devices and every device counted so far.
    std::string Render(const std::vector<DeviceSample>& open) const;

  private:
    struct Counters {
        std::uint64_t completed = 0;
        std::uint64_t failed = 0;
        std::uint64_t errors = 0;
        opos::Long lastResultCode = 0;
        opos::Long lastResultCodeExtended = 0;
    };
    using Key = std::pair<std::string, std::string>;  // class, name

    mutable CMutex m_lock;
    std::map<Key, Counters> m_counters GUARDED_BY(m_lock);  // devices that had an event
    std::uint64_t m_connections GUARDED_BY(m_lock) = 0;     // accepted WebSocket connections
    std::uint64_t m_refused GUARDED_BY(m_lock) = 0;         // refused at the handshake
};

}  // namespace qlpos::bridge
