// The printer end to end: the control object, the registered library, a CLan and the virtual
// printer, with the application's event handlers recording what they get in one timeline and
// the application's thread pumping its messages while it waits (status replies in AsyncMode
// and error answers are handled there).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/message_pump.h"
#include "platform/window/window.h"
#include "tests/service/printer/properties/printer_fixture.h"

namespace qlpos::test {

inline constexpr auto kPatience = std::chrono::seconds(20);

// The 15 bytes every print call ends with: alignment, size, bold, underline and reverse off.
inline constexpr const char* kResetHex = "1B 61 30 1D 21 00 1B 45 30 1B 2D 00 1D 42 00";
// The status request that follows every transmission.
inline constexpr const char* kStatusRequestHex = "1B 76";

// What one print call transmits: its bytes, the reset and the status request.
inline std::string Transmission(const std::string& dataHex) {
    return dataHex + " " + kResetHex + " " + kStatusRequestHex;
}

// The application's events in the order they came: "complete 1", "status 1001",
// "error 114/201/1". Thread-safe: the handlers run on the delivery thread.
class EventLog {
  public:
    void Add(std::string entry) {
        {
            CLock lock(m_lock);
            m_entries.push_back(std::move(entry));
        }
        m_changed.notify_all();
    }
    std::vector<std::string> Entries() const {
        CLock lock(m_lock);
        return m_entries;
    }
    bool Has(const std::string& entry) const {
        const auto entries = Entries();
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }

  private:
    mutable CMutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries GUARDED_BY(m_lock);
};

// A gate a handler waits at until the test opens it (or the patience runs out).
class Gate {
  public:
    void Open() {
        {
            CLock lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool Wait() {
        CLock lock(m_lock);
        return m_changed.wait_for(lock.Std(), kPatience,
                                  [this]() REQUIRES(m_lock) { return m_open; });
    }
    bool IsOpen() {
        CLock lock(m_lock);
        return m_open;
    }

  private:
    CMutex m_lock;
    std::condition_variable m_changed;
    bool m_open GUARDED_BY(m_lock) = false;
};

// Dispatches the calling thread's messages until pred holds; FALSE when the patience (or the
// limit given) ran out. The short waits only bound how late a change made by another thread
// without a message (an event handler) is seen.
inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Events recorded from the handlers opos::Events would call.
inline std::shared_ptr<opos::Events> RecordingEvents(const std::shared_ptr<EventLog>& log) {
    auto events = std::make_shared<opos::Events>();
    events->OutputCompleteEvent = [log](opos::Long id) {
        log->Add("complete " + std::to_string(id));
    };
    events->StatusUpdateEvent = [log](opos::Long status) {
        log->Add("status " + std::to_string(status));
    };
    events->ErrorEvent = [log](opos::Long rc, opos::Long rce, opos::Long locus, opos::Long&) {
        log->Add("error " + std::to_string(rc) + "/" + std::to_string(rce) + "/" +
                 std::to_string(locus));
    };
    return events;
}

// Makes folder the process's current directory for its lifetime (the printer's stored bitmaps
// and logos are not kept there, but in the state folder of TempRegistry's TempStateHome).
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::filesystem::path& folder)
        : m_before(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentDirectory() { std::filesystem::current_path(m_before); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    std::filesystem::path m_before;
};

class EndToEnd : public PrinterOnVirtualPrinter {
  protected:
    // Opens, claims and enables the printer with the recording handlers (and the error
    // handler given, which runs after the recording).
    void OpenRecording(const std::string& model,
                       std::function<void(opos::Long& response)> onError = {}) {
        auto events = RecordingEvents(m_events);
        if (onError) {
            auto record = events->ErrorEvent;
            events->ErrorEvent = [record, onError](opos::Long rc, opos::Long rce, opos::Long locus,
                                                   opos::Long& response) {
                record(rc, rce, locus, response);
                onError(response);
            };
        }
        m_printer.SetEvents(*events);
        OpenEnabled(model);
    }
    bool PumpUntilEvent(const std::string& entry) {
        return PumpUntil([&] { return m_events->Has(entry); });
    }
    std::vector<std::string> Events() const { return m_events->Entries(); }

    std::shared_ptr<EventLog> m_events = std::make_shared<EventLog>();
};

}  // namespace qlpos::test
