/*
 * Plays a receipt printer towards a host: it takes bytes from a transport, cuts them into
 * commands, answers status requests and card swipes, and keeps a history that callers can query or
 * wait on. One I/O thread, Run, does the reading and writing; public methods change shared state
 * under m_mutex and wake it through an eventfd. Received bytes go through Receive and the parser
 * to OnCommand, which logs, renders and reacts. Replies wait in m_delayed, sorted by due time,
 * then move to m_outgoing, from where Run writes them. Drop, Unplug and Plug are posted to the I/O
 * thread because they replace descriptors it polls, and m_changed announces progress to waiting
 * callers.
 */
#include "sim/virtual_printer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "sim/render/sheet.h"

#include "sim/card_swipe.h"

namespace qlpos::sim {
namespace {

constexpr BYTE kLf = 0x0A;
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kWriteChunk = 65536;
// Requests to the I/O thread are quick; this only guards against a wedged thread.
constexpr auto kRequestLimit = std::chrono::seconds(10);

// Leaves out STX, ESC and bytes with bits 4 and 5 both set: 0x35 & 0x30 is 0x30 and is rejected,
// 0x45 & 0x30 is 0 and passes.
bool IsNoise(BYTE b) {
    return b != kStx && b != kEsc && (b & 0x30) != 0x30;
}

// Estimates of what a kept entry costs in memory: its own size and what it holds on the heap.
std::size_t Footprint(const Command& command) {
    return sizeof(Command) + command.bytes.capacity() + command.name.capacity();
}

// Recursive: an object adds its keys and the footprint of its values, an array that of its items.
// Numbers, booleans and null live inside the value itself and add nothing more.
std::size_t Footprint(const nlohmann::ordered_json& value) {
    std::size_t bytes = sizeof(nlohmann::ordered_json);
    if (value.is_string()) {
        bytes += sizeof(std::string) + value.get_ref<const std::string&>().capacity();
    } else if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            bytes += sizeof(std::string) + key.size() + Footprint(item);
    } else if (value.is_array()) {
        for (const auto& item : value)
            bytes += Footprint(item);
    }
    return bytes;
}

}  // namespace

// The conditions are independent bits over the base value, so several can be reported in one byte.
BYTE StatusByte(const SensorState& sensors) {
    BYTE status = kStatusBase;
    if (sensors.paperEmpty)
        status |= kStatusPaperEmpty;
    if (sensors.coverOpen)
        status |= kStatusCoverOpen;
    if (sensors.nearEnd)
        status |= kStatusNearEnd;
    return status;
}

// Gives the tracks that a read mode arms. The same letter depends on the reader: 'C' means track 1
// on a three-track reader and track 2 on the other kind. An empty result means the letter arms
// nothing, which also covers 0, the disarmed state.
std::vector<int> TracksForReadMode(MsrReader reader, BYTE n) {
    if (reader == MsrReader::ThreeTrack) {
        switch (n) {
            case 'C':
                return {1};
            case 'D':
                return {2};
            case 'E':
                return {1, 2};
            case 'F':
                return {1, 2, 3};
            case 'G':
                return {3};
            default:
                return {};
        }
    }
    switch (n) {
        case 'C':
            return {2};
        case 'D':
            return {3};
        case 'E':
            return {2, 3};
        default:
            return {};
    }
}

// Builds STX, the mode letter, three presence flags, the data of the tracks sent with ETX after
// each, and a final LF. In mode 'E' on a reader that is not three-track, with data for track 2
// only, the flags are 0, 1, 0 and one block follows. With no data at all the reply is six bytes:
// STX, the letter, three '0' and LF.
std::vector<BYTE> CardReply(MsrReader reader, BYTE n, const std::array<std::string, 3>& tracks,
                            BYTE fill) {
    const std::vector<int> armed = TracksForReadMode(reader, n);
    std::array<bool, 3> sent{};
    for (int track = 1; track <= 3; ++track) {
        // A track goes out only if the mode arms it and the card has data on it; an armed but
        // empty track is flagged '0' and has no block.
        sent[track - 1] = std::find(armed.begin(), armed.end(), track) != armed.end() &&
                          !tracks[track - 1].empty();
    }
    std::vector<BYTE> reply = {kStx, n};
    for (const bool present : sent)
        reply.push_back(present ? '1' : '0');
    for (std::size_t k = 0; k < 3; ++k) {
        if (!sent[k])
            continue;
        reply.insert(reply.end(), tracks[k].begin(), tracks[k].end());
        // Short data is padded to the track's full length; longer data goes out uncut. The test
        // also keeps the unsigned subtraction from wrapping.
        if (tracks[k].size() < kTrackLengths[k])
            reply.insert(reply.end(), kTrackLengths[k] - tracks[k].size(), fill);
        reply.push_back(kEtx);
    }
    reply.push_back(kLf);
    return reply;
}

