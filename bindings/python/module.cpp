// The compiled part of the Python module qlpos: the POSPrinter, CashDrawer and MSR classes
// with every standard property of their class (from the property table) and every method,
// the event handler attributes, the standard constants and the message pump. The package's
// __init__.py adds OposError, the context manager's closing on exit and the asyncio waits.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>

#include "bindings/python/device.h"
#include "bindings/python/pump.h"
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

constexpr const char* kEventAttribute[] = {"on_data", "on_direct_io", "on_error",
                                           "on_output_complete", "on_status_update"};

template <class Device>
void DefineEvent(py::class_<Device>& cls, EEvent event, const char* doc) {
    cls.def_property(
        kEventAttribute[static_cast<int>(event)],
        [event](Device& device) { return device.Handlers().Get(event); },
        [event](Device& device, py::object handler) {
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
    cls.def_property_readonly("is_open", [](Device& device) { return device.Control().IsOpen(); });
    cls.def("_set_watcher",
            [](Device& device, py::object watcher) { device.Handlers().SetWatcher(watcher); });

    cls.def(
        "ClaimDevice",
        [](Device& device, Long timeout) {
            CDeviceBase::Run(device, "ClaimDevice",
                             [&](auto& control) { return control.ClaimDevice(timeout); });
        },
        py::arg("timeout"));
    cls.def("ReleaseDevice", [](Device& device) {
        CDeviceBase::Run(device, "ReleaseDevice",
                         [&](auto& control) { return control.ReleaseDevice(); });
    });
    cls.def(
        "CheckHealth",
        [](Device& device, Long level) {
            CDeviceBase::Run(device, "CheckHealth",
                             [&](auto& control) { return control.CheckHealth(level); });
        },
        py::arg("level"));
    cls.def(
        "COFreezeEvents",
        [](Device& device, bool freeze) {
            CDeviceBase::Run(device, "COFreezeEvents",
                             [&](auto& control) { return control.COFreezeEvents(freeze); });
        },
        py::arg("freeze"));
    cls.def(
        "DirectIO",
        [](Device& device, Long command, Long data, std::string text) {
            CDeviceBase::Run(device, "DirectIO",
                             [&](auto& control) { return control.DirectIO(command, data, text); });
            return std::make_tuple(data, text);
        },
        py::arg("command"), py::arg("data") = 0, py::arg("string") = "",
        "Returns (data, string) as the service object left them.");
    cls.def(
        "ResetStatistics",
        [](Device& device, const std::string& buffer) {
            CDeviceBase::Run(device, "ResetStatistics",
                             [&](auto& control) { return control.ResetStatistics(buffer); });
        },
        py::arg("statistics_buffer"));
    cls.def(
        "RetrieveStatistics",
        [](Device& device, std::string buffer) {
            CDeviceBase::Run(device, "RetrieveStatistics",
                             [&](auto& control) { return control.RetrieveStatistics(buffer); });
            return buffer;
        },
        py::arg("statistics_buffer") = "", "Returns the statistics buffer (XML).");
    cls.def(
        "UpdateStatistics",
        [](Device& device, const std::string& buffer) {
            CDeviceBase::Run(device, "UpdateStatistics",
                             [&](auto& control) { return control.UpdateStatistics(buffer); });
        },
        py::arg("statistics_buffer"));
    cls.def(
        "CompareFirmwareVersion",
        [](Device& device, const std::string& file) {
            Long result = 0;
            CDeviceBase::Run(device, "CompareFirmwareVersion", [&](auto& control) {
                return control.CompareFirmwareVersion(file, result);
            });
            return result;
        },
        py::arg("firmware_file_name"), "Returns the comparison (OPOS_CFV_*).");
    cls.def(
        "UpdateFirmware",
        [](Device& device, const std::string& file) {
            CDeviceBase::Run(device, "UpdateFirmware",
                             [&](auto& control) { return control.UpdateFirmware(file); });
        },
        py::arg("firmware_file_name"));

    // The control object's own properties, answered open or closed.
    cls.def_property_readonly("ControlObjectDescription", [](Device& device) {
        return device.Control().ControlObjectDescriptionUtf8();
    });
    cls.def_property_readonly("ControlObjectVersion", [](Device& device) {
        return device.Control().ControlObjectVersion();
    });
    cls.def_property_readonly("OpenResult",
                              [](Device& device) { return device.Control().OpenResult(); });

#define QLPOS_PY_TARGET Common
#include "bindings/python/properties.inc"
    return cls;
}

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

    // Each method with one text argument or none, and the rest numbers.
#define QLPOS_PY_RUN(name, call) \
    CDeviceBase::Run(device, #name, [&](opos::POSPrinter& target) { return target.call; })
    cls.def("ClearOutput", [](Printer& device) { QLPOS_PY_RUN(ClearOutput, ClearOutput()); });
    cls.def(
        "BeginInsertion",
        [](Printer& device, Long timeout) {
            QLPOS_PY_RUN(BeginInsertion, BeginInsertion(timeout));
        },
        py::arg("timeout"));
    cls.def(
        "BeginRemoval",
        [](Printer& device, Long timeout) { QLPOS_PY_RUN(BeginRemoval, BeginRemoval(timeout)); },
        py::arg("timeout"));
    cls.def(
        "CutPaper",
        [](Printer& device, Long percentage) { QLPOS_PY_RUN(CutPaper, CutPaper(percentage)); },
        py::arg("percentage"));
    cls.def("EndInsertion", [](Printer& device) { QLPOS_PY_RUN(EndInsertion, EndInsertion()); });
    cls.def("EndRemoval", [](Printer& device) { QLPOS_PY_RUN(EndRemoval, EndRemoval()); });
    cls.def(
        "PrintBarCode",
        [](Printer& device, Long station, const std::string& data, Long symbology, Long height,
           Long width, Long alignment, Long textPosition) {
            QLPOS_PY_RUN(PrintBarCode, PrintBarCode(station, data, symbology, height, width,
                                                    alignment, textPosition));
        },
        py::arg("station"), py::arg("data"), py::arg("symbology"), py::arg("height"),
        py::arg("width"), py::arg("alignment"), py::arg("text_position"));
    cls.def(
        "PrintBitmap",
        [](Printer& device, Long station, const std::string& fileName, Long width, Long alignment) {
            QLPOS_PY_RUN(PrintBitmap, PrintBitmap(station, fileName, width, alignment));
        },
        py::arg("station"), py::arg("file_name"), py::arg("width"), py::arg("alignment"));
    cls.def(
        "PrintImmediate",
        [](Printer& device, Long station, const std::string& data) {
            QLPOS_PY_RUN(PrintImmediate, PrintImmediate(station, data));
        },
        py::arg("station"), py::arg("data"));
    cls.def(
        "PrintNormal",
        [](Printer& device, Long station, const std::string& data) {
            QLPOS_PY_RUN(PrintNormal, PrintNormal(station, data));
        },
        py::arg("station"), py::arg("data"));
    cls.def(
        "PrintTwoNormal",
        [](Printer& device, Long stations, const std::string& data1, const std::string& data2) {
            QLPOS_PY_RUN(PrintTwoNormal, PrintTwoNormal(stations, data1, data2));
        },
        py::arg("stations"), py::arg("data1"), py::arg("data2"));
    cls.def(
        "RotatePrint",
        [](Printer& device, Long station, Long rotation) {
            QLPOS_PY_RUN(RotatePrint, RotatePrint(station, rotation));
        },
        py::arg("station"), py::arg("rotation"));
    cls.def(
        "SetBitmap",
        [](Printer& device, Long bitmapNumber, Long station, const std::string& fileName,
           Long width, Long alignment) {
            QLPOS_PY_RUN(SetBitmap, SetBitmap(bitmapNumber, station, fileName, width, alignment));
        },
        py::arg("bitmap_number"), py::arg("station"), py::arg("file_name"), py::arg("width"),
        py::arg("alignment"));
    cls.def(
        "SetLogo",
        [](Printer& device, Long location, const std::string& data) {
            QLPOS_PY_RUN(SetLogo, SetLogo(location, data));
        },
        py::arg("location"), py::arg("data"));
    cls.def(
        "TransactionPrint",
        [](Printer& device, Long station, Long control) {
            QLPOS_PY_RUN(TransactionPrint, TransactionPrint(station, control));
        },
        py::arg("station"), py::arg("control"));
    cls.def(
        "ValidateData",
        [](Printer& device, Long station, const std::string& data) {
            QLPOS_PY_RUN(ValidateData, ValidateData(station, data));
        },
        py::arg("station"), py::arg("data"));
    cls.def(
        "ChangePrintSide",
        [](Printer& device, Long side) { QLPOS_PY_RUN(ChangePrintSide, ChangePrintSide(side)); },
        py::arg("side"));
    cls.def(
        "MarkFeed", [](Printer& device, Long type) { QLPOS_PY_RUN(MarkFeed, MarkFeed(type)); },
        py::arg("type"));
    cls.def("ClearPrintArea",
            [](Printer& device) { QLPOS_PY_RUN(ClearPrintArea, ClearPrintArea()); });
    cls.def(
        "PageModePrint",
        [](Printer& device, Long control) { QLPOS_PY_RUN(PageModePrint, PageModePrint(control)); },
        py::arg("control"));
    cls.def(
        "PrintMemoryBitmap",
        [](Printer& device, Long station, const std::string& data, Long type, Long width,
           Long alignment) {
            QLPOS_PY_RUN(PrintMemoryBitmap,
                         PrintMemoryBitmap(station, data, type, width, alignment));
        },
        py::arg("station"), py::arg("data"), py::arg("type"), py::arg("width"),
        py::arg("alignment"));
    cls.def(
        "DrawRuledLine",
        [](Printer& device, Long station, const std::string& positionList, Long lineDirection,
           Long lineWidth, Long lineStyle, Long lineColor) {
            QLPOS_PY_RUN(DrawRuledLine, DrawRuledLine(station, positionList, lineDirection,
                                                      lineWidth, lineStyle, lineColor));
        },
        py::arg("station"), py::arg("position_list"), py::arg("line_direction"),
        py::arg("line_width"), py::arg("line_style"), py::arg("line_color"));
#undef QLPOS_PY_RUN
}

void DefineDrawer(py::module_& module) {
    using Device = Drawer;
    py::class_<Device> cls = DefineDevice<Device>(module, "CashDrawer");
#define QLPOS_PY_TARGET Drawer
#include "bindings/python/properties.inc"
    DefineEvent(cls, EEvent::DirectIO,
                "Called as handler(event_number, data, string); may "
                "return (data, string) to answer.");
    DefineEvent(cls, EEvent::StatusUpdate, "Called as handler(status).");
    cls.def("OpenDrawer", [](Drawer& device) {
        CDeviceBase::Run(device, "OpenDrawer",
                         [&](opos::CashDrawer& control) { return control.OpenDrawer(); });
    });
    cls.def(
        "WaitForDrawerClose",
        [](Drawer& device, Long beepTimeout, Long beepFrequency, Long beepDuration,
           Long beepDelay) {
            CDeviceBase::Run(device, "WaitForDrawerClose", [&](opos::CashDrawer& control) {
                return control.WaitForDrawerClose(beepTimeout, beepFrequency, beepDuration,
                                                  beepDelay);
            });
        },
        py::arg("beep_timeout"), py::arg("beep_frequency"), py::arg("beep_duration"),
        py::arg("beep_delay"));
}

void DefineReader(py::module_& module) {
    using Device = Reader;
    py::class_<Device> cls = DefineDevice<Device>(module, "MSR");
#define QLPOS_PY_TARGET Msr
#include "bindings/python/properties.inc"
    DefineEvent(cls, EEvent::Data, "Called as handler(status) when card data is ready.");
    DefineEvent(cls, EEvent::DirectIO,
                "Called as handler(event_number, data, string); may "
                "return (data, string) to answer.");
    DefineEvent(cls, EEvent::Error,
                "Called as handler(result_code, result_code_extended, "
                "error_locus, error_response); returns the response "
                "(OPOS_ER_CLEAR, OPOS_ER_CONTINUEINPUT) or None for the "
                "preset one.");
    DefineEvent(cls, EEvent::StatusUpdate, "Called as handler(status).");
#define QLPOS_PY_RUN(name, call) \
    CDeviceBase::Run(device, #name, [&](opos::MSR& target) { return target.call; })
    cls.def("ClearInput", [](Reader& device) { QLPOS_PY_RUN(ClearInput, ClearInput()); });
    cls.def("ClearInputProperties",
            [](Reader& device) { QLPOS_PY_RUN(ClearInputProperties, ClearInputProperties()); });
    cls.def(
        "WriteTracks",
        [](Reader& device, const std::u16string& data, Long timeout) {
            const opos::Value tracks = data;
            QLPOS_PY_RUN(WriteTracks, WriteTracks(tracks, timeout));
        },
        py::arg("data"), py::arg("timeout"));
    cls.def(
        "AuthenticateDevice",
        [](Reader& device, const std::string& response) {
            QLPOS_PY_RUN(AuthenticateDevice, AuthenticateDevice(response));
        },
        py::arg("response"));
    cls.def(
        "DeauthenticateDevice",
        [](Reader& device, const std::string& response) {
            QLPOS_PY_RUN(DeauthenticateDevice, DeauthenticateDevice(response));
        },
        py::arg("response"));
    cls.def(
        "RetrieveCardProperty",
        [](Reader& device, const std::string& name) {
            std::string value;
            QLPOS_PY_RUN(RetrieveCardProperty, RetrieveCardProperty(name, value));
            return value;
        },
        py::arg("name"), "Returns the card property's value.");
    cls.def("RetrieveDeviceAuthenticationData", [](Reader& device) {
        std::string challenge;
        QLPOS_PY_RUN(RetrieveDeviceAuthenticationData, RetrieveDeviceAuthenticationData(challenge));
        return challenge;
    });
    cls.def(
        "UpdateKey",
        [](Reader& device, const std::string& key, const std::string& keyName) {
            QLPOS_PY_RUN(UpdateKey, UpdateKey(key, keyName));
        },
        py::arg("key"), py::arg("key_name"));
#undef QLPOS_PY_RUN
}

void DefineConstants(py::module_& module) {
#define QLPOS_PY_CONSTANT(name) module.attr(#name) = name;
#include "opos_constants.inc"
#undef QLPOS_PY_CONSTANT
#define QLPOS_NUMBER(group, prefix, name, index) module.attr(#prefix #name) = prefix##name;
#define QLPOS_STRING(group, prefix, name, index) module.attr(#prefix #name) = prefix##name;
#include "platform/opos/property_table.inc"
#undef QLPOS_NUMBER
#undef QLPOS_STRING
}

}  // namespace
}  // namespace qlpos::python

PYBIND11_MODULE(_qlpos, module) {
    using namespace qlpos::python;
    module.doc() = "The compiled part of qlpos; import qlpos instead.";
    DefinePrinter(module);
    DefineDrawer(module);
    DefineReader(module);
    DefineConstants(module);
    DefinePump(module);
    module.def(
        "ResultText", [](Long code) { return opos::ResultText(code); }, py::arg("code"),
        "What a result, extended or open result code means.");
    module.def("_set_error_class", [](py::handle type) { SetOposErrorClass(type); });
}
