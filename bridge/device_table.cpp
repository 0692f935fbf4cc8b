/*
 * Runs the devices that connected pages open, each on a thread of its own. The network thread owns
 * the session and alias tables: Handle checks a request there and posts the work to the device's
 * thread, which uses the control object and calls the answer. When a device thread needs the
 * tables changed, it posts back through m_toNetwork. Closing takes both directions: Retire takes
 * the device out of its session and queues its shutdown, then Retired ends the thread and drops
 * the device. Only the metrics samples are shared between threads under a lock.
 */
#include "bridge/device_table.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "bridge/device_thread.h"
#include "controls/controls.h"
#include "controls/result_text.h"
#include "platform/base/wintypes.h"
#include "vocabulary/devices.h"
#include "vocabulary/events.h"
#include "vocabulary/file_methods.h"
#include "vocabulary/results.h"
#include "vocabulary/values.h"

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

void AddResult(Json& answer, opos::CControlObject& control) {
    vocabulary::AddResultCodes(answer, control, true);
}

// Each device's thread owns its control object and dispatches its messages itself: the
// service object lives there rather than on the package's host thread, one hop fewer per call.
constexpr opos::Threading kThreading = opos::Threading::CallerThread;

}  // namespace

// One opened alias. The constant fields may be read from either thread, the control belongs to the
// device thread, and the sample is guarded by its lock. The thread is constructed last, so its
// callback to Note finds every other field ready.
struct CDeviceTable::Device {
    Device(std::string a, opos::DeviceClass c, std::string n)
        : alias(std::move(a)),
          cls(c),
          deviceClass(opos::DeviceClassNameUtf8(c)),
          name(std::move(n)),
          thread([this] { Note(); }) {}
    // A retired device has been stopped already when it gets here, so Stop has to accept a second
    // call.
    ~Device() { thread.Stop(); }

