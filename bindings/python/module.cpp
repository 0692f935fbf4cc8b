// The compiled part of the Python module qlpos: the POSPrinter, CashDrawer and MSR classes
// with every standard property of their class (from the property table) and every standard
// method (from the method table), the event handler attributes, the standard constants and
// the wait. The package's
// __init__.py adds OposError, the context manager's closing on exit and the asyncio waits.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "bindings/python/device.h"
#include "bindings/python/methods.h"
#include "bindings/python/wait.h"
#include "controls/cash_drawer.h"
#include "controls/msr.h"
#include "controls/pos_printer.h"
#include "controls/result_text.h"
#include "controls/typed_properties.h"

namespace py = pybind11;
using opos::Long;

namespace qlpos::python {
namespace {

using Printer = CDevice<opos::POSPrinter>;
using Drawer = CDevice<opos::CashDrawer>;
using Reader = CDevice<opos::MSR>;

// The primary template answers MSR, which is why Reader has no specialization. Another CDevice
// type would also count as MSR until it gets its own.
template <class Device>
constexpr opos::DeviceClass kDeviceClass = opos::DeviceClass::MSR;
template <>
constexpr opos::DeviceClass kDeviceClass<Printer> = opos::DeviceClass::POSPrinter;
template <>
constexpr opos::DeviceClass kDeviceClass<Drawer> = opos::DeviceClass::CashDrawer;

// Indexed by EEvent, so the order must follow the enum: Data is 0 and gives "on_data",
// StatusUpdate is 4 and gives "on_status_update". A new event needs its name at the same place in
// both.
constexpr const char* kEventAttribute[] = {"on_data", "on_direct_io", "on_error",
                                           "on_output_complete", "on_status_update"};

// Binds one event as a readable and writable attribute of the Python class. Reading gives the
// handler or None; assigning goes to the device's CHandlers. Each class calls this only for the
// events it offers, so the others do not exist as attributes at all.
template <class Device>
void DefineEvent(py::class_<Device>& cls, EEvent event, const char* doc) {
    cls.def_property(
        kEventAttribute[static_cast<int>(event)],
        [event](Device& device) { return device.Handlers().Get(event); },
        [event](Device& device, py::object handler) {
            // Refused at the assignment, where the program can see its mistake. Otherwise the
            // error would show up only when an event fires, and then merely as an unraisable
            // report.
            if (!handler.is_none() && !PyCallable_Check(handler.ptr()))
                throw py::type_error("an event handler is a callable or None");
            device.Handlers().Set(event, std::move(handler));
        },
        doc);
}

// What every class has: opening and closing, the common methods and properties.
template <class Device>
py::class_<Device> DefineDevice(py::module_& module, const char* name) {
    py::class_<Device> cls(module, name);
    // The device is held by a unique_ptr until it is returned, so when Open throws, the device is
    // destroyed and the Python constructor raises instead of giving back a half-made object. The
    // lambda keeps the name pointer, which is a string literal in each caller.
    cls.def(py::init([name](std::optional<std::string> deviceName) {
                auto device = std::make_unique<Device>(name);
                if (deviceName)
                    device->Open(*deviceName);
                return device;
            }),
            py::arg("device_name") = py::none(),
            "A closed device, or the named device (device name or logical device name) "
            "opened.");
    cls.def("Open", &Device::Open, py::arg("device_name"));
    cls.def("Close", &Device::Close);
    cls.def_property_readonly("is_open", [](Device& device) { return device.IsOpen(); });
    // Meant for the package's own Python part, hence the underscore. The watcher hears every event
    // of the device, whether or not the event has a handler; None takes it away.
    cls.def("_set_watcher",
            [](Device& device, py::object watcher) { device.Handlers().SetWatcher(watcher); });

    // The control object's own properties, answered open or closed.
    cls.def_property_readonly("ControlObjectDescription", [](Device& device) {
        return device.Control().ControlObjectDescriptionUtf8();
    });
    cls.def_property_readonly("ControlObjectVersion", [](Device& device) {
        return device.Control().ControlObjectVersion();
    });
    cls.def_property_readonly("OpenResult",
                              [](Device& device) { return device.Control().OpenResult(); });

// The target macro chooses which table entries the following include expands into definitions on
// cls. The Common ones are expanded here, in the template, and so once for each device class; the
// class's own follow in its Define function.
#define QLPOS_PY_TARGET Common
#include "bindings/python/properties.inc"
#define QLPOS_PY_TARGET Common
#include "bindings/python/methods.inc"
    return cls;
}

// Starts from the shared definitions and adds the printer's own properties, events and methods. It
// offers no on_data.
void DefinePrinter(py::module_& module) {
    using Device = Printer;
    py::class_<Device> cls = DefineDevice<Device>(module, "POSPrinter");
#define QLPOS_PY_TARGET Printer
#include "bindings/python/properties.inc"
    DefineEvent(cls, EEvent::DirectIO,
                "Called as handler(event_number, data, string); may "
                "return (data, string) to answer.");
    DefineEvent(cls, EEvent::Error,
                "Called as handler(result_code, result_code_extended, "
                "error_locus, error_response); returns the response "
                "(OPOS_ER_RETRY, OPOS_ER_CLEAR) or None for the preset one.");
    DefineEvent(cls, EEvent::OutputComplete, "Called as handler(output_id).");
    DefineEvent(cls, EEvent::StatusUpdate, "Called as handler(status).");
#define QLPOS_PY_TARGET Printer
#include "bindings/python/methods.inc"
}

// A drawer has only two events to offer, on_direct_io and on_status_update.
void DefineDrawer(py::module_& module) {
    using Device = Drawer;
    py::class_<Device> cls = DefineDevice<Device>(module, "CashDrawer");
#define QLPOS_PY_TARGET Drawer
#include "bindings/python/properties.inc"
    DefineEvent(cls, EEvent::DirectIO,
                "Called as handler(event_number, data, string); may "
                "return (data, string) to answer.");
    DefineEvent(cls, EEvent::StatusUpdate, "Called as handler(status).");
#define QLPOS_PY_TARGET Drawer
#include "bindings/python/methods.inc"
}

// The reader is the one class with on_data, and it has no on_output_complete.
void DefineReader(py::module_& module) {
    using Device = Reader;
    py::class_<Device> cls = DefineDevice<Device>(module, "MSR");
#define QLPOS_PY_TARGET Msr
#include "bindings/python/properties.inc"
    DefineEvent(cls, EEvent::Data, "Called as handler(status) when card data is ready.");
    DefineEvent(cls, EEvent::DirectIO,
                "Called as handler(event_number, data, string); may "
                "return (data, string) to answer.");
    // The same event as the printer's, but the text names other responses: a reader's handler may
    // answer OPOS_ER_CONTINUEINPUT where a printer's may answer OPOS_ER_RETRY.
    DefineEvent(cls, EEvent::Error,
                "Called as handler(result_code, result_code_extended, "
                "error_locus, error_response); returns the response "
                "(OPOS_ER_CLEAR, OPOS_ER_CONTINUEINPUT) or None for the "
                "preset one.");
    DefineEvent(cls, EEvent::StatusUpdate, "Called as handler(status).");
#define QLPOS_PY_TARGET Msr
#include "bindings/python/methods.inc"
}

// Turns each constant of the two lists into a module attribute of the same name, so that a
// constant added to a list appears in Python without a change here.
void DefineConstants(py::module_& module) {
#define QLPOS_PY_CONSTANT(name) module.attr(#name) = name;
#include "opos_constants.inc"
#undef QLPOS_PY_CONSTANT
// The stringized prefix and name are adjacent literals and join into one, while ## pastes the same
// two into the identifier. Prefix A_ and name B thus set attribute "A_B" to the constant A_B;
// group and index are not used.
#define QLPOS_NUMBER(group, prefix, name, index) module.attr(#prefix #name) = prefix##name;
#define QLPOS_STRING(group, prefix, name, index) module.attr(#prefix #name) = prefix##name;
#include "platform/opos/property_table.inc"
#undef QLPOS_NUMBER
#undef QLPOS_STRING
}

}  // namespace
}  // namespace qlpos::python

// The name must match the extension's file name, since Python looks for an init function named
// after it. The three device classes share the DefineDevice template but are registered
// separately, with no common Python base class.
PYBIND11_MODULE(_qlpos, module) {
    using namespace qlpos::python;
    module.doc() = "The compiled part of qlpos; import qlpos instead.";
    DefinePrinter(module);
    DefineDrawer(module);
    DefineReader(module);
    DefineConstants(module);
    DefineWait(module);
    module.def(
        "ResultText", [](Long code) { return opos::ResultText(code); }, py::arg("code"),
        "What a result, extended or open result code means.");
    // The exception class is made in Python and handed over here, so the package has to call this
    // before it can expect OposError from a failing call.
    module.def("_set_error_class", [](py::handle type) { SetOposErrorClass(type); });
}
