// The OPOS shell's interpreter: runs parsed script lines against control objects and
// writes one JSON object a line for every call, property access and event.
//
// Output lines are written whole and flushed under one lock, because events arrive on the
// service objects' delivery threads while the script runs on the main thread. The control
// objects are opened and called on the thread that runs the script, which pumps its window
// messages between lines and throughout `wait`.
#pragma once

#include <memory>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sync/mutex.h"
#include "tools/qlpos-shell/script.h"

namespace opos {
class CControlObject;
struct PropertyInfo;
}  // namespace opos

namespace qlpos::shell {

// Serialised line output shared with the event callbacks.
class Output {
  public:
    explicit Output(std::ostream& out) : m_out(out) {}
    // Writes one line (a JSON text without line end) and flushes it.
    void Line(const std::string& json);

  private:
    CMutex m_lock;  // one writer at a time, so lines never interleave
    std::ostream& m_out GUARDED_BY(m_lock);
};

class Shell {
  public:
    explicit Shell(std::ostream& out);
    // Closes whatever is still open.
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs one script line; lineNumber (1-based) goes into error lines.
    void RunLine(std::string_view line, int lineNumber);
    // Reports a line that was not run because it could not be read whole, as an error line.
    void RefuseLine(const std::string& reason, int lineNumber);
    // Closes every open device, in the order they were opened, printing each Close.
    void CloseAll();
    // True once a line could not be run.
    bool HadErrors() const { return m_errors > 0; }

  private:
    struct Device;

    // Prints an error line and counts it.
    void Error(const std::string& message, int lineNumber);

    // The device opened under alias, or null.
    Device* Lookup(const std::string& alias) const;
    // The device opened under alias, or null with an error line.
    Device* Find(const std::string& alias, int lineNumber);
    // The device opened under alias and the property of its class named name, or a null
    // property with an error line.
    std::pair<Device*, const opos::PropertyInfo*> FindProperty(const std::string& alias,
                                                               const std::string& name,
                                                               int lineNumber);
    void Run(const OpenCommand& command, int lineNumber);
    void Run(const CloseCommand& command, int lineNumber);
    void Run(const CallCommand& command, int lineNumber);
    void Run(const GetCommand& command, int lineNumber);
    void Run(const SetCommand& command, int lineNumber);
    void Run(const OnErrorCommand& command, int lineNumber);
    void Run(const WaitCommand& command, int lineNumber);
    void Run(const EmptyCommand&, int) {}

    // Declared before the devices so that it outlives their event callbacks.
    std::shared_ptr<Output> m_output;
    std::vector<std::unique_ptr<Device>> m_devices;  // in the order first opened
    int m_errors = 0;
};

}  // namespace qlpos::shell
