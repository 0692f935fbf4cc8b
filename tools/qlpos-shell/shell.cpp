#include "tools/qlpos-shell/shell.h"

#include <atomic>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "controls/controls.h"

namespace qlpos::shell {
namespace {

using Json = nlohmann::ordered_json;
using opos::Long;

// The error response a device answers with when the script has not chosen one.
constexpr Long kKeepPreset = std::numeric_limits<Long>::min();

Json Text(std::u16string_view text) {
    return WideToUtf8(text);
}

// Card data is never printed in the clear: the account number shows its last four digits,
// the raw tracks no digit at all.
std::string MaskedCardText(std::string_view property, std::string text) {
    const bool account = property == "AccountNumber";
    const bool track = !account && property.substr(0, 5) == "Track" &&
                       property.find("Data") != std::string_view::npos &&
                       property.find("Encrypted") == std::string_view::npos;
    if (!account && !track)
        return text;
    size_t shown = account ? 4 : 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it < '0' || *it > '9')
            continue;
        if (shown > 0) {
            --shown;
        } else {
            *it = '*';
        }
    }
    return text;
}

Json FromValue(const opos::CallValue& value) {
    if (const Long* number = std::get_if<Long>(&value))
        return *number;
    if (const std::u16string* text = std::get_if<std::u16string>(&value))
        return Text(*text);
    return nullptr;
}

Json FromArgument(const Argument& argument) {
    if (const Long* number = std::get_if<Long>(&argument))
        return *number;
    return Text(std::get<std::u16string>(argument));
}

// On the shell's own thread, which pumps before every line and while it waits: what a script
// sees (events against call lines) stays in the order the script gives.
std::unique_ptr<opos::CControlObject> MakeControl(opos::DeviceClass cls) {
    constexpr opos::Threading kThreading = opos::Threading::CallerThread;
    switch (cls) {
        case opos::DeviceClass::POSPrinter:
            return std::make_unique<opos::POSPrinter>(kThreading);
        case opos::DeviceClass::CashDrawer:
            return std::make_unique<opos::CashDrawer>(kThreading);
        case opos::DeviceClass::MSR:
            break;
    }
    return std::make_unique<opos::MSR>(kThreading);
}

std::string ClassName(opos::DeviceClass cls) {
    return std::string(opos::DeviceClassNameUtf8(cls));
}

// The error for a method or property (what) that cls does not have.
std::string Unknown(const char* what, const std::string& name, opos::DeviceClass cls) {
    return std::string("unknown ") + what + " " + name + " of " + ClassName(cls);
}

}  // namespace

void Output::Line(const std::string& json) {
    std::lock_guard lock(m_lock);
    m_out << json << '\n';
    m_out.flush();
}

struct Shell::Device {
    std::string alias;
    std::unique_ptr<opos::CControlObject> control;
    // Read by the ErrorEvent callback on a delivery thread, written by on-error.
    std::shared_ptr<std::atomic<Long>> errorResponse;
};

