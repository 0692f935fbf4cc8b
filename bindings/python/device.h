// One device as Python sees it: a hosted control object with its event handlers, whose calls
// run with the GIL released (a claim, a synchronous print or a check health can wait for
// seconds, and event handlers need the GIL meanwhile; a hosted call waits for the host thread,
// which may be waiting for a handler) and turn a failed result into qlpos.OposError. Calls
// come from any thread: the program's, a worker's or an event handler's.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <utility>

#include "bindings/python/handlers.h"
#include "controls/control_object.h"
#include "controls/text.h"

namespace qlpos::python {

// Raises qlpos.OposError for a failed call: result, the ResultCodeExtended the call left,
// their standard names and ResultText.
[[noreturn]] void ThrowOposError(opos::CControlObject& control, const char* method,
                                 opos::Long result);
// The same for a failed Open, which also carries the OpenResult.
[[noreturn]] void ThrowOpenError(opos::CControlObject& control, opos::Long result);
// Keeps the OposError class the Python part defines.
void SetOposErrorClass(pybind11::handle type);

class CDeviceBase {
  public:
    CDeviceBase(const CDeviceBase&) = delete;
    CDeviceBase& operator=(const CDeviceBase&) = delete;
    virtual ~CDeviceBase() = default;

    virtual opos::CControlObject& Control() = 0;
    CHandlers& Handlers() { return *m_handlers; }

    // A method's result through the control object, the GIL released; OposError when it
    // is not OPOS_SUCCESS.
    template <class Device, class Call>
    static void Run(Device& device, const char* method, Call&& call) {
        auto& control = device.Typed();
        opos::Long result;
        {
            pybind11::gil_scoped_release released;
            result = call(control);
        }
        if (result != OPOS_SUCCESS)
            ThrowOposError(control, method, result);
    }

    void Open(const std::string& name);
    void Close();
    bool IsOpen();
    opos::Long GetNumber(opos::Long index, const char* name);
    void SetNumber(opos::Long index, const char* name, opos::Long value);
    std::string GetString(opos::Long index, const char* name);
    void SetString(opos::Long index, const char* name, const std::string& text);

  protected:
    CDeviceBase();

  private:
    std::shared_ptr<CHandlers> m_handlers;
};

template <class TControl>
class CDevice final : public CDeviceBase {
  public:
    // Made and let go with the GIL held, as Python makes and frees objects.
    explicit CDevice(const char* className) {
        Handlers().SetOwnerName(className);
        opos::Events events = Handlers().Events();
        pybind11::gil_scoped_release released;
        m_control = std::make_unique<TControl>();
        m_control->SetEvents(std::move(events));
    }
    // Closes the device if it is still open (Close waits for handlers still running, which
    // need the GIL).
    ~CDevice() override {
        pybind11::gil_scoped_release released;
        m_control.reset();
    }

    opos::CControlObject& Control() override { return *m_control; }
    TControl& Typed() { return *m_control; }

  private:
    std::unique_ptr<TControl> m_control;  // hosted; set for the device's whole life
};

}  // namespace qlpos::python
