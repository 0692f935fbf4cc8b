// The virtual printer's reading of the host's byte stream: a streaming parser that cuts the
// stream into commands, text runs and unknown bytes, and the table of command forms that
// tells how long each command is.
//
// Contract:
// - Feed takes bytes in chunks of any size, split anywhere; the commands it reports do not
//   depend on where the stream was split. A text run ends at the next byte that is not text (a
//   command or a control byte), at Flush, or when it reaches kMaxRunLength bytes.
// - Every command whose form is in the table is taken whole, with the parameter and data bytes
//   its form announces (raster rows, barcode data, two-dimensional symbol data), so data bytes
//   are never read as commands. An ESC or GS followed by a byte the table does not know is
//   reported as "unknown" with those two bytes; the bytes after it are read afresh.
// - Nothing is refused and nothing throws: any input yields some sequence of commands.
// - A command's stored bytes stop at kMaxStoredBytes; its length counts all of them.
// - Not thread-safe: one parser belongs to one reader.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace qlpos::sim {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kGs = 0x1D;

// How much of a command is known from the bytes seen so far.
struct CommandLength {
    enum Kind {
        More,      // the header is not complete yet: feed another byte
        Total,     // the command is `bytes` long, header included
        UntilNul,  // the header is complete; data follows up to and including a NUL byte
    };
    Kind kind;
    std::size_t bytes;
};

// One form of command: its two leading bytes (ESC or GS, then the command byte) or a single
// control byte, its name in the log, how its length follows from its leading bytes, and how
// its parameters read in the log.
struct CommandForm {
    BYTE lead;    // ESC, GS, or the control byte itself
    BYTE second;  // the command byte after ESC or GS; unused for a control byte
    const char* name;
    CommandLength (*length)(std::span<const BYTE> head);
    void (*describe)(std::span<const BYTE> bytes, nlohmann::ordered_json& fields);
};

// The forms the parser knows, in no particular order.
std::span<const CommandForm> CommandForms();

// A piece of the stream as the parser cut it.
struct Command {
    std::string name;         // a form's name, or "text", "data" (control bytes), "unknown"
    std::vector<BYTE> bytes;  // its bytes, at most kMaxStoredBytes of them
    std::size_t length = 0;   // its full length in the stream
    const CommandForm* form = nullptr;  // null for text, data and unknown
};

// The command as one JSON object: {"cmd": name, parameters...}. Text reads as ISO-8859-1 (one
// character per byte, so code-page bytes stay visible); data and unknown bytes as "hex".
nlohmann::ordered_json Describe(const Command& command);

// The bytes as space-separated upper-case hexadecimal pairs ("1B 76").
std::string HexText(std::span<const BYTE> bytes);

class CCommandParser {
  public:
    static constexpr std::size_t kMaxStoredBytes = 1u << 20;
    static constexpr std::size_t kMaxRunLength = 4096;
    // A NUL-terminated field that has not ended after this many bytes is taken as ended.
    static constexpr std::size_t kMaxNulField = 65535;

    using Sink = std::function<void(Command&&)>;

    // Reports each complete command to sink, in stream order.
    void Feed(std::span<const BYTE> data, const Sink& sink);
    // Ends a pending text or data run and reports it; a command cut off by the end of the
    // stream is reported as far as it came (its length is what arrived).
    void Flush(const Sink& sink);
    // Forgets everything pending without reporting it.
    void Reset();

  private:
    enum class State { Idle, Head, Payload, NulField };

    void StartRun(const char* name);
    void EndRun(const Sink& sink);
    void Emit(const Sink& sink);
    void Append(BYTE b);
    void Append(std::span<const BYTE> bytes);
    void HeadByte(BYTE b, const Sink& sink);

    State m_state = State::Idle;
    Command m_current;            // the command or run being collected
    std::size_t m_remaining = 0;  // Payload: bytes still to come; NulField: bytes left to cap
    bool m_inRun = false;         // m_current is a text or data run
};

}  // namespace qlpos::sim
