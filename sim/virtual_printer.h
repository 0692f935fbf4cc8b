// CVirtualPrinter: a stand-in for the receipt printer that speaks the printer's side of the
// byte protocol over loopback TCP, a pseudo-terminal or a fake USB printer, for tests and for
// running the package without hardware.
//
// What it does with what it receives (every byte goes through CCommandParser):
// - ESC v (status request): replies one byte, 0x30 | 0x01 paper empty | 0x02 cover open |
//   0x04 near end, from the sensor state at the time of the request; unless a fault says
//   otherwise (muted, delayed, the next N requests ignored).
// - ESC p m t1 t2 (drawer kick): logged as a kick on pin 2 (m even) or pin 5 (m odd), on for
//   t1 x 2 ms and off for t2 x 2 ms.
// - ESC M n arms the card reader for the tracks n selects; 0x04 disarms it. A three-track
//   reader reads C: 1, D: 2, E: 1+2, G: 3, F: 1+2+3; a two-track reader C: 2, D: 3, E: 2+3;
//   any other n disarms. The read mode is good for one card: a swipe disarms it.
// - Everything else is recorded and logged, never answered.
//
// The log (CCommandLog) has one JSON object per command; with a render folder an object also
// names the PNG its command went to ("png"): every command from the first that prints, feeds
// or notes something on a receipt up to its cut. Settings and status requests before that
// name none, as they would otherwise name a picture that is never written when nothing
// follows them. Rendering (CRenderer) writes one PNG per cut into the folder, named by
// sequence number (receipt-0001.png, receipt-0002.png ...), and one for what was printed
// after the last cut when the printer stops; every PNG a log entry names is among them.
//
// Card reply (Swipe, while armed): STX, four header bytes (the read-mode byte n, then '1' or
// '0' for each of tracks 1, 2, 3: whether its field follows), then for each armed track that
// the card carries, in track order, its characters filled up to the ISO length (76, 37, 104)
// with the fill byte and ended by ETX, then LF. A track the card does not carry (empty text) has
// no field. A track longer than its ISO length is sent as it is, as a damaged read would be.
//
// Transports. TCP: one client at a time on a loopback address; the next is accepted after a
// drop or when the client closes. Pseudo-terminal: the printer holds the master and keeps a
// slave descriptor open (the host opens the slave path); the line runs raw, without IXON. A drop
// closes the pair and opens a new one under a new path (Endpoint tells it).
// Fake USB printer under ROOT (the layout the platform's usblp enumeration reads):
//   ROOT/sys/bus/usb/devices/BUS/idVendor       "3e8b\n"
//   ROOT/sys/bus/usb/devices/BUS/idProduct      e.g. "7b51\n"
//   ROOT/sys/bus/usb/devices/BUS/serial         e.g. "QLSIM0001\n" (absent for no serial)
//   ROOT/sys/bus/usb/devices/BUS/BUS:1.0/       the printer interface (bInterfaceClass "07")
//   ROOT/sys/class/usbmisc/lpN/device  ->  ../../../bus/usb/devices/BUS/BUS:1.0
//   ROOT/dev/usb/lpN  ->  /dev/pts/M            the data node: a pseudo-terminal slave, opened
//                                               with open(2) and used with read/write/poll
// (BUS is "1-1" and N is 0 unless UsbIdentity says otherwise). Unplug removes the node, the
// class entry and the device folder, then hangs up (the host's reads see end of stream and
// POLLHUP); Plug builds them again with a new pseudo-terminal. A drop is an unplug and a plug.
//
// Threads: one I/O thread per started printer does all the reading and writing. Every public
// function may be called from any thread; the Wait functions block the caller only.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/sync/mutex.h"
#include "sim/command_log.h"
#include "sim/command_parser.h"
#include "sim/history.h"
#include "sim/render/renderer.h"
#include "sim/transport.h"

