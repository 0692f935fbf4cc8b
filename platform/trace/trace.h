// The trace: for the person who must find out why a device does not work, one line per event
// that matters (the store used, the entry read, the device or address opened and the system's
// answer, claims and their retries, short writes, status changes, time-outs, model files that
// could not be read). Off unless switched on: by a device entry's Trace value, by a tool's
// --trace, or by QLPOS_TRACE=1 in the environment. A device entry's lines go to the systemd
// journal where one runs, else to standard error; a tool's --trace and QLPOS_TRACE=1 (someone
// running a program from a shell) show them on standard error.
//
// What a line may hold: names, numbers, addresses, lengths and the system's error texts. Never
// card data and never the text of a receipt: callers give lengths ("PrintNormal 42 bytes").
//
// Threads: every function may be called from any thread at any time. A line is written whole
// (one write of at most a few KiB), so lines of several threads never interleave. While the
// trace is off, Line costs one relaxed atomic load.
#pragma once

#include <string>
#include <string_view>

namespace qlpos::trace {

enum class Sink {
    Automatic,      // the journal when its socket is there, else standard error
    StandardError,  // always standard error (a tool's --trace)
};

// Switches the trace on for the rest of the process; a later call may change the sink from
// Automatic to StandardError, never back.
void SwitchOn(Sink sink = Sink::Automatic);
// Switches it on (StandardError) when QLPOS_TRACE is "1"; the platform does this once at load.
void SwitchOnFromEnvironment();
bool IsOn();

// One line from area (a short word: "store", "port", "printer", "drawer", "msr", "setup") with
// text; nothing when the trace is off. Control characters in text are written as \xHH, and a
// text past 2048 bytes is cut, so that no line can forge another or flood the journal.
void Line(std::string_view area, std::string_view text);

// Line(area, makeText()) when the trace is on; while it is off makeText is not called, so a
// caller on a hot path pays one atomic load for a line it builds.
template <class MakeText>
void LineOf(std::string_view area, MakeText&& makeText) {
    if (IsOn())
        Line(area, makeText());
}

// The system's text for an errno value ("Connection refused").
std::string ErrorText(int error);

// Records every line of the process while it lives, whether or not the trace is switched on
// (where nothing else shows them): for a tool that tells its user why a call failed. The
// trace's sinks are as they were; one recording at a time (a second records nothing).
class CTraceRecording {
  public:
    CTraceRecording();
    ~CTraceRecording();
    CTraceRecording(const CTraceRecording&) = delete;
    CTraceRecording& operator=(const CTraceRecording&) = delete;
    // The lines so far, "area: text\n" each.
    std::string Lines() const;

  private:
    std::string m_lines;       // guarded by the trace's lock
    bool m_recording = false;  // this one records (no other did when it began)
};

// For tests: every line from now on (while the trace is on) is also appended to *lines as
// "area: text\n"; nullptr stops it. The caller keeps *lines alive until then.
void CaptureForTesting(std::string* lines);
// For tests: as CaptureForTesting, but the lines go only to *lines (neither the journal nor
// standard error) whatever switches the trace on. StopCaptureForTesting ends the capture and
// switches the trace off again, so that the next test starts as a process does.
void DivertForTesting(std::string* lines);
void StopCaptureForTesting();

}  // namespace qlpos::trace
