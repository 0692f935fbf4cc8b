#include "bridge/device_table.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "controls/controls.h"
#include "controls/result_text.h"
#include "platform/base/wintypes.h"

namespace qlpos::bridge {
namespace {

using opos::Long;

Json Error(const Json& request, const std::string& reason) {
    return Json{{"id", request["id"]}, {"error", reason}};
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Methods whose arguments name files of this machine: a page must not reach them. Images come
// as data through PrintMemoryBitmap instead.
bool NamesFiles(const std::string& method) {
    const std::string lower = Lower(method);
    return lower == "printbitmap" || lower == "setbitmap" || lower == "updatefirmware" ||
           lower == "comparefirmwareversion";
}

Json FromValue(const opos::Value& value) {
    if (const Long* number = std::get_if<Long>(&value))
        return *number;
    return WideToUtf8(std::get<std::u16string>(value));
}

Json FromCallValue(const opos::CallValue& value) {
    if (std::holds_alternative<std::monostate>(value))
        return nullptr;
    if (const Long* number = std::get_if<Long>(&value))
        return *number;
    return WideToUtf8(std::get<std::u16string>(value));
}

// A JSON argument as the control objects take it: integers in the 32-bit range (true and false
// as 1 and 0) and strings of well-formed UTF-8.
std::optional<opos::Value> ToValue(const Json& value) {
    if (value.is_boolean())
        return opos::Value(Long{value.get<bool>() ? 1 : 0});
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<Long>::min() || number > std::numeric_limits<Long>::max())
            return std::nullopt;
        return opos::Value(static_cast<Long>(number));
    }
    if (value.is_string()) {
        std::optional<std::u16string> text = Utf8ToWideChecked(value.get_ref<const std::string&>());
        if (!text)
            return std::nullopt;
        return opos::Value(std::move(*text));
    }
    return std::nullopt;
}

// Every answer of a device carries its ResultCode and ResultCodeExtended, named when the call
// did not succeed.
void AddResult(Json& answer, opos::CControlObject& control) {
    const Long code = control.ResultCode();
    const Long extended = control.ResultCodeExtended();
    answer["ResultCode"] = code;
    answer["ResultCodeExtended"] = extended;
    if (code != OPOS_SUCCESS)
        answer["ResultText"] = opos::ResultText(code);
    if (code == OPOS_E_EXTENDED)
        answer["ResultCodeExtendedText"] = opos::ResultText(extended);
}

// The device thread owns its devices and dispatches their messages itself: the service objects
// live there rather than on the package's host thread, one hop fewer per call.
constexpr opos::Threading kThreading = opos::Threading::CallerThread;

std::unique_ptr<opos::CControlObject> MakeControl(opos::DeviceClass cls) {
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

}  // namespace

struct CDeviceTable::Device {
    std::string alias;
    std::string deviceClass;
    std::string name;
    std::unique_ptr<opos::CControlObject> control;
};

namespace {

opos::Events MakeEvents(const std::string& alias, const std::string& deviceClass,
                        const std::string& name, std::shared_ptr<const SessionLink> link,
                        std::shared_ptr<CMetrics> metrics) {
    auto event = [alias](const char* type) { return Json{{"dev", alias}, {"event", type}}; };
    auto send = [link](const Json& message) {
        link->send(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    };
    opos::Events events;
    events.DataEvent = [=](Long status) {
        Json line = event("DataEvent");
        line["Status"] = status;
        send(line);
    };
    events.DirectIOEvent = [=](Long eventNumber, Long& data, std::u16string& text) {
        Json line = event("DirectIOEvent");
        line["EventNumber"] = eventNumber;
        line["Data"] = data;
        line["String"] = WideToUtf8(text);
        send(line);
    };
    events.ErrorEvent = [=](Long resultCode, Long resultCodeExtended, Long errorLocus,
                            Long& errorResponse) {
        // The page answers with the question's number; without an answer in time the
        // service object's preset stands.
        const std::optional<std::int64_t> question = link->answers->Ask();
        Json line = event("ErrorEvent");
        if (question)
            line["answer"] = *question;
        line["ResultCode"] = resultCode;
        line["ResultCodeExtended"] = resultCodeExtended;
        line["ErrorLocus"] = errorLocus;
        line["ErrorResponse"] = errorResponse;
        line["ResultText"] = opos::ResultText(resultCode);
        send(line);
        if (question) {
            if (const auto answer = link->answers->Wait(*question, link->answerBound))
                errorResponse = *answer;
        }
        metrics->Error(deviceClass, name, resultCode, resultCodeExtended, errorResponse);
    };
    events.OutputCompleteEvent = [=](Long outputId) {
        metrics->OutputComplete(deviceClass, name);
        Json line = event("OutputCompleteEvent");
        line["OutputID"] = outputId;
        send(line);
    };
    events.StatusUpdateEvent = [=](Long status) {
        Json line = event("StatusUpdateEvent");
        line["Status"] = status;
        send(line);
    };
    return events;
}

}  // namespace

CDeviceTable::CDeviceTable(std::shared_ptr<CMetrics> metrics, std::size_t maxDevices)
    : m_metrics(std::move(metrics)), m_maxDevices(maxDevices) {}

CDeviceTable::~CDeviceTable() {
    CloseAll();
}

void CDeviceTable::AddSession(std::uint64_t session, SessionLink link) {
    m_sessions[session].link = std::move(link);
}

Json CDeviceTable::Handle(std::uint64_t sessionId, const Json& request) {
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end())
        return Error(request, "no such session");
    Session& session = found->second;
    const auto dev = request.find("dev");
    if (dev == request.end() || !dev->is_string() || dev->get_ref<const std::string&>().empty())
        return Error(request, "dev must name a device alias");
    const std::string alias = *dev;
    if (request.contains("open"))
        return Open(session, alias, request);
    const auto it = session.devices.find(alias);
    if (it == session.devices.end())
        return Error(request, "unknown alias " + alias);
    Device& device = *it->second;
    Json answer;
    if (request.contains("close"))
        answer = Close(session, alias);
    else if (request.contains("get"))
        answer = Get(device, request);
    else if (request.contains("set"))
        answer = Set(device, request);
    else if (request.contains("call"))
        answer = Call(device, request);
    else
        return Error(request, "a request opens, closes, gets, sets or calls");
    answer["id"] = request["id"];
    return answer;
}

Json CDeviceTable::Open(Session& session, const std::string& alias, const Json& request) {
    const Json& className = request["open"];
    const std::optional<opos::DeviceClass> cls =
        className.is_string() ? opos::DeviceClassFromName(className.get<std::string>())
                              : std::nullopt;
    if (!cls)
        return Error(request, "open takes POSPrinter, CashDrawer or MSR");
    const auto name = request.find("name");
    if (name == request.end() || !name->is_string())
        return Error(request, "open needs the device's name");
    if (*cls == opos::DeviceClass::MSR && !session.link.cardData)
        return Error(request, "this origin may not read cards");
    auto it = session.devices.find(alias);
    if (it != session.devices.end() && it->second->control->Class() != *cls)
        return Error(request, "alias " + alias + " is a " + it->second->deviceClass);
    if (it == session.devices.end()) {
        if (session.devices.size() >= m_maxDevices)
            return Error(request, "too many devices open");
        auto device = std::make_unique<Device>();
        device->alias = alias;
        device->deviceClass = std::string(opos::DeviceClassNameUtf8(*cls));
        device->name = name->get<std::string>();
        device->control = MakeControl(*cls);
        device->control->SetEvents(MakeEvents(alias, device->deviceClass, device->name,
                                              std::make_shared<const SessionLink>(session.link),
                                              m_metrics));
        it = session.devices.emplace(alias, std::move(device)).first;
    }
    Device& device = *it->second;
    const Long rc = device.control->Open(opos::Text(name->get<std::string>()));
    Json answer{{"id", request["id"]}, {"dev", alias}, {"call", "Open"}, {"result", rc}};
    AddResult(answer, *device.control);
    if (rc != OPOS_SUCCESS) {
        answer["OpenResult"] = device.control->OpenResult();
        session.devices.erase(it);
    }
    return answer;
}

Json CDeviceTable::Close(Session& session, const std::string& alias) {
    const auto it = session.devices.find(alias);
    Device& device = *it->second;
    const Long rc = device.control->Close();
    Json answer{{"dev", alias}, {"call", "Close"}, {"result", rc}};
    AddResult(answer, *device.control);
    session.devices.erase(it);
    return answer;
}

Json CDeviceTable::Get(Device& device, const Json& request) {
    const Json& property = request["get"];
    const opos::PropertyInfo* info =
        property.is_string()
            ? opos::FindProperty(device.control->Class(), property.get<std::string>())
            : nullptr;
    if (!info)
        return Json{{"error", "unknown property " + property.dump() + " of " + device.deviceClass}};
    const std::optional<opos::PropertyValue> value = device.control->GetProperty(info->name);
    Json answer{{"dev", device.alias}, {"get", info->name}};
    if (const Long* number = std::get_if<Long>(&*value))
        answer["value"] = *number;
    else
        answer["value"] = WideToUtf8(std::get<std::u16string>(*value));
    return answer;
}

Json CDeviceTable::Set(Device& device, const Json& request) {
    const Json& property = request["set"];
    const opos::PropertyInfo* info =
        property.is_string()
            ? opos::FindProperty(device.control->Class(), property.get<std::string>())
            : nullptr;
    if (!info)
        return Json{{"error", "unknown property " + property.dump() + " of " + device.deviceClass}};
    if (info->controlObject)
        return Json{{"error", "property " + std::string(info->name) + " is read-only"}};
    const auto value = request.find("value");
    const std::optional<opos::PropertyValue> converted =
        value == request.end() ? std::nullopt : ToValue(*value);
    if (!converted || !device.control->SetProperty(info->name, *converted)) {
        return Json{
            {"error", "property " + std::string(info->name) + " takes " +
                          (info->kind == opos::PropertyKind::Number ? "a number" : "a string")}};
    }
    Json answer{{"dev", device.alias}, {"set", info->name}, {"value", *value}};
    AddResult(answer, *device.control);
    return answer;
}

Json CDeviceTable::Call(Device& device, const Json& request) {
    const Json& method = request["call"];
    if (!method.is_string())
        return Json{{"error", "call takes a method name"}};
    const std::string name = method;
    if (Lower(name) == "open" || Lower(name) == "close")
        return Json{{"error", name + " is a request of its own"}};
    if (NamesFiles(name))
        return Json{{"error", name + " names a file of this machine, which a page may not do"}};
    std::vector<opos::Value> args;
    if (const auto given = request.find("args"); given != request.end()) {
        if (!given->is_array())
            return Json{{"error", "args must be an array"}};
        for (const Json& argument : *given) {
            std::optional<opos::Value> converted = ToValue(argument);
            if (!converted) {
                return Json{{"error", "argument " + std::to_string(args.size() + 1) + " of " +
                                          name + " has the wrong type"}};
            }
            args.push_back(std::move(*converted));
        }
    }
    const opos::CallResult call = device.control->Call(Utf8ToWide(name), args);
    const std::string spelled = call.method.empty() ? name : WideToUtf8(call.method);
    switch (call.status) {
        case opos::CallStatus::Ok:
        case opos::CallStatus::Closed:
            break;
        case opos::CallStatus::UnknownMethod:
            return Json{{"error", "unknown method " + name + " of " + device.deviceClass}};
        case opos::CallStatus::ArgumentCount:
            return Json{{"error", "wrong argument count for " + spelled}};
        case opos::CallStatus::ArgumentType:
            return Json{{"error", "argument " + std::to_string(call.argument + 1) + " of " +
                                      spelled + " has the wrong type"}};
        case opos::CallStatus::Failed:
            return Json{{"error", spelled + " failed"}};
    }
    Json answer{{"dev", device.alias}, {"call", spelled}, {"result", FromCallValue(call.result)}};
    for (const opos::CallOutput& output : call.outputs)
        answer[WideToUtf8(output.name)] = FromValue(output.value);
    AddResult(answer, *device.control);
    return answer;
}

void CDeviceTable::DropSession(std::uint64_t sessionId) {
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end())
        return;
    // No page waits for these any more: the error answers end first, so that Close does not
    // wait for a callback that waits for the page.
    found->second.link.answers->Close();
    for (auto& [alias, device] : found->second.devices) {
        if (device->control->IsOpen() && device->control->Claimed())
            device->control->ReleaseDevice();
        device->control->Close();
    }
    m_sessions.erase(found);
}

void CDeviceTable::CloseAll() {
    while (!m_sessions.empty())
        DropSession(m_sessions.begin()->first);
}

std::vector<DeviceSample> CDeviceTable::Sample() {
    std::vector<DeviceSample> samples;
    const auto number = [](opos::CControlObject& control, const char* property) -> Long {
        const std::optional<opos::PropertyValue> value = control.GetProperty(property);
        const Long* n = value ? std::get_if<Long>(&*value) : nullptr;
        return n ? *n : -1;
    };
    for (auto& [id, session] : m_sessions) {
        for (auto& [alias, device] : session.devices) {
            opos::CControlObject& control = *device->control;
            if (!control.IsOpen())
                continue;
            DeviceSample sample;
            sample.deviceClass = device->deviceClass;
            sample.name = device->name;
            sample.claimed = number(control, "Claimed");
            sample.state = number(control, "State");
            if (control.Class() == opos::DeviceClass::POSPrinter) {
                sample.coverOpen = number(control, "CoverOpen");
                sample.paperEmpty = number(control, "RecEmpty");
                sample.paperNearEnd = number(control, "RecNearEnd");
            }
            samples.push_back(std::move(sample));
        }
    }
    return samples;
}

}  // namespace qlpos::bridge
