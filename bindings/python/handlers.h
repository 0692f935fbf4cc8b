// The Python side of a device's events: the callables set per event (on_output_complete, ...)
// and the watcher the Python part of the module installs for its waits, both called from the
// control object's event callbacks on the service object's delivery thread with the GIL
// taken. A handler that raises is reported through sys.unraisablehook and the event goes on
// as if it had no handler (an ErrorEvent keeps the service object's preset answer).
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <atomic>
#include <memory>

#include "controls/events.h"

namespace qlpos::python {

enum class EEvent { Data, DirectIO, Error, OutputComplete, StatusUpdate, Count };

class CHandlers : public std::enable_shared_from_this<CHandlers> {
  public:
    CHandlers() = default;
    CHandlers(const CHandlers&) = delete;
    CHandlers& operator=(const CHandlers&) = delete;
    // The callables die with the GIL taken, whichever thread lets the last callback go.
    ~CHandlers();

    // The control object's callbacks, raising the handlers of this object.
    opos::Events Events();

    // Set with the GIL held; None removes the handler.
    pybind11::object Get(EEvent event) const;
    void Set(EEvent event, pybind11::object handler);
    // Called as watcher(event name, *arguments) after each event's handler.
    void SetWatcher(pybind11::object watcher);
    // The device the reports of failed handlers name.
    void SetOwnerName(const char* name) { m_owner = name; }

  private:
    bool Wanted(EEvent event) const {
        return m_wanted[static_cast<int>(event)].load() || m_watched.load();
    }
    // The handler's result, or None when it has none or it raised.
    pybind11::object Raise(EEvent event, const char* name, pybind11::tuple args);
    // Tells the watcher of an event after its handler (an ErrorEvent with the response the
    // service object gets).
    void Watch(const char* name, pybind11::tuple args);

    // The callables are read and replaced with the GIL held only, which guards them.
    std::array<pybind11::object, static_cast<int>(EEvent::Count)> m_handlers;
    pybind11::object m_watcher;
    // Whether an event is worth taking the GIL for, read on the delivery thread without it.
    std::array<std::atomic<bool>, static_cast<int>(EEvent::Count)> m_wanted{};
    std::atomic<bool> m_watched{false};
    const char* m_owner = "device";  // fixed before the first event
};

}  // namespace qlpos::python