// An eventfd that could not be made is not reported here; Start refuses to run without one.
// Rendered files are pushed with size 0, so their history is bounded by the number of entries.
CVirtualPrinter::CVirtualPrinter(PrinterOptions options)
    : m_options(std::move(options)),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_received(m_options.history.receivedBytes),
      m_commands(m_options.history.entries, m_options.history.entryBytes),
      m_log(m_options.history.entries, m_options.history.entryBytes),
      m_kicks(m_options.history.entries, m_options.history.entries * sizeof(DrawerKick)),
      m_commandLog(m_options.render.doubleByteCodePage),
      m_renderedFiles(m_options.history.entries, SIZE_MAX) {}

CVirtualPrinter::~CVirtualPrinter() {
    Stop();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

// The transport is opened before Start takes the lock; if Start refuses, it is destroyed there and
// its descriptors close. Opening errors travel through Start so that they end up in m_lastError.
bool CVirtualPrinter::StartTcp(std::uint16_t port, std::string_view host) {
    std::string error;
    auto transport = OpenTcpTransport(host, port, &error);
    return Start(std::move(transport), error);
}

bool CVirtualPrinter::StartPty() {
    std::string error;
    auto transport = OpenPtyTransport(&error);
    return Start(std::move(transport), error);
}

bool CVirtualPrinter::StartUsb(const std::filesystem::path& root, const UsbIdentity& identity) {
    std::string error;
    auto transport = OpenUsbTransport(root, identity, &error);
    return Start(std::move(transport), error);
}

// Opens what the options ask for, then starts the I/O thread. On failure it closes the files
// opened so far and leaves m_running false, so Start can be tried again.
bool CVirtualPrinter::Start(std::unique_ptr<CTransport> transport, const std::string& error) {
    CLock lock(m_mutex);
    if (m_running) {
        m_lastError = "the printer already runs";
        return false;
    }
    if (!transport || m_wakeFd < 0) {
        m_lastError = transport ? "eventfd failed" : error;
        return false;
    }
    if (!m_options.recordFile.empty()) {
        m_record.open(m_options.recordFile, std::ios::binary | std::ios::app);
        if (!m_record) {
            m_lastError = "cannot open " + m_options.recordFile.string();
            return false;
        }
    }
    if (!m_options.logFile.empty()) {
        m_logFile.open(m_options.logFile, std::ios::app);
        if (!m_logFile) {
            m_record.close();
            m_lastError = "cannot open " + m_options.logFile.string();
            return false;
        }
    }
    // The renderer outlives Stop, so image numbers continue after a restart instead of overwriting
    // the earlier files of this object.
    if (!m_options.renderDir.empty() && !m_renderer) {
        std::error_code error;
        std::filesystem::create_directories(m_options.renderDir, error);
        if (error) {
            m_record.close();
            m_logFile.close();
            m_lastError = "cannot create " + m_options.renderDir.string();
            return false;
        }
        m_renderer = std::make_unique<render::CRenderer>(
            m_options.render, [this](render::RenderedImage&& image)
                                  REQUIRES(m_mutex) { WriteImage(std::move(image)); });
    }
    m_transport = std::move(transport);
    m_endpoint = m_transport->Endpoint();
    // A pseudo-terminal or USB printer has its descriptor at once and counts as connected from the
    // start; TCP waits for Accept.
    m_connected = m_transport->ConnectionFd() >= 0;
    if (m_connected)
        ++m_connections;
    m_parser.Reset();
    m_stopping = false;
    m_running = true;
    // Comes last because Run reads the transport and flags straight away. Its first lock waits
    // until this method releases the mutex.
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Returns at once when not running, so the destructor can call it after an explicit Stop.
void CVirtualPrinter::Stop() {
    {
        CLock lock(m_mutex);
        if (!m_running)
            return;
        m_stopping = true;
    }
    // The lock must be free before the join: Run needs the mutex to see m_stopping and to flush
    // the parser, and holding it here would deadlock.
    Wake();
    m_thread.join();
    CLock lock(m_mutex);
    m_transport.reset();
    m_running = false;
    m_connected = false;
    m_outgoing.clear();
    m_delayed.clear();
    // Runs under the mutex because finishing may hand an image to WriteImage, which requires it.
    // The thread has ended by now, so a command flushed at its end is already on the paper.
    if (m_renderer)
        m_renderer->Finish();
    m_record.close();
    m_logFile.close();
    m_changed.notify_all();
}

void CVirtualPrinter::Wake() const {
    const std::uint64_t one = 1;
    // The result can be ignored: a non-blocking eventfd refuses the write only when its counter is
    // full, and then it is readable and wakes the poll anyway.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

std::string CVirtualPrinter::Endpoint() const {
    CLock lock(m_mutex);
    return m_endpoint;
}

std::uint16_t CVirtualPrinter::TcpPort() const {
    const std::string endpoint = Endpoint();
    if (endpoint.rfind("tcp ", 0) != 0)
        return 0;
    return static_cast<std::uint16_t>(std::stoul(endpoint.substr(endpoint.rfind(':') + 1)));
}

std::string CVirtualPrinter::PtyPath() const {
    const std::string endpoint = Endpoint();
    return endpoint.rfind("pty ", 0) == 0 ? endpoint.substr(4) : std::string();
}

std::string CVirtualPrinter::LastError() const {
    CLock lock(m_mutex);
    return m_lastError;
}

// A status byte is made when the request is handled, so a change here does not alter a reply
// already waiting in m_delayed.
void CVirtualPrinter::SetSensors(const SensorState& sensors) {
    CLock lock(m_mutex);
    m_sensors = sensors;
}

SensorState CVirtualPrinter::Sensors() const {
    CLock lock(m_mutex);
    return m_sensors;
}

// Muting loses the status requests that arrive from now on; replies already waiting still go out,
// and the requests are still logged.
void CVirtualPrinter::SetMuted(bool muted) {
    CLock lock(m_mutex);
    m_muted = muted;
}

void CVirtualPrinter::SetReplyDelay(Milliseconds delay) {
    CLock lock(m_mutex);
    m_replyDelay = std::max(delay, Milliseconds(0));
}

// Stops reading for the given time once that many more bytes have arrived, while writing goes on.
// Zero starts the stall now.
void CVirtualPrinter::StallAfter(std::size_t bytes, Milliseconds duration) {
    CLock lock(m_mutex);
    m_stallAfter = bytes;
    m_stallFor = duration;
    if (bytes == 0) {
        m_stallUntil = Clock::now() + duration;
        m_stallAfter.reset();
    }
    // Makes a poll already under way return, so that the next one leaves out reading and gets a
    // timeout that ends with the stall.
    Wake();
}

void CVirtualPrinter::IgnoreStatusRequests(unsigned count) {
    CLock lock(m_mutex);
    m_ignoreRequests = count;
}

bool CVirtualPrinter::HasConnectionLocked() const {
    return m_running && m_connected;
}

// Without a connection the bytes are refused, not kept for the next one.
bool CVirtualPrinter::QueueLocked(std::span<const BYTE> bytes) {
    if (!HasConnectionLocked())
        return false;
    m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end());
    return true;
}

bool CVirtualPrinter::Send(std::span<const BYTE> bytes) {
    bool queued;
    {
        CLock lock(m_mutex);
        queued = QueueLocked(bytes);
    }
    // Woken after the lock is released, so the I/O thread does not run straight into a held mutex.
    Wake();
    return queued;
}

bool CVirtualPrinter::Send(std::string_view bytes) {
    return Send(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
}

// Unsuitable bytes are skipped, not replaced, so the generator may take more steps than there are
// bytes sent. Its state carries over between calls, and a second call continues the sequence.
bool CVirtualPrinter::SendGarbage(std::size_t count) {
    std::vector<BYTE> noise;
    noise.reserve(count);
    {
        CLock lock(m_mutex);
        // The state must not be zero, because xorshift maps zero to itself and the noise would be
        // nothing but zero bytes.
        while (noise.size() < count) {
            // xorshift32: cheap, and the same sequence on every run.
            m_noiseState ^= m_noiseState << 13;
            m_noiseState ^= m_noiseState >> 17;
            m_noiseState ^= m_noiseState << 5;
            const auto b = static_cast<BYTE>(m_noiseState >> 24);
            if (IsNoise(b))
                noise.push_back(b);
        }
    }
    return Send(noise);
}

// Posts the request in the single slot m_request and sleeps until the I/O thread has answered.
// Gives false when the printer is stopped, the time limit passes or the transport reports failure.
bool CVirtualPrinter::RunRequest(Request request) {
    CLock lock(m_mutex);
    // One request at a time: a second caller waits for the first to be answered.
    if (!m_changed.wait_for(
            lock.Std(), kRequestLimit,
            [&]() REQUIRES(m_mutex) { return !m_running || m_request == Request::None; }) ||
        !m_running)
        return false;
    m_request = request;
    // The count of answered requests serves as a ticket: it exceeds this value once HandleRequest
    // has run, whereas m_request may by then already hold another caller's request.
    const std::uint64_t ticket = m_requestsDone;
    Wake();
    if (!m_changed.wait_for(
            lock.Std(), kRequestLimit,
            [&]() REQUIRES(m_mutex) { return !m_running || m_requestsDone > ticket; }) ||
        m_requestsDone == ticket)
        return false;
    return m_requestResult;
}

bool CVirtualPrinter::Drop() {
    return RunRequest(Request::Drop);
}
bool CVirtualPrinter::Unplug() {
    return RunRequest(Request::Unplug);
}
bool CVirtualPrinter::Plug() {
    return RunRequest(Request::Plug);
}

bool CVirtualPrinter::MsrArmed() const {
    CLock lock(m_mutex);
    return m_msrMode != 0;
}

std::vector<int> CVirtualPrinter::MsrTracks() const {
    CLock lock(m_mutex);
    return TracksForReadMode(m_options.msrReader, m_msrMode);
}

bool CVirtualPrinter::Swipe(std::string_view track1, std::string_view track2,
                            std::string_view track3) {
    return SwipeInPieces(track1, track2, track3, 1, Milliseconds(0));
}

// Sends a card reply for the armed mode, split into pieces that are gap apart. Fails when the
// reader is not armed or no host is connected. An empty string stands for a track without data.
bool CVirtualPrinter::SwipeInPieces(std::string_view track1, std::string_view track2,
                                    std::string_view track3, std::size_t pieces, Milliseconds gap) {
    {
        CLock lock(m_mutex);
        if (m_msrMode == 0 || !HasConnectionLocked())
            return false;
        const std::array<std::string, 3> tracks = {std::string(track1), std::string(track2),
                                                   std::string(track3)};
        const std::vector<BYTE> reply =
            CardReply(m_options.msrReader, m_msrMode, tracks, m_options.trackFill);
        std::vector<int> sent;
        for (const int track : TracksForReadMode(m_options.msrReader, m_msrMode)) {
            if (!tracks[static_cast<std::size_t>(track - 1)].empty())
                sent.push_back(track);
        }
        const auto split = SplitReply(reply, pieces);
        // The reply leaves whole: status replies due while it is under way follow it. The
        // pieces go the way delayed replies go, so that one already due leaves before them.
        const auto now = Clock::now();
        const auto last = now + gap * static_cast<int>(split.size() - 1);
        // With three pieces 50 ms apart, they are due at 0, 50 and 100 ms; a reply due at 30 ms
        // would land between them and moves to 100 ms plus one microsecond.
        for (DelayedReply& pending : m_delayed) {
            if (pending.due > now && pending.due <= last)
                pending.due = last + std::chrono::microseconds(1);
        }
        // Moving due times can break the order that Run and DelayLocked rely on. A stable sort
        // keeps replies that now share one due time in their earlier order.
        std::stable_sort(
            m_delayed.begin(), m_delayed.end(),
            [](const DelayedReply& a, const DelayedReply& b) { return a.due < b.due; });
        for (std::size_t k = 0; k < split.size(); ++k)
            DelayLocked({now + gap * static_cast<int>(k), split[k], false});
        LogLocked(DescribeCardReply(sent, tracks, reply.size()));
        // One arming serves one swipe: the host has to send a read mode again before the next
        // card.
        m_msrMode = 0;
    }
    Wake();
    return true;
}

// Returns a copy, as the other history getters do, so the caller can go through it while the I/O
// thread keeps adding.
std::vector<BYTE> CVirtualPrinter::Received() const {
    CLock lock(m_mutex);
    return {m_received.Bytes().begin(), m_received.Bytes().end()};
}

std::vector<Command> CVirtualPrinter::Commands() const {
    CLock lock(m_mutex);
    return m_commands.Entries();
}

std::vector<nlohmann::ordered_json> CVirtualPrinter::Log() const {
    CLock lock(m_mutex);
    return m_log.Entries();
}

// Counts come from a map of their own, not from m_commands, whose size is limited by the history
// options.
std::size_t CVirtualPrinter::CountCommandsLocked(std::string_view name) const {
    const auto found = m_commandCounts.find(name);
    return found == m_commandCounts.end() ? 0 : found->second;
}

std::size_t CVirtualPrinter::CountCommands(std::string_view name) const {
    CLock lock(m_mutex);
    return CountCommandsLocked(name);
}

std::vector<DrawerKick> CVirtualPrinter::Kicks() const {
    CLock lock(m_mutex);
    return m_kicks.Entries();
}

std::size_t CVirtualPrinter::StatusReplies() const {
    CLock lock(m_mutex);
    return m_statusReplies;
}

std::size_t CVirtualPrinter::Connections() const {
    CLock lock(m_mutex);
    return m_connections;
}

bool CVirtualPrinter::Connected() const {
    CLock lock(m_mutex);
    return m_connected;
}

// The predicate runs with the mutex held and is tested before sleeping, so a condition already met
// returns at once. At the limit the result is the predicate's last value.
template <typename Predicate>
bool CVirtualPrinter::WaitFor(Milliseconds limit, Predicate predicate) const {
    CLock lock(m_mutex);
    return m_changed.wait_for(lock.Std(), limit, predicate);
}

bool CVirtualPrinter::WaitForCommands(std::string_view name, std::size_t count,
                                      Milliseconds limit) const {
    return WaitFor(limit, [&]() REQUIRES(m_mutex) { return CountCommandsLocked(name) >= count; });
}

// Searches the retained bytes from the beginning at each wake-up, so a sequence split over several
// reads is found. An empty sequence matches as soon as one byte is held.
bool CVirtualPrinter::WaitForBytes(std::span<const BYTE> needle, Milliseconds limit) const {
    return WaitFor(limit, [&]() REQUIRES(m_mutex) {
        const std::deque<BYTE>& received = m_received.Bytes();
        return std::search(received.begin(), received.end(), needle.begin(), needle.end()) !=
               received.end();
    });
}

bool CVirtualPrinter::WaitForBytes(std::string_view needle, Milliseconds limit) const {
    return WaitForBytes(std::span(reinterpret_cast<const BYTE*>(needle.data()), needle.size()),
                        limit);
}

bool CVirtualPrinter::WaitForConnections(std::size_t count, Milliseconds limit) const {
    return WaitFor(limit, [&]() REQUIRES(m_mutex) { return m_connections >= count; });
}

bool CVirtualPrinter::WaitForStatusReplies(std::size_t count, Milliseconds limit) const {
    return WaitFor(limit, [&]() REQUIRES(m_mutex) { return m_statusReplies >= count; });
}

// Empty means handed to the system, not read by the host. Replies still waiting in m_delayed are
// not considered, and a hang-up empties the queue too.
bool CVirtualPrinter::WaitUntilSent(Milliseconds limit) const {
    return WaitFor(limit, [&]() REQUIRES(m_mutex) { return m_outgoing.empty(); });
}

std::vector<std::filesystem::path> CVirtualPrinter::RenderedFiles() const {
    CLock lock(m_mutex);
    return m_renderedFiles.Entries();
}

// Four digits at least: 7 gives receipt-0007.png and 12345 gives receipt-12345.png.
std::string CVirtualPrinter::ImageName(std::size_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "receipt-%04zu.png", number);
    return name;
}

// With m_mutex held: the renderer finished an image.
void CVirtualPrinter::WriteImage(render::RenderedImage&& image) {
    const std::filesystem::path path = m_options.renderDir / ImageName(m_renderer->ImagesDone());
    std::string error;
    if (render::WritePng(render::ComposeSheet(image), path.string(), &error))
        m_renderedFiles.Push(path, 0);
    else
        m_lastError = error;
    m_changed.notify_all();
}

// Runs for commands from the parser, with m_mutex held: log record first, then rendering, then the
// printer's reaction. A command that yields no record is kept and counted, but is neither logged
// nor acted on.
void CVirtualPrinter::OnCommand(Command&& command) {
    std::optional<nlohmann::ordered_json> record = m_commandLog.Record(command);
    if (m_renderer) {
        // The record names the picture the command shows on: the one it ended (a cut), or the
        // one in progress once something is on it. A setting or status request while nothing
        // is, names none: if nothing follows before the stream ends, no picture is written.
        const std::size_t before = m_renderer->ImagesDone();
        m_renderer->Render(command);
        if (record && (m_renderer->ImagesDone() > before || m_renderer->ImageStarted()))
            (*record)["png"] = ImageName(before + 1);
    }
    if (!record) {
        KeepLocked(std::move(command));
        return;
    }
    nlohmann::ordered_json& entry = *record;
    if (command.name == "status-request") {
        if (m_muted) {
            // A switched-off printer: the request is lost.
        } else if (m_ignoreRequests > 0) {
            --m_ignoreRequests;
        } else {
            // A card reply under way leaves whole: the status follows its last piece.
            auto due = Clock::now() + m_replyDelay;
            for (const DelayedReply& pending : m_delayed) {
                if (!pending.statusReply)
                    due = std::max(due, pending.due);
            }
            // The sensors are read now, while the reply may leave later. If it is due together
            // with the last card piece, DelayLocked still places it behind.
            DelayLocked({due, {StatusByte(m_sensors)}, true});
        }
    } else if (command.name == "drawer-kick") {
        m_kicks.Push(
            {entry["pin"].get<int>(), entry["on_ms"].get<int>(), entry["off_ms"].get<int>()},
            sizeof(DrawerKick));
    } else if (command.name == "msr-read-mode") {
        // A command cut off by a hang-up may lack its parameter; 0 then arms nothing.
        const BYTE n = command.bytes.size() > 2 ? command.bytes[2] : 0;
        const std::vector<int> tracks = TracksForReadMode(m_options.msrReader, n);
        // A letter this reader does not know also disarms one armed before, and the log shows an
        // empty track list.
        m_msrMode = tracks.empty() ? 0 : n;
        entry["tracks"] = tracks;
    } else if (command.name == "msr-disarm") {
        m_msrMode = 0;
    }
    // Logged only after the branches above, since they may add to the entry. The command is moved
    // last because its name and bytes are needed until then.
    LogLocked(std::move(entry));
    KeepLocked(std::move(command));
}

void CVirtualPrinter::KeepLocked(Command&& command) {
    const auto counted = m_commandCounts.find(command.name);
    if (counted != m_commandCounts.end())
        ++counted->second;
    else
        m_commandCounts.emplace(command.name, 1);
    // Measured in a separate step: once moved from, the command would no longer show the memory it
    // holds.
    const std::size_t bytes = Footprint(command);
    m_commands.Push(std::move(command), bytes);
}

// Writes one JSON object per line and flushes it, so someone following the file sees entries as
// they happen.
void CVirtualPrinter::LogLocked(nlohmann::ordered_json entry) {
    if (m_logFile.is_open())
        m_logFile << entry.dump() << '\n' << std::flush;
    const std::size_t bytes = Footprint(entry);
    m_log.Push(std::move(entry), bytes);
}

// Keeps m_delayed sorted by due time, which lets Run look at the front only. upper_bound puts a
// reply behind those due at the same moment, so equal times leave in the order they were added.
void CVirtualPrinter::DelayLocked(DelayedReply reply) {
    const auto at =
        std::upper_bound(m_delayed.begin(), m_delayed.end(), reply.due,
                         [](Clock::time_point due, const DelayedReply& r) { return due < r.due; });
    m_delayed.insert(at, std::move(reply));
}

void CVirtualPrinter::Receive(std::span<const BYTE> bytes) {
    CLock lock(m_mutex);
    m_received.Append(bytes);
    if (m_stallAfter) {
        // The chunk that reaches the count is still processed whole. With 5000 set and reads of
        // 4096, the first leaves 904 and the second starts the stall.
        if (*m_stallAfter <= bytes.size()) {
            m_stallUntil = Clock::now() + m_stallFor;
            m_stallAfter.reset();
        } else {
            *m_stallAfter -= bytes.size();
        }
    }
    if (m_record.is_open()) {
        // The raw bytes are recorded before parsing, so the file holds the stream as it came,
        // whatever the parser makes of it.
        m_record.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        m_record.flush();
    }
    m_parser.Feed(bytes,
                  [this](Command&& command) REQUIRES(m_mutex) { OnCommand(std::move(command)); });
    m_changed.notify_all();
}

// With m_mutex held, after the transport lost or replaced its connection: what was pending
// for the old connection goes, and a command cut off by the hang-up is logged as it came.
void CVirtualPrinter::CloseConnection() {
    // Must come before the clearing below: a flushed command can still queue a status reply, which
    // belongs to the old connection and has to go with the rest.
    m_parser.Flush([this](Command&& command) REQUIRES(m_mutex) { OnCommand(std::move(command)); });
    m_outgoing.clear();
    m_delayed.clear();
    m_connected = m_transport->ConnectionFd() >= 0;
    m_endpoint = m_transport->Endpoint();
    m_changed.notify_all();
}

// With m_mutex held, on the I/O thread.
void CVirtualPrinter::HandleRequest() {
    bool result = false;
    switch (m_request) {
        case Request::Drop:
            result = m_transport->Drop();
            break;
        case Request::Unplug:
            result = m_transport->Unplug();
            break;
        case Request::Plug:
            result = m_transport->Plug();
            break;
        case Request::None:
            return;
    }
    const bool before = m_connected;
    CloseConnection();
    // Dropping a pseudo-terminal brings a new pair and counts as a connection; dropping a TCP
    // client leaves none until Accept. Plugging in a printer that was already connected is not a
    // new one.
    if (m_connected && (m_request != Request::Plug || !before) && result)
        ++m_connections;
    m_requestResult = result;
    m_request = Request::None;
    // Result, free slot and count change under one lock, so a caller that sees the higher count
    // finds the result in place.
    ++m_requestsDone;
    m_changed.notify_all();
}

// Each round works out what to wait for, polls, serves a posted request, takes a client, reads
// once and then writes once. Transport calls outside requests run without the mutex, so slow I/O
// does not block the public methods.
void CVirtualPrinter::Run() {
    std::vector<BYTE> buffer(kReadChunk);
    std::vector<BYTE> pending;
    for (;;) {
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {m_wakeFd, POLLIN, 0};
        const int listenFd = m_transport->ListenFd();
        const int connectionFd = m_transport->ConnectionFd();
        int timeout = -1;
        bool wantWrite;
        bool stalled;
        {
            CLock lock(m_mutex);
            if (m_stopping)
                break;
            // Writability is polled for only when there is something to send; an idle connection
            // is nearly always writable and the loop would spin.
            wantWrite = !m_outgoing.empty();
            if (!m_delayed.empty()) {
                // Rounded up: a reply due in 0.4 ms would otherwise give a timeout of 0 and a busy
                // loop until it is due. One already overdue comes out negative and is raised to 0.
                const auto wait =
                    std::chrono::ceil<Milliseconds>(m_delayed.front().due - Clock::now());
                timeout = static_cast<int>(std::max<long long>(wait.count(), 0));
            }
            const auto now = Clock::now();
            stalled = now < m_stallUntil;
            if (stalled) {
                const auto wait = std::chrono::ceil<Milliseconds>(m_stallUntil - now);
                const int left = static_cast<int>(wait.count());
                // Takes the nearer of the two deadlines; -1 stands for none and must not win the
                // minimum.
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
        }
        // Index 0 belongs to the wake descriptor, so here it can mean that the descriptor was not
        // polled.
        nfds_t listenIndex = 0;
        nfds_t connectionIndex = 0;
        if (listenFd >= 0) {
            listenIndex = count;
            fds[count++] = {listenFd, POLLIN, 0};
        }
        if (connectionFd >= 0) {
            connectionIndex = count;
            fds[count++] = {connectionFd,
                            static_cast<short>((stalled ? 0 : POLLIN) | (wantWrite ? POLLOUT : 0)),
                            0};
        }
        // After an interrupted poll the revents are still the zeros set above, so the round goes
        // on as if nothing was ready.
        if (poll(fds, count, timeout) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            // Reading resets the eventfd counter to zero, so several wake-ups since the last round
            // are settled together.
            [[maybe_unused]] const ssize_t got = read(m_wakeFd, &value, sizeof value);
        }
        {
            CLock lock(m_mutex);
            if (m_stopping)
                break;
            if (m_request != Request::None) {
                HandleRequest();
                continue;  // the descriptors polled above may be gone
            }
        }
        if (listenIndex != 0 && (fds[listenIndex].revents & POLLIN) && m_transport->Accept()) {
            CLock lock(m_mutex);
            m_connected = true;
            ++m_connections;
            m_changed.notify_all();
        }
        {
            // A stall that began while the poll waited holds back what it found to read.
            CLock lock(m_mutex);
            stalled = Clock::now() < m_stallUntil;
        }
        if (connectionIndex != 0 && !stalled &&
            (fds[connectionIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            // One read a round, up to 4096 bytes; what is left makes the next poll return at once,
            // so replies get their turn in between.
            const ssize_t got = m_transport->Read(buffer.data(), buffer.size());
            if (got > 0) {
                Receive(std::span(buffer.data(), static_cast<std::size_t>(got)));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The transport lets go first, because CloseConnection asks it whether a
                // connection remains. A pseudo-terminal ignores the call and stays connected.
                m_transport->PeerGone();
                CLock lock(m_mutex);
                CloseConnection();
                continue;
            }
        }

        // Replies that are due join the outgoing bytes, then as much as the host takes goes.
        std::size_t chunk;
        {
            CLock lock(m_mutex);
            const auto now = Clock::now();
            while (!m_delayed.empty() && m_delayed.front().due <= now) {
                const DelayedReply reply = std::move(m_delayed.front());
                m_delayed.erase(m_delayed.begin());
                // A reply that falls due without a connection is dropped, and only status replies
                // that were really queued are counted.
                if (QueueLocked(reply.bytes) && reply.statusReply) {
                    ++m_statusReplies;
                    m_changed.notify_all();
                }
            }
            chunk = std::min(m_outgoing.size(), kWriteChunk);
            // Copied so that the write can run without the mutex. The originals stay queued until
            // the outcome is known.
            pending.assign(m_outgoing.begin(),
                           m_outgoing.begin() + static_cast<std::ptrdiff_t>(chunk));
        }
        if (chunk == 0 || m_transport->ConnectionFd() < 0)
            continue;
        const ssize_t written = m_transport->Write(pending.data(), chunk);
        if (written > 0) {
            CLock lock(m_mutex);
            // Removes just what was accepted: if 20000 of a 65536-byte chunk were taken, the rest
            // goes out in later rounds. Other threads only append while this one runs, so the
            // front is still what was written.
            m_outgoing.erase(m_outgoing.begin(), m_outgoing.begin() + written);
            // Lets WaitUntilSent check again whether the queue is empty.
            m_changed.notify_all();
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            m_transport->PeerGone();
            CLock lock(m_mutex);
            CloseConnection();
        }
    }
    CLock lock(m_mutex);
    // A command left incomplete when the printer stops is still logged and rendered, before Stop
    // finishes the renderer and closes the files.
    m_parser.Flush([this](Command&& command) REQUIRES(m_mutex) { OnCommand(std::move(command)); });
    m_changed.notify_all();
}

}  // namespace qlpos::sim
