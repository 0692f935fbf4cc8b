// The devices the bridge's pages opened, and the requests that work on them: open, close,
// get, set and any method by name, in the vocabulary of the OPOS shell (one JSON object per
// request and per answer, by-reference outputs by parameter name, events as objects with
// "event"). Each connection is a session with devices of its own under the aliases it
// chose; when it goes away they are released and closed.
//
// Requests (each with an integer "id", echoed in its answer, and "dev", the alias):
//   {"open":"POSPrinter","name":"ReceiptPrinter"}   {"close":true}
//   {"get":"RecLineChars"}   {"set":"AsyncMode","value":1}
//   {"call":"PrintNormal","args":[2,"Hello\n"]}
// Answers carry "result" (calls), "value" (get), ResultCode and ResultCodeExtended (with
// their names when not success), or "error" with a reason for a request that reached no
// device. What a page may not do: open a card reader unless its origin is marked for card
// data, name a file of this machine (PrintBitmap, SetBitmap, the firmware methods), or open
// more than a bound of devices.
//
// Threads. The table itself (sessions, aliases) belongs to the network thread: every member
// is called there, except CloseAll and the destructor, which run once the network thread has
// stopped. Each device has a thread of its own (bridge/device_thread.h) that makes, calls and
// destroys its control object; a request's answer is handed to its callback on that thread.
// A device that is closed or dropped goes on counting against its session's bound until its
// thread has closed it and ended, so a page cannot pile up threads by closing devices whose
// calls still block. The event callbacks run on delivery threads and touch nothing here but
// the session's link and the metrics.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "bridge/error_answers.h"
#include "bridge/metrics.h"

namespace qlpos::bridge {

using Json = nlohmann::ordered_json;

// How a session's devices reach its page.
struct SessionLink {
    std::function<void(std::string)> send;     // queues one message for the page; any thread
    std::shared_ptr<CErrorAnswers> answers;    // the page's answers to ErrorEvents
    bool cardData = false;                     // the page may open card readers
    std::chrono::milliseconds answerBound{0};  // how long an ErrorEvent waits for the page
};

class CDeviceTable {
  public:
    // Runs a job on the network thread (from any thread).
    using NetworkPost = std::function<void(std::function<void()>)>;
    // Takes the answer to one request; called on a device thread or the network thread.
    using Answer = std::function<void(Json)>;

    CDeviceTable(std::shared_ptr<CMetrics> metrics, std::size_t maxDevices, NetworkPost toNetwork);
    ~CDeviceTable();  // CloseAll
    CDeviceTable(const CDeviceTable&) = delete;
    CDeviceTable& operator=(const CDeviceTable&) = delete;

    void AddSession(std::uint64_t session, SessionLink link);
    // Runs one request of session and hands its answer to answer, once. request is an object
    // with an integer "id" (the network side checked that much).
    void Handle(std::uint64_t session, Json request, Answer answer);
    // Releases and closes every device of the session; the session is forgotten once they are
    // closed.
    void DropSession(std::uint64_t session);
    // Sessions that still connect or still close their devices.
    std::size_t SessionCount() const { return m_sessions.size(); }
    // Releases and closes every device and waits for their threads to end.
    void CloseAll();
    // The open devices as last seen on their threads, for the metrics.
    std::vector<DeviceSample> Sample() const;

  private:
    struct Device;
    struct Session {
        SessionLink link;
        std::map<std::string, std::shared_ptr<Device>> devices;  // by alias
        std::size_t closing = 0;  // devices whose threads still close them
        bool dropped = false;     // the connection is gone
    };

    void Open(std::uint64_t sessionId, Session& session, const std::string& alias, Json request,
              Answer answer);
    // Run on the device's thread.
    static Json Get(Device& device, const Json& request);
    static Json Set(Device& device, const Json& request);
    static Json Call(Device& device, const Json& request);
    // Takes the device from its alias; its thread runs last (if any), then releases and
    // closes it and ends.
    void Retire(std::uint64_t sessionId, Session& session, std::shared_ptr<Device> device,
                std::function<void()> last);
    // On the network thread once a retired device's thread has closed it.
    void Retired(std::uint64_t sessionId, const std::shared_ptr<Device>& device);

    std::shared_ptr<CMetrics> m_metrics;
    const std::size_t m_maxDevices;
    const NetworkPost m_toNetwork;
    std::map<std::uint64_t, Session> m_sessions;
    std::set<std::shared_ptr<Device>> m_retiring;  // closing on their threads
};

}  // namespace qlpos::bridge
