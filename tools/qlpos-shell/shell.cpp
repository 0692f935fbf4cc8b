/*
 * Carries out script lines one at a time: RunLine pumps pending messages, parses the line and
 * dispatches it to the Run overload for its command type, which for a device command looks the
 * alias up in m_devices, works on that control object and prints JSON through the shared Output.
 * Event callbacks write to the same Output. A device stays in m_devices after it is closed, so its
 * alias keeps its class, control object and chosen error response. Only lines that could not be
 * run count as errors; a failing result code from a device is ordinary output.
 */
#include "tools/qlpos-shell/shell.h"

#include <atomic>
#include <limits>
#include <optional>

#include "controls/controls.h"
#include "vocabulary/card_text.h"
#include "vocabulary/devices.h"
#include "vocabulary/events.h"
#include "vocabulary/results.h"
#include "vocabulary/values.h"

namespace qlpos::shell {
namespace {

using opos::Long;
using vocabulary::Json;

// The error response a device answers with when the script has not chosen one.
constexpr Long kKeepPreset = std::numeric_limits<Long>::min();

Json Text(std::u16string_view text) {
    return WideToUtf8(text);
}

// On the shell's own thread, which pumps before every line and while it waits: what a script
// sees (events against call lines) stays in the order the script gives.
constexpr opos::Threading kThreading = opos::Threading::CallerThread;

std::string ClassName(opos::DeviceClass cls) {
    return std::string(opos::DeviceClassNameUtf8(cls));
}

}  // namespace

void Output::Line(const std::string& json) {
    CLock lock(m_lock);
    m_out << json << '\n';
    m_out.flush();
}

// Held by unique_ptr, so the raw pointers that Lookup hands out stay valid when m_devices grows.
struct Shell::Device {
    std::string alias;
    std::unique_ptr<opos::CControlObject> control;
    // Read by the ErrorEvent callback on a delivery thread, written by on-error.
    std::shared_ptr<std::atomic<Long>> errorResponse;
};

namespace {

void Emit(Output& output, const Json& json) {
    output.Line(vocabulary::Dump(json));
}

// The callbacks own shares of the output and the response and hold no pointer to the Shell or its
// Device. The response is loaded anew for each ErrorEvent, so an on-error line also affects events
// of a device that is already open.
opos::Events MakeEvents(const std::string& alias, std::shared_ptr<Output> output,
                        std::shared_ptr<std::atomic<Long>> response) {
    vocabulary::EventOutlet outlet;
    outlet.emit = [output](const Json& message) { Emit(*output, message); };
    outlet.beforeError = [response](Json&, Long& errorResponse) {
        if (const Long chosen = response->load(); chosen != kKeepPreset)
            errorResponse = chosen;
    };
    return vocabulary::EventsAsMessages(alias, std::move(outlet));
}

// Prints a call line with the device's ResultCode and ResultCodeExtended, as every call line
// carries them.
void EmitCall(Output& output, Json line, opos::CControlObject& control) {
    // Reads the codes from the control now, so this must follow the call it reports before another
    // call can change them.
    vocabulary::AddResultCodes(line, control, false);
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
    // Overload resolution picks the handler, so a type added to Command needs its own Run overload
    // or this does not compile.
    std::visit([&](const auto& parsed) { Run(parsed, lineNumber); }, command);
}

void Shell::RefuseLine(const std::string& reason, int lineNumber) {
    Error(reason, lineNumber);
}

// Devices already closed are skipped, so the destructor prints no second Close after an explicit
// CloseAll. Run leaves m_devices unchanged, which keeps this loop valid, and the line number 0 is
// never printed because the alias is known to exist.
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

// Either failure prints exactly one error line. A non-null property implies a non-null device, so
// callers need to test only the property.
std::pair<Shell::Device*, const opos::PropertyInfo*> Shell::FindProperty(const std::string& alias,
                                                                         const std::string& name,
                                                                         int lineNumber) {
    Device* device = Find(alias, lineNumber);
    if (!device)
        return {nullptr, nullptr};
    const opos::PropertyInfo* info = opos::FindProperty(device->control->Class(), name);
    if (!info)
        Error(vocabulary::UnknownProperty(name, device->control->Class()), lineNumber);
    return {device, info};
}

void Shell::Run(const OpenCommand& command, int lineNumber) {
    Device* device = Lookup(command.alias);
    // An alias is bound to its first class for good, even after a close: once p was opened as a
    // POSPrinter, opening p as a CashDrawer is refused. The same class reuses the existing control
    // object.
    if (device && device->control->Class() != command.deviceClass) {
        Error("alias " + command.alias + " is a " + ClassName(device->control->Class()),
              lineNumber);
        return;
    }
    if (!device) {
        auto created = std::make_unique<Device>();
        created->alias = command.alias;
        created->control = vocabulary::MakeControl(command.deviceClass, kThreading);
        created->errorResponse = std::make_shared<std::atomic<Long>>(kKeepPreset);
        // Set before Open is called, so that no event can arrive without a handler.
        created->control->SetEvents(MakeEvents(command.alias, m_output, created->errorResponse));
        device = created.get();
        // Stored before the result of Open is known: after a failed open the alias still exists,
        // and later lines report the device's own result codes instead of an unknown alias.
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
        shown.push_back(vocabulary::ToJson(argument));
    const opos::CallResult call = device->control->Call(Utf8ToWide(command.method), args);
    const std::string method = WideToUtf8(call.method);
    // A call that never reached the device gives an error line in place of the call line, so no
    // stale result codes are printed for it.
    if (const std::optional<std::string> problem =
            vocabulary::CallProblem(call, command.method, device->control->Class())) {
        Error(*problem, lineNumber);
        return;
    }
    Json line{{"dev", command.alias},
              {"call", method},
              {"args", shown},
              {"result", vocabulary::ToJson(call.result)}};
    // RetrieveCardProperty hands back a card property in pValue: masked as `get` masks it.
    const std::u16string* retrieved = method == "RetrieveCardProperty" && !command.args.empty()
                                          ? std::get_if<std::u16string>(&command.args.front())
                                          : nullptr;
    for (const opos::CallOutput& output : call.outputs) {
        Json value = vocabulary::ToJson(output.value);
        if (retrieved && output.name == u"pValue" && value.is_string())
            value = vocabulary::MaskedCardText(WideToUtf8(*retrieved), value.get<std::string>());
        // Each output becomes a field of the call line under its own name, next to "result"; the
        // result codes follow last, as Json keeps insertion order.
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
        line["value"] =
            vocabulary::MaskedCardText(info->name, WideToUtf8(std::get<std::u16string>(*value)));
    // Emitted without result codes, unlike call and set lines.
    Emit(*m_output, line);
}

void Shell::Run(const SetCommand& command, int lineNumber) {
    const auto [device, info] = FindProperty(command.alias, command.property, lineNumber);
    if (!info)
        return;
    if (info->controlObject) {
        Error(vocabulary::ReadOnlyProperty(*info), lineNumber);
        return;
    }
    // False here means a value of the wrong kind, such as a string for a number. A value the
    // device itself rejects still prints a set line, where ResultCode tells the outcome.
    if (!device->control->SetProperty(info->name, command.value)) {
        Error(vocabulary::WrongPropertyType(*info), lineNumber);
        return;
    }
    EmitCall(
        *m_output,
        {{"dev", command.alias}, {"set", info->name}, {"value", vocabulary::ToJson(command.value)}},
        *device->control);
}

// Prints nothing on success. A response of nullopt stores kKeepPreset again, which undoes an
// earlier choice.
void Shell::Run(const OnErrorCommand& command, int lineNumber) {
    Device* device = Find(command.alias, lineNumber);
    if (device)
        device->errorResponse->store(command.response.value_or(kKeepPreset));
}

void Shell::Run(const WaitCommand& command, int) {
    // Pumping instead of sleeping lets events be delivered, and their lines printed, during the
    // wait.
    opos::PumpMessagesFor(command.ms);
}

}  // namespace qlpos::shell