namespace {

void Emit(Output& output, const Json& json) {
    output.Line(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

opos::Events MakeEvents(const std::string& alias, std::shared_ptr<Output> output,
                        std::shared_ptr<std::atomic<Long>> response) {
    auto event = [alias](const char* name) { return Json{{"dev", alias}, {"event", name}}; };
    // An event that carries one number, printed under field.
    auto numberEvent = [=](const char* name, const char* field) {
        return [=](Long value) {
            Json line = event(name);
            line[field] = value;
            Emit(*output, line);
        };
    };
    opos::Events events;
    events.DataEvent = numberEvent("DataEvent", "Status");
    events.DirectIOEvent = [=](Long eventNumber, Long& data, std::u16string& text) {
        Json line = event("DirectIOEvent");
        line["EventNumber"] = eventNumber;
        line["Data"] = data;
        line["String"] = Text(text);
        Emit(*output, line);
    };
    events.ErrorEvent = [=](Long resultCode, Long resultCodeExtended, Long errorLocus,
                            Long& errorResponse) {
        if (const Long chosen = response->load(); chosen != kKeepPreset)
            errorResponse = chosen;
        Json line = event("ErrorEvent");
        line["ResultCode"] = resultCode;
        line["ResultCodeExtended"] = resultCodeExtended;
        line["ErrorLocus"] = errorLocus;
        line["ErrorResponse"] = errorResponse;
        Emit(*output, line);
    };
    events.OutputCompleteEvent = numberEvent("OutputCompleteEvent", "OutputID");
    events.StatusUpdateEvent = numberEvent("StatusUpdateEvent", "Status");
    return events;
}

// Prints a call line with the device's ResultCode and ResultCodeExtended, as every call line
// carries them.
void EmitCall(Output& output, Json line, opos::CControlObject& control) {
    line["ResultCode"] = control.ResultCode();
    line["ResultCodeExtended"] = control.ResultCodeExtended();
    Emit(output, line);
}

}  // namespace

Shell::Shell(std::ostream& out) : m_output(std::make_shared<Output>(out)) {}

Shell::~Shell() {
    CloseAll();
}

void Shell::Error(const std::string& message, int lineNumber) {
    ++m_errors;
    Emit(*m_output, Json{{"error", message}, {"line", lineNumber}});
}

void Shell::RunLine(std::string_view line, int lineNumber) {
    // Whatever the service objects posted since the last line is handled first.
    opos::PumpMessages();
    Command command;
    std::string error;
    if (!ParseLine(line, &command, &error)) {
        Error(error, lineNumber);
        return;
    }
    std::visit([&](const auto& parsed) { Run(parsed, lineNumber); }, command);
}

void Shell::RefuseLine(const std::string& reason, int lineNumber) {
    Error(reason, lineNumber);
}

void Shell::CloseAll() {
    for (const std::unique_ptr<Device>& device : m_devices) {
        if (device->control->IsOpen())
            Run(CloseCommand{device->alias}, 0);
    }
}

Shell::Device* Shell::Lookup(const std::string& alias) const {
    for (const std::unique_ptr<Device>& device : m_devices) {
        if (device->alias == alias)
            return device.get();
    }
    return nullptr;
}

Shell::Device* Shell::Find(const std::string& alias, int lineNumber) {
    Device* device = Lookup(alias);
    if (!device)
        Error("unknown alias " + alias, lineNumber);
    return device;
}

std::pair<Shell::Device*, const opos::PropertyInfo*> Shell::FindProperty(const std::string& alias,
                                                                         const std::string& name,
                                                                         int lineNumber) {
    Device* device = Find(alias, lineNumber);
    if (!device)
        return {nullptr, nullptr};
    const opos::PropertyInfo* info = opos::FindProperty(device->control->Class(), name);
    if (!info)
        Error(Unknown("property", name, device->control->Class()), lineNumber);
    return {device, info};
}

void Shell::Run(const OpenCommand& command, int lineNumber) {
    Device* device = Lookup(command.alias);
    if (device && device->control->Class() != command.deviceClass) {
        Error("alias " + command.alias + " is a " + ClassName(device->control->Class()),
              lineNumber);
        return;
    }
    if (!device) {
        auto created = std::make_unique<Device>();
        created->alias = command.alias;
        created->control = MakeControl(command.deviceClass);
        created->errorResponse = std::make_shared<std::atomic<Long>>(kKeepPreset);
        created->control->SetEvents(MakeEvents(command.alias, m_output, created->errorResponse));
        device = created.get();
        m_devices.push_back(std::move(created));
    }
    const Long rc = device->control->Open(command.name);
    Json line{{"dev", command.alias},
              {"call", "Open"},
              {"args", Json::array({Text(command.name)})},
              {"result", rc}};
    EmitCall(*m_output, std::move(line), *device->control);
}

void Shell::Run(const CloseCommand& command, int lineNumber) {
    Device* device = Find(command.alias, lineNumber);
    if (!device)
        return;
    const Long rc = device->control->Close();
    EmitCall(*m_output,
             {{"dev", command.alias}, {"call", "Close"}, {"args", Json::array()}, {"result", rc}},
             *device->control);
}

void Shell::Run(const CallCommand& command, int lineNumber) {
    Device* device = Find(command.alias, lineNumber);
    if (!device)
        return;
    const std::vector<opos::Value> args(command.args.begin(), command.args.end());
    Json shown = Json::array();
    for (const Argument& argument : command.args)
        shown.push_back(FromArgument(argument));
    const opos::CallResult call = device->control->Call(Utf8ToWide(command.method), args);
    const std::string method = WideToUtf8(call.method);
    switch (call.status) {
        case opos::CallStatus::Ok:
        case opos::CallStatus::Closed:
            break;
        case opos::CallStatus::UnknownMethod:
            Error(Unknown("method", command.method, device->control->Class()), lineNumber);
            return;
        case opos::CallStatus::ArgumentCount:
            Error("wrong argument count for " + method, lineNumber);
            return;
        case opos::CallStatus::ArgumentType:
            Error("argument " + std::to_string(call.argument + 1) + " of " + method +
                      " has the wrong type",
                  lineNumber);
            return;
        case opos::CallStatus::Failed: {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(call.hr));
            Error(method + " failed with " + code, lineNumber);
            return;
        }
    }
    Json line{{"dev", command.alias},
              {"call", method},
              {"args", shown},
              {"result", FromValue(call.result)}};
    // RetrieveCardProperty hands back a card property in pValue: masked as `get` masks it.
    const std::u16string* retrieved = method == "RetrieveCardProperty" && !command.args.empty()
                                          ? std::get_if<std::u16string>(&command.args.front())
                                          : nullptr;
    for (const opos::CallOutput& output : call.outputs) {
        Json value = FromArgument(output.value);
        if (retrieved && output.name == u"pValue" && value.is_string())
            value = MaskedCardText(WideToUtf8(*retrieved), value.get<std::string>());
        line[WideToUtf8(output.name)] = std::move(value);
    }
    EmitCall(*m_output, std::move(line), *device->control);
}

void Shell::Run(const GetCommand& command, int lineNumber) {
    const auto [device, info] = FindProperty(command.alias, command.property, lineNumber);
    if (!info)
        return;
    const std::optional<opos::PropertyValue> value = device->control->GetProperty(info->name);
    Json line{{"dev", command.alias}, {"get", info->name}};
    if (const Long* number = std::get_if<Long>(&*value))
        line["value"] = *number;
    else
        line["value"] = MaskedCardText(info->name, Text(std::get<std::u16string>(*value)));
    Emit(*m_output, line);
}

void Shell::Run(const SetCommand& command, int lineNumber) {
    const auto [device, info] = FindProperty(command.alias, command.property, lineNumber);
    if (!info)
        return;
    if (info->controlObject) {
        Error("property " + std::string(info->name) + " is read-only", lineNumber);
        return;
    }
    if (!device->control->SetProperty(info->name, command.value)) {
        Error("property " + std::string(info->name) + " takes " +
                  (info->kind == opos::PropertyKind::Number ? "a number" : "a string"),
              lineNumber);
        return;
    }
    EmitCall(*m_output,
             {{"dev", command.alias}, {"set", info->name}, {"value", FromArgument(command.value)}},
             *device->control);
}

void Shell::Run(const OnErrorCommand& command, int lineNumber) {
    Device* device = Find(command.alias, lineNumber);
    if (device)
        device->errorResponse->store(command.response.value_or(kKeepPreset));
}

void Shell::Run(const WaitCommand& command, int) {
    opos::PumpMessagesFor(command.ms);
}

}  // namespace qlpos::shell
