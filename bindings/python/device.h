// One device as Python sees it: a control object with its event handlers, whose calls run
// with the GIL released (a claim, a synchronous print or a check health can wait for
// seconds, and event handlers need the GIL meanwhile) and turn a failed result into
// qlpos.OposError. Calls come from the thread that opened the device, as the service objects
// require; a call from another thread (an event handler, a worker) raises RuntimeError.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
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

    // The control object for a call from this thread; RuntimeError from another thread
    // while the device is open.
    opos::CControlObject& Use();

    // A method's result through the control object, the GIL released; OposError when it
    // is not OPOS_SUCCESS.
    template <class Device, class Call>
    static void Run(Device& device, const char* method, Call&& call) {
        device.Use();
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
    opos::Long GetNumber(opos::Long index, const char* name);
    void SetNumber(opos::Long index, const char* name, opos::Long value);
    std::string GetString(opos::Long index, const char* name);
    void SetString(opos::Long index, const char* name, const std::string& text);

  protected:
    CDeviceBase();
    // Closes the device (the GIL released) if it is open.
    void CloseOnDestruction();

  private:
    std::shared_ptr<CHandlers> m_handlers;
    std::atomic<unsigned long> m_openingThread{0};  // 0 while closed
};

template <class TControl>
class CDevice final : public CDeviceBase {
  public:
    explicit CDevice(const char* className) {
        Handlers().SetOwnerName(className);
        m_control.SetEvents(Handlers().Events());
    }
    ~CDevice() override { CloseOnDestruction(); }

    opos::CControlObject& Control() override { return m_control; }
    TControl& Typed() { return m_control; }

  private:
    // On the opening thread, which pumps its messages (pump_messages, the asyncio watch of
    // the queue): the module keeps every call there.
    TControl m_control{opos::Threading::CallerThread};
};

}  // namespace qlpos::python
