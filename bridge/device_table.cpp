#include "bridge/device_table.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <utility>

#include "bridge/device_thread.h"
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
    Device(std::string a, opos::DeviceClass c, std::string n)
        : alias(std::move(a)),
          cls(c),
          deviceClass(opos::DeviceClassNameUtf8(c)),
          name(std::move(n)),
          thread([this] { Note(); }) {}
    ~Device() { thread.Stop(); }

    // On the device thread: what the metrics show of it.
    void Note() {
        DeviceSample seen;
        const bool open = control && control->IsOpen();
        if (open) {
            const auto number = [this](const char* property) -> Long {
                const std::optional<opos::PropertyValue> value = control->GetProperty(property);
                const Long* n = value ? std::get_if<Long>(&*value) : nullptr;
                return n ? *n : -1;
            };
            seen.deviceClass = deviceClass;
            seen.name = name;
            seen.claimed = number("Claimed");
            seen.state = number("State");
            if (cls == opos::DeviceClass::POSPrinter) {
                seen.coverOpen = number("CoverOpen");
                seen.paperEmpty = number("RecEmpty");
                seen.paperNearEnd = number("RecNearEnd");
            }
        }
        std::lock_guard lock(sampleLock);
        sample = std::move(seen);
        sampleOpen = open;
    }

    // On the device thread: released when claimed, closed, and gone.
    void Shut() {
        if (control) {
            if (control->IsOpen() && control->Claimed())
                control->ReleaseDevice();
            control->Close();
            control.reset();
        }
        Note();
    }

    const std::string alias;
    const opos::DeviceClass cls;
    const std::string deviceClass;
    const std::string name;
    std::unique_ptr<opos::CControlObject> control;  // made, used and destroyed on thread
    mutable std::mutex sampleLock;                  // guards the two fields below
    DeviceSample sample;
    bool sampleOpen = false;
    CDeviceThread thread;  // declared last: it ends before the fields above go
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

CDeviceTable::CDeviceTable(std::shared_ptr<CMetrics> metrics, std::size_t maxDevices,
                           NetworkPost toNetwork)
    : m_metrics(std::move(metrics)), m_maxDevices(maxDevices), m_toNetwork(std::move(toNetwork)) {}

CDeviceTable::~CDeviceTable() {
    CloseAll();
}

void CDeviceTable::AddSession(std::uint64_t session, SessionLink link) {
    m_sessions[session].link = std::move(link);
}

void CDeviceTable::Handle(std::uint64_t sessionId, Json request, Answer answer) {
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end() || found->second.dropped)
        return answer(Error(request, "no such session"));
    Session& session = found->second;
    const auto dev = request.find("dev");
    if (dev == request.end() || !dev->is_string() || dev->get_ref<const std::string&>().empty())
        return answer(Error(request, "dev must name a device alias"));
    const std::string alias = *dev;
    if (request.contains("open"))
        return Open(sessionId, session, alias, std::move(request), std::move(answer));
    const auto it = session.devices.find(alias);
    if (it == session.devices.end())
        return answer(Error(request, "unknown alias " + alias));
    std::shared_ptr<Device> device = it->second;
    if (request.contains("close")) {
        // The alias is free at once; the answer comes when Close has returned.
        Device* closing = device.get();
        return Retire(sessionId, session, std::move(device),
                      [closing, request = std::move(request), answer = std::move(answer)] {
                          const Long rc = closing->control->Close();
                          Json closed{{"dev", closing->alias}, {"call", "Close"}, {"result", rc}};
                          AddResult(closed, *closing->control);
                          closed["id"] = request["id"];
                          answer(std::move(closed));
                      });
    }
    Json (*work)(Device&, const Json&) = nullptr;
    if (request.contains("get"))
        work = &CDeviceTable::Get;
    else if (request.contains("set"))
        work = &CDeviceTable::Set;
    else if (request.contains("call"))
        work = &CDeviceTable::Call;
    else
        return answer(Error(request, "a request opens, closes, gets, sets or calls"));
    // The device outlives every job of its thread: the table holds it until the thread ended.
    Device* target = device.get();
    target->thread.Post([target, work, request = std::move(request), answer = std::move(answer)] {
        Json done = work(*target, request);
        done["id"] = request["id"];
        answer(std::move(done));
    });
}

