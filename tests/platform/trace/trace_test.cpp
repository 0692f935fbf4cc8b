// The trace: off until switched on, written whole from any thread, and unable to carry a forged
// line or a flood. Switching on lasts for the process, so each case that switches it on runs in
// a child process of its own (a death test that exits normally).
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/trace/trace.h"

namespace qlpos::test {
namespace {

using ::testing::ExitedWithCode;

// Runs body in a child process; its exit status is body's result and its standard error is
// matched against pattern.
template <class Body>
void InChild(Body body, const char* pattern) {
    EXPECT_EXIT(std::exit(body() ? 0 : 1), ExitedWithCode(0), pattern);
}

TEST(Trace, StaysSilentUntilSwitchedOn) {
    InChild(
        [] {
            unsetenv("QLPOS_TRACE");
            trace::SwitchOnFromEnvironment();
            std::string lines;
            trace::CaptureForTesting(&lines);
            trace::Line("port", "connect 127.0.0.1:9100: Connection refused");
            trace::CaptureForTesting(nullptr);
            return !trace::IsOn() && lines.empty();
        },
        "^$");
}

TEST(Trace, ToolsShowItOnStandardError) {
    InChild(
        [] {
            trace::SwitchOn(trace::Sink::StandardError);
            trace::Line("port", "connect 192.168.0.20:9100: " + trace::ErrorText(ECONNREFUSED));
            return trace::IsOn();
        },
        "^qlpos port: connect 192\\.168\\.0\\.20:9100: Connection refused\n$");
}

TEST(Trace, TheEnvironmentSwitchesItOnWithOneOnly) {
    struct Case {
        const char* value;
        bool on;
    };
    for (const Case c : {Case{"0", false}, Case{"yes", false}, Case{"", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.value);
        InChild(
            [c] {
                setenv("QLPOS_TRACE", c.value, 1);
                trace::SwitchOnFromEnvironment();
                return trace::IsOn() == c.on;
            },
            "");
    }
}

// A device name or an error text comes from outside: a newline or an escape in it must not
// start a line of its own, and a huge one is cut.
TEST(Trace, ControlCharactersAreShownAndLongTextIsCut) {
    InChild(
        [] {
            trace::SwitchOn(trace::Sink::StandardError);
            std::string lines;
            trace::CaptureForTesting(&lines);
            trace::Line("store", "open /var/lib/qlpos\nqlpos port: forged\x1b[2J");
            trace::Line("port", std::string(100000, 'x'));
            trace::CaptureForTesting(nullptr);
            const std::string first = "store: open /var/lib/qlpos\\x0Aqlpos port: forged\\x1B[2J\n";
            const std::string second = "port: " + std::string(2048, 'x') + " [cut]\n";
            return lines == first + second;
        },
        "forged\\\\x1B\\[2J\nqlpos port: x+ \\[cut\\]\n$");
}

// A recording keeps the lines of its stretch while the trace is off, where nothing else shows
// them; afterwards the trace is off again. A second recording at the same time keeps nothing.
TEST(Trace, ARecordingKeepsItsLinesWithoutSwitchingTheTraceOn) {
    InChild(
        [] {
            unsetenv("QLPOS_TRACE");
            std::string first, second;
            bool onWhileRecording = false;
            {
                const trace::CTraceRecording recording;
                const trace::CTraceRecording another;
                onWhileRecording = trace::IsOn();
                trace::Line("port", "connect 127.0.0.1:9100: Connection refused");
                first = recording.Lines();
                second = another.Lines();
            }
            trace::Line("port", "after the recording");
            return onWhileRecording && !trace::IsOn() &&
                   first == "port: connect 127.0.0.1:9100: Connection refused\n" && second.empty();
        },
        "^$");
}

// Lines of many threads at once each arrive whole.
TEST(Trace, LinesOfManyThreadsNeverInterleave) {
    InChild(
        [] {
            trace::SwitchOn(trace::Sink::StandardError);
            std::string lines;
            trace::CaptureForTesting(&lines);
            std::vector<std::thread> threads;
            constexpr int kThreads = 8, kLines = 200;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([t] {
                    for (int i = 0; i < kLines; ++i)
                        trace::Line("printer", "thread " + std::to_string(t) + " line " +
                                                   std::string(64, static_cast<char>('a' + t)));
                });
            }
            for (auto& thread : threads)
                thread.join();
            trace::CaptureForTesting(nullptr);
            std::size_t count = 0, at = 0;
            for (std::size_t end; (end = lines.find('\n', at)) != std::string::npos;
                 at = end + 1, ++count) {
                const std::string line = lines.substr(at, end - at);
                const char mark = line[std::string("printer: thread ").size()];
                if (line != "printer: thread " + std::string(1, mark) + " line " +
                                std::string(64, static_cast<char>('a' + (mark - '0'))))
                    return false;
            }
            return count == kThreads * kLines;
        },
        "");
}

}  // namespace
}  // namespace qlpos::test
