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
// Thread. Everything here runs on the device thread (see bridge/device_thread.h); only the
// event callbacks run on delivery threads, and they touch nothing here but the session's
// link and the metrics.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/error_answers.h"
#include "bridge/metrics.h"

namespace opos {
class CControlObject;
}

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
    CDeviceTable(std::shared_ptr<CMetrics> metrics, std::size_t maxDevices);
    ~CDeviceTable();  // CloseAll
    CDeviceTable(const CDeviceTable&) = delete;
    CDeviceTable& operator=(const CDeviceTable&) = delete;

    void AddSession(std::uint64_t session, SessionLink link);
    // Runs one request of session and returns its answer. request is an object with an
    // integer "id" (the network side checked that much).
    Json Handle(std::uint64_t session, const Json& request);
    // Releases and closes every device of the session, then forgets it.
    void DropSession(std::uint64_t session);
    void CloseAll();
    // The open devices, for the metrics.
    std::vector<DeviceSample> Sample();

  private:
    struct Device;
    struct Session {
        SessionLink link;
        std::map<std::string, std::unique_ptr<Device>> devices;  // by alias
    };

    Json Open(Session& session, const std::string& alias, const Json& request);
    Json Close(Session& session, const std::string& alias);
    Json Get(Device& device, const Json& request);
    Json Set(Device& device, const Json& request);
    Json Call(Device& device, const Json& request);

    std::shared_ptr<CMetrics> m_metrics;
    const std::size_t m_maxDevices;
    std::map<std::uint64_t, Session> m_sessions;
};

}  // namespace qlpos::bridge