void CDeviceTable::Open(std::uint64_t sessionId, Session& session, const std::string& alias,
                        Json request, Answer answer) {
    const Json& className = request["open"];
    const std::optional<opos::DeviceClass> cls =
        className.is_string() ? opos::DeviceClassFromName(className.get<std::string>())
                              : std::nullopt;
    if (!cls)
        return answer(Error(request, "open takes POSPrinter, CashDrawer or MSR"));
    const auto name = request.find("name");
    if (name == request.end() || !name->is_string())
        return answer(Error(request, "open needs the device's name"));
    if (*cls == opos::DeviceClass::MSR && !session.link.cardData)
        return answer(Error(request, "this origin may not read cards"));
    auto it = session.devices.find(alias);
    if (it != session.devices.end() && it->second->cls != *cls)
        return answer(Error(request, "alias " + alias + " is a " + it->second->deviceClass));
    if (it == session.devices.end()) {
        if (session.devices.size() + session.closing >= m_maxDevices)
            return answer(Error(request, "too many devices open"));
        it = session.devices
                 .emplace(alias, std::make_shared<Device>(alias, *cls, name->get<std::string>()))
                 .first;
    }
    Device* device = it->second.get();
    auto events = std::make_shared<opos::Events>(
        MakeEvents(alias, device->deviceClass, device->name,
                   std::make_shared<const SessionLink>(session.link), m_metrics));
    device->thread.Post([this, sessionId, device, events, request = std::move(request),
                         answer = std::move(answer)] {
        // Made on its own thread, which then dispatches its service object's messages.
        if (!device->control) {
            device->control = MakeControl(device->cls);
            device->control->SetEvents(std::move(*events));
        }
        const Long rc = device->control->Open(opos::Text(request["name"].get<std::string>()));
        Json opened{
            {"id", request["id"]}, {"dev", device->alias}, {"call", "Open"}, {"result", rc}};
        AddResult(opened, *device->control);
        if (rc != OPOS_SUCCESS) {
            opened["OpenResult"] = device->control->OpenResult();
            // A device that did not open leaves its alias, unless a later open took it.
            m_toNetwork([this, sessionId, device] {
                const auto found = m_sessions.find(sessionId);
                if (found == m_sessions.end())
                    return;
                const auto at = found->second.devices.find(device->alias);
                if (at != found->second.devices.end() && at->second.get() == device)
                    Retire(sessionId, found->second, at->second, nullptr);
            });
        }
        answer(std::move(opened));
    });
}

void CDeviceTable::Retire(std::uint64_t sessionId, Session& session, std::shared_ptr<Device> device,
                          std::function<void()> last) {
    session.devices.erase(device->alias);
    ++session.closing;
    m_retiring.insert(device);
    Device* closing = device.get();
    closing->thread.Post([this, sessionId, closing, device, last = std::move(last)]() mutable {
        if (last)
            last();
        closing->Shut();
        m_toNetwork([this, sessionId, device = std::move(device)] { Retired(sessionId, device); });
    });
}

void CDeviceTable::Retired(std::uint64_t sessionId, const std::shared_ptr<Device>& device) {
    device->thread.Stop();
    m_retiring.erase(device);
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end())
        return;
    --found->second.closing;
    if (found->second.dropped && found->second.closing == 0)
        m_sessions.erase(found);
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
    if (found == m_sessions.end() || found->second.dropped)
        return;
    Session& session = found->second;
    session.dropped = true;
    // No page waits for these any more: the error answers end first, so that Close does not
    // wait for a callback that waits for the page.
    session.link.answers->Close();
    while (!session.devices.empty())
        Retire(sessionId, session, session.devices.begin()->second, nullptr);
    if (session.closing == 0)
        m_sessions.erase(found);
}

void CDeviceTable::CloseAll() {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, session] : m_sessions)
        ids.push_back(id);
    for (const std::uint64_t id : ids)
        DropSession(id);
    // The network thread no longer runs: each thread closes its device and ends here.
    for (const std::shared_ptr<Device>& device : m_retiring)
        device->thread.Stop();
    m_retiring.clear();
    m_sessions.clear();
}

std::vector<DeviceSample> CDeviceTable::Sample() const {
    std::vector<DeviceSample> samples;
    const auto add = [&samples](const Device& device) {
        std::lock_guard lock(device.sampleLock);
        if (device.sampleOpen)
            samples.push_back(device.sample);
    };
    for (const auto& [id, session] : m_sessions) {
        for (const auto& [alias, device] : session.devices)
            add(*device);
    }
    for (const std::shared_ptr<Device>& device : m_retiring)
        add(*device);
    return samples;
}

}  // namespace qlpos::bridge