namespace qlpos::sim {

constexpr BYTE kStatusBase = 0x30;
constexpr BYTE kStatusPaperEmpty = 0x01;
constexpr BYTE kStatusCoverOpen = 0x02;
constexpr BYTE kStatusNearEnd = 0x04;

constexpr BYTE kStx = 0x02;
constexpr BYTE kEtx = 0x03;
constexpr std::array<std::size_t, 3> kTrackLengths = {76, 37, 104};

struct SensorState {
    bool coverOpen = false;
    bool paperEmpty = false;
    bool nearEnd = false;
    bool operator==(const SensorState&) const = default;
};

// The status reply for a sensor state.
BYTE StatusByte(const SensorState& sensors);

enum class MsrReader { ThreeTrack, TwoTrack };

// The tracks (1 to 3, ascending) that read mode n arms on a reader; empty when n arms none.
std::vector<int> TracksForReadMode(MsrReader reader, BYTE n);

// The card reply for read mode n: see the header comment. tracks[k] is track k + 1's text.
std::vector<BYTE> CardReply(MsrReader reader, BYTE n, const std::array<std::string, 3>& tracks,
                            BYTE fill = 0x00);

// What the printer keeps in memory for its queries (Received, Commands, Log, Kicks,
// RenderedFiles, and the Wait functions that look at them): the most recent, within these
// bounds, so that a printer left running does not grow. The files (recordFile, logFile, the
// render folder) have everything. The defaults are many times what the longest test session
// receives (about 65 KB, 20 000 commands and 800 drawer kicks in a 3-second stress run).
// CountCommands and WaitForCommands count every command ever received, not just the kept ones.
struct HistoryLimits {
    std::size_t receivedBytes = std::size_t{1} << 20;  // the last bytes received
    std::size_t entries = 65536;                       // commands, log entries, kicks, files
    std::size_t entryBytes = std::size_t{4} << 20;     // commands and log entries (estimated)
};

struct PrinterOptions {
    std::filesystem::path recordFile;  // every received byte is appended here (none: empty)
    std::filesystem::path logFile;     // one JSON object a line per command (none: empty)
    MsrReader msrReader = MsrReader::ThreeTrack;
    BYTE trackFill = 0x00;            // fills card tracks up to their ISO lengths
    std::filesystem::path renderDir;  // the receipts as PNG files go here (none: empty)
    render::RenderOptions render;     // the paper: print width, page area, double-byte table
    HistoryLimits history;
};

struct DrawerKick {
    int pin = 2;  // 2 or 5
    int onMs = 0;
    int offMs = 0;
};

class CVirtualPrinter {
  public:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    explicit CVirtualPrinter(PrinterOptions options = {});
    ~CVirtualPrinter();  // Stop
    CVirtualPrinter(const CVirtualPrinter&) = delete;
    CVirtualPrinter& operator=(const CVirtualPrinter&) = delete;

    // Each starts the printer on one transport; false (LastError says why) when it cannot, or
    // when the printer already runs. host must be a loopback address ("localhost" is taken).
    bool StartTcp(std::uint16_t port = 0, std::string_view host = "127.0.0.1");
    bool StartPty();
    bool StartUsb(const std::filesystem::path& root, const UsbIdentity& identity = {});
    // Ends the I/O thread and the transport (a fake USB printer is unplugged). Idempotent.
    void Stop();

    std::string Endpoint() const;   // "tcp 127.0.0.1:PORT", "pty /dev/pts/N", "usb ROOT"
    std::uint16_t TcpPort() const;  // 0 unless on TCP
    std::string PtyPath() const;    // the slave path on a pseudo-terminal, else ""
    std::string LastError() const;

    // Sensors.
    void SetSensors(const SensorState& sensors);
    SensorState Sensors() const;