    // On the device thread: what the metrics show of it.
    void Note() {
        DeviceSample seen;
        const bool open = control && control->IsOpen();
        if (open) {
            // Gives -1 for a property that is missing or does not hold a Long, so a reading that
            // could not be had differs from a 0.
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
        // The properties are read before the lock is taken, so Sample never waits for a device,
        // only for this short move.
        CLock lock(sampleLock);
        sample = std::move(seen);
        sampleOpen = open;
    }

    // On the device thread: released when claimed, closed, and gone.
    void Shut() {
        // The control is null until the first Open job has run. It is destroyed here, on the
        // thread that made it, and the Note that follows clears the sample, so the metrics stop
        // showing the device.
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
    mutable CMutex sampleLock;
    DeviceSample sample GUARDED_BY(sampleLock);
    bool sampleOpen GUARDED_BY(sampleLock) = false;
    CDeviceThread thread;  // declared last: it ends before the fields above go
};

namespace {

// Builds the callbacks that turn a device's events into messages to the page. They hold the link
// and the metrics by shared pointer and the names by copy, so they do not depend on the session's
// entry in the table, which may go first. An ErrorEvent is a question: beforeError numbers it,
// afterError waits for the page's reply.
opos::Events MakeEvents(const std::string& alias, const std::string& deviceClass,
                        const std::string& name, std::shared_ptr<const SessionLink> link,
                        std::shared_ptr<CMetrics> metrics) {
    vocabulary::EventOutlet outlet;
    outlet.emit = [link](const Json& message) { link->send(vocabulary::Dump(message)); };
    // The page answers with the question's number; without an answer in time the service
    // object's preset stands.
    outlet.beforeError = [link](Json& message, Long&) {
        // Without a number from Ask the message has no "answer" field, and afterError then skips
        // the wait and leaves the preset response.
        if (const std::optional<std::int64_t> asked = link->answers->Ask())
            message["answer"] = *asked;
        message["ResultText"] = opos::ResultText(message["ResultCode"].get<Long>());
    };
    outlet.afterError = [=](const Json& message, Long& errorResponse) {
        // The wait blocks the event callback for at most answerBound. The metrics are told
        // afterwards, so they record the response that the service object really gets.
        if (const auto asked = message.find("answer"); asked != message.end()) {
            if (const auto answer =
                    link->answers->Wait(asked->get<std::int64_t>(), link->answerBound))
                errorResponse = *answer;
        }
        metrics->Error(deviceClass, name, message["ResultCode"].get<Long>(),
                       message["ResultCodeExtended"].get<Long>(), errorResponse);
    };
    opos::Events events = vocabulary::EventsAsMessages(alias, std::move(outlet));
    // The original callback is copied out first; the replacement calls that copy, where calling
    // events.OutputCompleteEvent would call itself.
    auto complete = events.OutputCompleteEvent;
    events.OutputCompleteEvent = [=](Long outputId) {
        metrics->OutputComplete(deviceClass, name);
        complete(outputId);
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

// Has to come before the session's first request, since Handle does not create sessions.
void CDeviceTable::AddSession(std::uint64_t session, SessionLink link) {
    m_sessions[session].link = std::move(link);
}

// Refusals are answered at once on the network thread; accepted work is answered later, from the
// device's thread. The request's keys are tested in the order open, close, get, set, call, and the
// first one present decides.
void CDeviceTable::Handle(std::uint64_t sessionId, Json request, Answer answer) {
    const auto found = m_sessions.find(sessionId);
    // A dropped session stays in the table while its devices close, but takes no more requests.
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
    // The request is moved into the job, and its id is added to whatever the work returns, so Get,
    // Set and Call build their answers without it.
    target->thread.Post([target, work, request = std::move(request), answer = std::move(answer)] {
        Json done = work(*target, request);
        done["id"] = request["id"];
        answer(std::move(done));
    });
}

// Validates on the network thread, finds or creates the device, then opens it on its own thread.
// Opening an alias again with the same class reuses the device and its control; another class is
// refused.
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
    // Checked before a device exists, so an origin without card rights never gets a reader's
    // thread started.
    if (*cls == opos::DeviceClass::MSR && !session.link.cardData)
        return answer(Error(request, "this origin may not read cards"));
    auto it = session.devices.find(alias);
    if (it != session.devices.end() && it->second->cls != *cls)
        return answer(Error(request, "alias " + alias + " is a " + it->second->deviceClass));
    if (it == session.devices.end()) {
        // Devices still closing count as well, because their threads are alive. With a limit of 8,
        // six open and two closing ones refuse the next, so rapid opening and closing cannot pile
        // up threads.
        if (session.devices.size() + session.closing >= m_maxDevices)
            return answer(Error(request, "too many devices open"));
        it = session.devices
                 .emplace(alias, std::make_shared<Device>(alias, *cls, name->get<std::string>()))
                 .first;
    }
    Device* device = it->second.get();
    // Used only by the job that creates the control. The link is copied for the callbacks, apart
    // from the session's own.
    auto events = std::make_shared<opos::Events>(
        MakeEvents(alias, device->deviceClass, device->name,
                   std::make_shared<const SessionLink>(session.link), m_metrics));
    device->thread.Post([this, sessionId, device, events, request = std::move(request),
                         answer = std::move(answer)] {
        // Made on its own thread, which then dispatches its service object's messages.
        if (!device->control) {
            device->control = vocabulary::MakeControl(device->cls, kThreading);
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

// Begins the end of a device, on the network thread. The alias is free at once, while m_retiring
// and the closing count keep track of the device until its thread is done. The optional last runs
// on the device thread just before Shut, when the control still exists; a close request uses it to
// answer with Close's result.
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
        // The reference moves on to the network thread with this post. Were the last one dropped
        // on the device's own thread, the destructor would try to stop the thread it runs on.
        m_toNetwork([this, sessionId, device = std::move(device)] { Retired(sessionId, device); });
    });
}

// Runs on the network thread after Shut. Stop comes first, so the device is let go only when its
// thread has ended. For a dropped session, the last device to arrive here also removes the
// session's entry.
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

namespace {

// The property a get or set names, by its standard name; nullptr for a name the device's class
// lacks (or one that is not a string).
const opos::PropertyInfo* FindRequested(opos::DeviceClass cls, const Json& property) {
    return property.is_string() ? opos::FindProperty(cls, property.get<std::string>()) : nullptr;
}

// A name that is not a string is quoted as its JSON text, so a request for 5 is reported as "5".
Json UnknownProperty(opos::DeviceClass cls, const Json& property) {
    return Json{
        {"error", vocabulary::UnknownProperty(
                      property.is_string() ? property.get<std::string>() : property.dump(), cls)}};
}

}  // namespace

// Get, Set and Call run on the device thread, the only one that may use the control. They return a
// plain error object for a request that makes no sense, and result codes for one that reached the
// device.
Json CDeviceTable::Get(Device& device, const Json& request) {
    const Json& property = request["get"];
    const opos::PropertyInfo* info = FindRequested(device.cls, property);
    if (!info)
        return UnknownProperty(device.cls, property);
    const std::optional<opos::PropertyValue> value = device.control->GetProperty(info->name);
    // A card origin reads card properties in the clear: it was trusted with them.
    return Json{{"dev", device.alias}, {"get", info->name}, {"value", vocabulary::ToJson(*value)}};
}

Json CDeviceTable::Set(Device& device, const Json& request) {
    const Json& property = request["set"];
    const opos::PropertyInfo* info = FindRequested(device.cls, property);
    if (!info)
        return UnknownProperty(device.cls, property);
    if (info->controlObject)
        return Json{{"error", vocabulary::ReadOnlyProperty(*info)}};
    const auto value = request.find("value");
    // A missing value becomes nullopt and so shares the wrong-type error with a value that cannot
    // be converted or that SetProperty does not accept.
    const std::optional<opos::PropertyValue> converted =
        value == request.end() ? std::nullopt : vocabulary::ValueFromJson(*value);
    if (!converted || !device.control->SetProperty(info->name, *converted))
        return Json{{"error", vocabulary::WrongPropertyType(*info)}};
    // Echoes the value as the page sent it; whether the device took it is told by the result codes
    // added next.
    Json answer{{"dev", device.alias}, {"set", info->name}, {"value", *value}};
    AddResult(answer, *device.control);
    return answer;
}

Json CDeviceTable::Call(Device& device, const Json& request) {
    const Json& method = request["call"];
    if (!method.is_string())
        return Json{{"error", "call takes a method name"}};
    const std::string name = method;
    // Compared in lower case, so "OPEN" is caught as well. Through here they would go around the
    // table: Open's card and device limits, and the retiring that a close brings.
    if (Lower(name) == "open" || Lower(name) == "close")
        return Json{{"error", name + " is a request of its own"}};
    if (vocabulary::NamesFiles(name))
        return Json{{"error", vocabulary::NamesFilesRefusal(name)}};
    std::vector<opos::Value> args;
    if (const auto given = request.find("args"); given != request.end()) {
        if (!given->is_array())
            return Json{{"error", "args must be an array"}};
        for (const Json& argument : *given) {
            std::optional<opos::Value> converted = vocabulary::ValueFromJson(argument);
            if (!converted) {
                // args holds the arguments converted so far, so its size plus one is the failing
                // position counted from 1: after two good ones the message says argument 3.
                return Json{{"error", "argument " + std::to_string(args.size() + 1) + " of " +
                                          name + " has the wrong type"}};
            }
            args.push_back(std::move(*converted));
        }
    }
    const opos::CallResult call = device.control->Call(Utf8ToWide(name), args);
    // A call that did not fit the method is answered with the error alone, without result codes.
    if (const std::optional<std::string> problem = vocabulary::CallProblem(call, name, device.cls))
        return Json{{"error", *problem}};
    Json answer{{"dev", device.alias},
                {"call", call.method.empty() ? name : WideToUtf8(call.method)},
                {"result", vocabulary::ToJson(call.result)}};
    // Each output becomes a field of the answer under its own name, next to dev, call and result.
    for (const opos::CallOutput& output : call.outputs)
        answer[WideToUtf8(output.name)] = vocabulary::ToJson(output.value);
    AddResult(answer, *device.control);
    return answer;
}

// Calling it again for the same session does nothing. The entry goes at once when no device is
// left to close; otherwise Retired removes it after the last one.
void CDeviceTable::DropSession(std::uint64_t sessionId) {
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end() || found->second.dropped)
        return;
    Session& session = found->second;
    session.dropped = true;
    // No page waits for these any more: the error answers end first, so that Close does not
    // wait for a callback that waits for the page.
    session.link.answers->Close();
    // Retire erases the alias it is given, so the loop takes the first device until none is left.
    // The pointer is passed by value and survives that erasure.
    while (!session.devices.empty())
        Retire(sessionId, session, session.devices.begin()->second, nullptr);
    if (session.closing == 0)
        m_sessions.erase(found);
}

void CDeviceTable::CloseAll() {
    std::vector<std::uint64_t> ids;
    // The ids are copied first because DropSession may erase the entry that a loop over the table
    // would be standing on.
    for (const auto& [id, session] : m_sessions)
        ids.push_back(id);
    for (const std::uint64_t id : ids)
        DropSession(id);
    // The network thread no longer runs: each thread closes its device and ends here.
    for (const std::shared_ptr<Device>& device : m_retiring)
        device->thread.Stop();
    // The Retired calls posted by these last shutdowns are not waited for, so both tables are
    // emptied here.
    m_retiring.clear();
    m_sessions.clear();
}

// Reads the session tables without a lock, so it must not run while they change. Each device's
// lock is held only to copy its sample. Retiring devices are included and stay visible until their
// Shut marks them closed.
std::vector<DeviceSample> CDeviceTable::Sample() const {
    std::vector<DeviceSample> samples;
    const auto add = [&samples](const Device& device) {
        CLock lock(device.sampleLock);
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
