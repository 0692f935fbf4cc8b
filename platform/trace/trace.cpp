/*
 * Cleans each trace line and hands it to a test capture, a recording, and the journal or standard
 * error. g_state decides without a lock whether Line has work and which sink it uses; the strings
 * that collect lines are reached only under g_captureLock. SwitchOn sets the sink bits, while
 * CTraceRecording sets its own bit, so recording works with the sinks off.
 */
#include "platform/trace/trace.h"

#include <systemd/sd-journal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/sync/mutex.h"

namespace qlpos::trace {
namespace {

// Counts input bytes, before escaping: 2048 control characters grow to 8192 characters of output,
// plus the cut mark.
constexpr std::size_t kLongestText = 2048;
// Where the journal listens; sd_journal_send reports success even when nothing listens there.
constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// The sink in the low bits, and kRecording while a CTraceRecording lives: one load tells
// whether there is anything to do.
enum State : int { kOff = 0, kAutomatic = 1, kStandardError = 2, kSinkBits = 3, kRecording = 4 };
// Initialised at compile time, so g_fromEnvironment and other static initialisers can use it
// during load.
std::atomic<int> g_state{kOff};

CMutex g_captureLock;
std::string* g_pCapture GUARDED_BY(g_captureLock) = nullptr;
// *g_pCapture is the only sink.
bool g_diverted GUARDED_BY(g_captureLock) = false;
// A CTraceRecording's lines.
std::string* g_pRecording GUARDED_BY(g_captureLock) = nullptr;

std::string Clean(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kLongestText) + 16);
    for (const char c : text.substr(0, kLongestText)) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they go through unchanged. A newline, 0x0A, becomes \x0A.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    if (text.size() > kLongestText)
        out += " [cut]";
    return out;
}

bool JournalListens() {
    static const bool listens = access(kJournalSocket, W_OK) == 0;
    return listens;
}

void ToStandardError(const std::string& line) {
    // The newline is joined on first so that text and line end go out in the same write.
    const std::string whole = line + "\n";
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t n = write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        if (n <= 0)
            return;  // nowhere to report that the report failed
        done += static_cast<std::size_t>(n);
    }
}

// Switched on at load when the environment asks for it.
[[maybe_unused]] const bool g_fromEnvironment = [] {
    SwitchOnFromEnvironment();
    return true;
}();

}  // namespace

void SwitchOn(Sink sink) {
    const int wanted = sink == Sink::StandardError ? kStandardError : kAutomatic;
    int current = g_state.load();
    // Relies on kAutomatic being less than kStandardError, so the sink can only rise. The
    // recording bit survives: from 5 (recording, automatic) to standard error gives (5 & ~3) | 2 =
    // 6. A failed exchange reloads current and the test runs again.
    while ((current & kSinkBits) < wanted &&
           !g_state.compare_exchange_weak(current, (current & ~kSinkBits) | wanted)) {
    }
}

void SwitchOnFromEnvironment() {
    const char* value = std::getenv("QLPOS_TRACE");
    if (value != nullptr && std::strcmp(value, "1") == 0)
        SwitchOn(Sink::StandardError);
}

bool IsOn() {
    return g_state.load(std::memory_order_relaxed) != kOff;
}

void Line(std::string_view area, std::string_view text) {
    const int state = g_state.load(std::memory_order_relaxed);
    if (state == kOff)
        return;
    const std::string cleanArea = Clean(area.substr(0, 32));
    const std::string cleanText = Clean(text);
    {
        // Held only while the strings are appended to; the journal or standard error is written
        // after release, so a slow sink does not block other threads here.
        CLock lock(g_captureLock);
        const std::string line = cleanArea + ": " + cleanText + "\n";
        if (g_pCapture != nullptr)
            g_pCapture->append(line);
        if (g_pRecording != nullptr)
            g_pRecording->append(line);
        if (g_diverted)
            return;
    }
    const int sink = state & kSinkBits;
    if (sink == kOff)
        return;  // only recorded
    if (sink == kAutomatic && JournalListens()) {
        sd_journal_send("MESSAGE=%s: %s", cleanArea.c_str(), cleanText.c_str(), "PRIORITY=7",
                        "SYSLOG_IDENTIFIER=qlpos", "QLPOS_AREA=%s", cleanArea.c_str(), nullptr);
        return;
    }
    ToStandardError("qlpos " + cleanArea + ": " + cleanText);
}

std::string ErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

void CaptureForTesting(std::string* lines) {
    CLock lock(g_captureLock);
    g_pCapture = lines;
    g_diverted = false;
}

void DivertForTesting(std::string* lines) {
    CLock lock(g_captureLock);
    g_pCapture = lines;
    g_diverted = lines != nullptr;
}

void StopCaptureForTesting() {
    CLock lock(g_captureLock);
    // Clears the sink but keeps kRecording, so a live CTraceRecording goes on collecting: 6
    // becomes 4.
    g_state.fetch_and(kRecording);
    g_pCapture = nullptr;
    g_diverted = false;
}

CTraceRecording::CTraceRecording() {
    CLock lock(g_captureLock);
    if (g_pRecording != nullptr)
        return;  // one recording at a time: a second one records nothing
    g_pRecording = &m_lines;
    m_recording = true;
    g_state.fetch_or(kRecording);
}

CTraceRecording::~CTraceRecording() {
    // Waits for a Line that is appending to m_lines; once the pointer is cleared under the lock,
    // later lines cannot reach the string being destroyed.
    CLock lock(g_captureLock);
    if (!m_recording)
        return;
    g_pRecording = nullptr;
    g_state.fetch_and(~kRecording);
}

std::string CTraceRecording::Lines() const {
    CLock lock(g_captureLock);
    return m_lines;
}

}  // namespace qlpos::trace