    // Faults. Muted: status requests get no reply. Delay: each reply leaves that long after
    // its request. IgnoreStatusRequests(n): the next n requests get no reply, later ones do.
    void SetMuted(bool muted);
    void SetReplyDelay(Milliseconds delay);
    void IgnoreStatusRequests(unsigned count);
    // Stall: once the printer has received bytes more bytes from now on (0: the next that
    // come), it reads nothing for duration, as a printer that stops taking data in the middle
    // of a large job; the host's writes then wait for it.
    void StallAfter(std::size_t bytes, Milliseconds duration);
    // Queues bytes for the host. False when there is no connection to send them on (a TCP
    // printer without a client, an unplugged USB printer); the bytes are then dropped.
    bool Send(std::span<const BYTE> bytes);
    bool Send(std::string_view bytes);
    // Line noise: bytes from a fixed pseudo-random sequence that holds no STX, no ESC and no
    // status byte, so a host that discards noise can still read what follows. A flood is the
    // same in bulk; it leaves as fast as the host reads, without blocking the caller.
    bool SendGarbage(std::size_t count);
    bool Flood(std::size_t count) { return SendGarbage(count); }
    // Hangs up on the host and waits for the next connection (see the header comment). The
    // bytes still queued for the old connection are dropped. False when not connected.
    bool Drop();
    // Fake USB printer only: take it off the bus and put it back.
    bool Unplug();
    bool Plug();

    // Card reader.
    bool MsrArmed() const;
    std::vector<int> MsrTracks() const;  // the armed tracks; empty when disarmed
    // Swipes a card carrying these track texts (empty: the track is not on the card). Sends
    // the card reply and disarms; false, and nothing sent, while the reader is disarmed.
    bool Swipe(std::string_view track1, std::string_view track2, std::string_view track3);
    // The same reply cut into pieces that leave gap apart, the first at once, as a slow link
    // would bring it. The reply's log entry shows the account number masked.
    bool SwipeInPieces(std::string_view track1, std::string_view track2, std::string_view track3,
                       std::size_t pieces, Milliseconds gap);

    // What was received, over all connections: the most recent within PrinterOptions::history
    // (all of it until then), oldest first.
    std::vector<BYTE> Received() const;
    std::vector<Command> Commands() const;
    std::vector<nlohmann::ordered_json> Log() const;  // the command log, as written to the log file
    // Commands of that name received since the start, kept or not.
    std::size_t CountCommands(std::string_view name) const;
    // The PNG files written, in order (see the header comment); the most recent as above.
    std::vector<std::filesystem::path> RenderedFiles() const;
    std::vector<DrawerKick> Kicks() const;
    // Replies handed to the transport so far (a delayed one counts when its delay is over).
    std::size_t StatusReplies() const;
    // Connections so far: TCP clients accepted; on a pty or USB printer the terminals opened
    // (the first at start, one more for each drop or plug).
    std::size_t Connections() const;
    bool Connected() const;

    // Each waits until the condition holds or the limit passes; true when it holds. Bytes are
    // looked for in the kept ones.
    bool WaitForCommands(std::string_view name, std::size_t count, Milliseconds limit) const;
    bool WaitForBytes(std::span<const BYTE> needle, Milliseconds limit) const;
    bool WaitForBytes(std::string_view needle, Milliseconds limit) const;
    bool WaitForConnections(std::size_t count, Milliseconds limit) const;
    bool WaitForStatusReplies(std::size_t count, Milliseconds limit) const;
    // Until everything queued for the host has been written to the transport.
    bool WaitUntilSent(Milliseconds limit) const;

  private:
    enum class Request { None, Drop, Unplug, Plug };
    struct DelayedReply {
        Clock::time_point due;
        std::vector<BYTE> bytes;
        bool statusReply = true;  // counted in StatusReplies; else a piece of a card reply
    };

    bool Start(std::unique_ptr<CTransport> transport, const std::string& error);
    bool RunRequest(Request request);
    void Run();
    void Wake() const;
    void HandleRequest() REQUIRES(m_mutex);
    void Receive(std::span<const BYTE> bytes);
    void OnCommand(Command&& command) REQUIRES(m_mutex);
    void WriteImage(render::RenderedImage&& image) REQUIRES(m_mutex);
    std::string ImageName(std::size_t number) const;
    void CloseConnection() REQUIRES(m_mutex);
    bool QueueLocked(std::span<const BYTE> bytes) REQUIRES(m_mutex);
    void DelayLocked(DelayedReply reply) REQUIRES(m_mutex);
    void LogLocked(nlohmann::ordered_json entry) REQUIRES(m_mutex);
    void KeepLocked(Command&& command) REQUIRES(m_mutex);
    std::size_t CountCommandsLocked(std::string_view name) const REQUIRES(m_mutex);
    bool HasConnectionLocked() const REQUIRES(m_mutex);
    template <typename Predicate>
    bool WaitFor(Milliseconds limit, Predicate predicate) const;

    const PrinterOptions m_options;
    int m_wakeFd = -1;  // eventfd that interrupts the I/O thread's poll
    std::thread m_thread;

    mutable CMutex m_mutex;
    mutable std::condition_variable m_changed;  // any observable state below changed
    std::unique_ptr<CTransport> m_transport;    // only the I/O thread uses it while it runs
    bool m_running GUARDED_BY(m_mutex) = false;
    bool m_stopping GUARDED_BY(m_mutex) = false;
    bool m_connected GUARDED_BY(m_mutex) = false;  // the transport has a connection descriptor
    std::string m_endpoint GUARDED_BY(m_mutex);
    std::string m_lastError GUARDED_BY(m_mutex);
    SensorState m_sensors GUARDED_BY(m_mutex);
    bool m_muted GUARDED_BY(m_mutex) = false;
    Milliseconds m_replyDelay GUARDED_BY(m_mutex){0};
    unsigned m_ignoreRequests GUARDED_BY(m_mutex) = 0;
    std::optional<std::size_t> m_stallAfter
        GUARDED_BY(m_mutex);  // bytes still to come before the stall; none: none armed
    Milliseconds m_stallFor GUARDED_BY(m_mutex){0};
    Clock::time_point m_stallUntil GUARDED_BY(m_mutex){};  // nothing is read before this
    BYTE m_msrMode GUARDED_BY(m_mutex) = 0;  // the armed read-mode byte; 0 when disarmed
    std::deque<BYTE> m_outgoing GUARDED_BY(m_mutex);
    std::vector<DelayedReply> m_delayed GUARDED_BY(m_mutex);  // in order of due time
    Request m_request GUARDED_BY(m_mutex) = Request::None;
    bool m_requestResult GUARDED_BY(m_mutex) = false;
    std::uint64_t m_requestsDone GUARDED_BY(m_mutex) = 0;
    CByteHistory m_received GUARDED_BY(m_mutex);
    CHistory<Command> m_commands GUARDED_BY(m_mutex);
    std::map<std::string, std::size_t, std::less<>> m_commandCounts
        GUARDED_BY(m_mutex);  // by name, since the start
    CHistory<nlohmann::ordered_json> m_log GUARDED_BY(m_mutex);
    CHistory<DrawerKick> m_kicks GUARDED_BY(m_mutex);
    std::size_t m_statusReplies GUARDED_BY(m_mutex) = 0;
    std::size_t m_connections GUARDED_BY(m_mutex) = 0;
    std::uint32_t m_noiseState GUARDED_BY(m_mutex) = 0x2545F491u;
    CCommandParser m_parser GUARDED_BY(m_mutex);   // used by the I/O thread, under m_mutex
    CCommandLog m_commandLog GUARDED_BY(m_mutex);  // the same
    std::unique_ptr<render::CRenderer> m_renderer
        GUARDED_BY(m_mutex);  // the same; null without a render folder
    CHistory<std::filesystem::path> m_renderedFiles GUARDED_BY(m_mutex);
    std::ofstream m_record GUARDED_BY(m_mutex);
    std::ofstream m_logFile GUARDED_BY(m_mutex);
};

}  // namespace qlpos::sim
