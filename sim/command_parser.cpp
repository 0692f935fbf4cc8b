/*
 * Cuts a byte stream into commands with a small state machine driven by a table of command forms.
 * Feed starts in Idle, where bytes join a run or open a command; HeadByte collects header bytes
 * until the form's length function can answer, and Payload or NulField then takes the data in
 * bulk. Every finished piece leaves through Emit, which returns the machine to Idle. All progress
 * is kept in members, so a chunk may end anywhere, and Flush must be called to get the last
 * unfinished piece. Describe later reads the stored bytes through the same form.
 */
#include "sim/command_parser.h"

#include <algorithm>
#include <array>

namespace qlpos::sim {
namespace {

constexpr BYTE kLf = 0x0A;
constexpr BYTE kCr = 0x0D;
constexpr BYTE kFf = 0x0C;
constexpr BYTE kEot = 0x04;
constexpr BYTE kHt = 0x09;

using Head = std::span<const BYTE>;
using Json = nlohmann::ordered_json;

constexpr CommandLength More() {
    return {CommandLength::More, 0};
}
constexpr CommandLength Total(std::size_t bytes) {
    return {CommandLength::Total, bytes};
}

// Ignores the header it is given, since the length is known as soon as the form is.
template <std::size_t N>
CommandLength Fixed(Head) {
    return Total(N);
}

// Low byte first: 2C 01 reads as 300. There is no bounds check, so callers first make sure that
// h[at + 1] has arrived.
std::size_t Word(Head h, std::size_t at) {
    return static_cast<std::size_t>(h[at]) | static_cast<std::size_t>(h[at + 1]) << 8;
}

// ESC * m nL nH: n columns, one byte each in 8-dot modes, three in 24-dot modes.
CommandLength BitImageLength(Head h) {
    if (h.size() < 5)
        return More();
    const BYTE m = h[2];
    const std::size_t perColumn = (m == 32 || m == 33) ? 3 : 1;
    // With m = 33 and the count bytes 40 01, this is 5 + 3 * 320 = 965 bytes.
    return Total(5 + perColumn * Word(h, 3));
}

// ESC X m r n: n rows of r bytes.
CommandLength BandLength(Head h) {
    if (h.size() < 5)
        return More();
    // Five header bytes plus the rows: r = 72 and n = 24 give 5 + 1728 = 1733.
    return Total(5 + static_cast<std::size_t>(h[3]) * h[4]);
}

// ESC Z p1 p2 p3 nL nH: n data bytes.
CommandLength SymbolDataLength(Head h) {
    if (h.size() < 7)
        return More();
    return Total(7 + Word(h, 5));
}

// GS 1 type s, data, NUL.
CommandLength DataBarLength(Head h) {
    if (h.size() < 4)
        return More();
    // HeadByte looks only at the kind here; the 4 records where the data begins.
    return {CommandLength::UntilNul, 4};
}

// GS V m, and GS V m n for the feed-and-cut functions 65 and 66.
CommandLength CutLength(Head h) {
    if (h.size() < 3)
        return More();
    return Total(h[2] == 65 || h[2] == 66 ? 4 : 3);
}

// GS k m: functions 0 to 6 end their data with NUL; the others count it in one byte.
CommandLength BarcodeLength(Head h) {
    if (h.size() < 3)
        return More();
    // Must be decided on three bytes. Waiting for a fourth would take the NUL of an empty field as
    // a header byte, and the parser would then run on to some later NUL.
    if (h[2] <= 6)
        return {CommandLength::UntilNul, 3};
    if (h.size() < 4)
        return More();
    return Total(4 + static_cast<std::size_t>(h[3]));
}

// GS v 0 m xL xH yL yH: y rows of x bytes.
CommandLength RasterLength(Head h) {
    if (h.size() < 8)
        return More();
    // The largest case, 8 + 65535 * 65535 = 4294836233, still fits in 32 bits.
    return Total(8 + Word(h, 4) * Word(h, 6));
}

// Each byte becomes the code point of the same value, so the result is valid UTF-8 for any input,
// which the JSON library requires when it writes a string. Byte E9 becomes C3 A9.
std::string Latin1ToUtf8(std::span<const BYTE> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const BYTE b : bytes) {
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// Reads one byte of a command cut off by the end of the stream as 0.
BYTE At(Head h, std::size_t i) {
    return i < h.size() ? h[i] : 0;
}
// Unlike Word, this accepts a truncated command: a missing high byte counts as 0.
unsigned WordAt(Head h, std::size_t i) {
    return At(h, i) | At(h, i + 1) << 8;
}
// Clamps both ends, so an announced length larger than what is stored yields only the stored
// bytes.
Head From(Head h, std::size_t i, std::size_t n = SIZE_MAX) {
    if (i >= h.size())
        return {};
    return h.subspan(i, std::min(n, h.size() - i));
}

void NoFields(Head, Json&) {}
void ByteN(Head h, Json& j) {
    j["n"] = At(h, 2);
}

void DescribeKick(Head h, Json& j) {
    const BYTE m = At(h, 2);
    // Only the lowest bit counts, so 0 and '0' (48) give pin 2, while 1 and '1' (49) give pin 5.
    j["pin"] = (m & 1) != 0 ? 5 : 2;
    // The parameter counts steps of 2 ms: 50 reads as 100 ms.
    j["on_ms"] = At(h, 3) * 2;
    j["off_ms"] = At(h, 4) * 2;
}
void DescribePosition(Head h, Json& j) {
    j["position"] = WordAt(h, 2);
}
void DescribeLeftMargin(Head h, Json& j) {
    j["margin"] = WordAt(h, 2);
}
void DescribePrintWidth(Head h, Json& j) {
    j["width"] = WordAt(h, 2);
}
void DescribePageArea(Head h, Json& j) {
    j["x"] = WordAt(h, 2);
    j["y"] = WordAt(h, 4);
    j["dx"] = WordAt(h, 6);
    j["dy"] = WordAt(h, 8);
}
void DescribePagePosition(Head h, Json& j) {
    j["h"] = WordAt(h, 2);
    j["v"] = WordAt(h, 4);
}
void DescribeBitImage(Head h, Json& j) {
    j["mode"] = At(h, 2);
    j["width"] = WordAt(h, 3);
}
void DescribeBand(Head h, Json& j) {
    j["mode"] = At(h, 2);
    j["bytes_per_row"] = At(h, 3);
    // Eight dots to a byte, so 72 bytes per row make 576 dots.
    j["width"] = At(h, 3) * 8;
    j["height"] = At(h, 4);
}
void DescribeRaster(Head h, Json& j) {
    j["mode"] = At(h, 3);
    j["bytes_per_row"] = WordAt(h, 4);
    j["width"] = WordAt(h, 4) * 8;
    j["height"] = WordAt(h, 6);
}
void DescribeSymbolData(Head h, Json& j) {
    j["p1"] = At(h, 2);
    j["p2"] = At(h, 3);
    j["p3"] = At(h, 4);
    j["data"] = Latin1ToUtf8(From(h, 7, WordAt(h, 5)));
}
void DescribeDataBar(Head h, Json& j) {
    j["type"] = At(h, 2);
    j["s"] = At(h, 3);
    Head data = From(h, 4);
    // The NUL is missing when the field hit its cap or the stream ended, hence the test before
    // dropping it.
    if (!data.empty() && data.back() == 0)
        data = data.first(data.size() - 1);
    j["data"] = Latin1ToUtf8(data);
}
void DescribeCut(Head h, Json& j) {
    const BYTE m = At(h, 2);
    j["m"] = m;
    j["partial"] = m == 1 || m == 49 || m == 66;
    // Only these two functions carry a fourth byte, matching CutLength.
    if (m == 65 || m == 66)
        j["feed"] = At(h, 3);
}
void DescribeBarcode(Head h, Json& j) {
    const BYTE m = At(h, 2);
    j["symbology"] = m;
    Head data;
    if (m <= 6) {
        data = From(h, 3);
        if (!data.empty() && data.back() == 0)
            data = data.first(data.size() - 1);
    } else {
        // The count byte is clamped to what arrived, so a barcode cut off by the end of the stream
        // shows its partial data.
        data = From(h, 4, At(h, 3));
    }
    j["data"] = Latin1ToUtf8(data);
}
void DescribeSymbolType(Head h, Json& j) {
    j["type"] = At(h, 2);
}

// The printer's command set: what the driver sends, plus the ESC/POS forms closest to it.
const CommandForm kForms[] = {
    {kLf, 0, "line-feed", Fixed<1>, NoFields},
    {kCr, 0, "carriage-return", Fixed<1>, NoFields},
    {kFf, 0, "page-print-exit", Fixed<1>, NoFields},
    {kEot, 0, "msr-disarm", Fixed<1>, NoFields},

    {kEsc, 0x0C, "page-print", Fixed<2>, NoFields},
    {kEsc, '!', "select-print-mode", Fixed<3>, ByteN},
    {kEsc, '$', "absolute-position", Fixed<4>, DescribePosition},
    {kEsc, '*', "bit-image", BitImageLength, DescribeBitImage},
    {kEsc, '-', "underline", Fixed<3>, ByteN},
    {kEsc, '2', "default-line-spacing", Fixed<2>, NoFields},
    {kEsc, '3', "set-line-spacing", Fixed<3>, ByteN},
    {kEsc, '@', "initialize", Fixed<2>, NoFields},
    {kEsc, 'B', "reverse-feed", Fixed<2>, NoFields},
    {kEsc, 'E', "bold", Fixed<3>, ByteN},
    {kEsc, 'J', "feed-dots", Fixed<3>, ByteN},
    {kEsc, 'L', "page-mode", Fixed<2>, NoFields},
    {kEsc, 'M', "msr-read-mode", Fixed<3>, ByteN},
    {kEsc, 'O', "page-position", Fixed<6>, DescribePagePosition},
    {kEsc, 'S', "standard-mode", Fixed<2>, NoFields},
    {kEsc, 'T', "page-direction", Fixed<3>, ByteN},
    {kEsc, 'W', "page-area", Fixed<10>, DescribePageArea},
    {kEsc, 'X', "raster", BandLength, DescribeBand},
    {kEsc, 'Z', "2d-symbol", SymbolDataLength, DescribeSymbolData},
    {kEsc, 'a', "justify", Fixed<3>, ByteN},
    {kEsc, 'd', "feed-lines", Fixed<3>, ByteN},
    {kEsc, 'p', "drawer-kick", Fixed<5>, DescribeKick},
    {kEsc, 't', "select-code-table", Fixed<3>, ByteN},
    {kEsc, 'v', "status-request", Fixed<2>, NoFields},
    {kEsc, 'y', "feed-to-mark", Fixed<2>, NoFields},
    {kEsc, 'z', "mark-sensor-on", Fixed<2>, NoFields},
    {kEsc, '{', "upside-down", Fixed<3>, ByteN},

    {kGs, '!', "character-size", Fixed<3>, ByteN},
    {kGs, '1', "databar", DataBarLength, DescribeDataBar},
    {kGs, 'B', "reverse-video", Fixed<3>, ByteN},
    {kGs, 'H', "barcode-text-position", Fixed<3>, ByteN},
    {kGs, 'L', "left-margin", Fixed<4>, DescribeLeftMargin},
    {kGs, 'V', "cut", CutLength, DescribeCut},
    {kGs, 'W', "set-print-width", Fixed<4>, DescribePrintWidth},
    {kGs, 'Z', "2d-select", Fixed<3>, DescribeSymbolType},
    {kGs, 'h', "barcode-height", Fixed<3>, ByteN},
    {kGs, 'k', "barcode", BarcodeLength, DescribeBarcode},
    {kGs, 'v', "raster-image", RasterLength, DescribeRaster},
    {kGs, 'w', "barcode-module-width", Fixed<3>, ByteN},
};

bool IsLead(BYTE b) {
    return b == kEsc || b == kGs;
}

// Index tables from the leading byte(s) to a form, built once.
struct FormIndex {
    std::array<const CommandForm*, 256> single{};
    std::array<const CommandForm*, 256> esc{};
    std::array<const CommandForm*, 256> gs{};

    FormIndex() {
        for (const CommandForm& form : kForms) {
            if (form.lead == kEsc)
                esc[form.second] = &form;
            else if (form.lead == kGs)
                gs[form.second] = &form;
            else
                single[form.lead] = &form;
        }
    }
};

const FormIndex& Index() {
    static const FormIndex index;
    return index;
}

bool IsText(BYTE b) {
    // Bytes from 0x80 up count as text because code pages place characters there. Control bytes
    // other than tab, and 0x7F, go to "data" runs unless they have a form.
    return b == kHt || (b >= 0x20 && b != 0x7F);
}

}  // namespace

std::span<const CommandForm> CommandForms() {
    return kForms;
}

std::string HexText(std::span<const BYTE> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const BYTE b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

nlohmann::ordered_json Describe(const Command& command) {
    Json fields = Json::object();
    fields["cmd"] = command.name;
    // Runs of control bytes and unknown commands have no form to name their parameters, so they
    // fall through to the hex dump.
    if (command.form != nullptr) {
        command.form->describe(command.bytes, fields);
    } else if (command.name == "text") {
        fields["text"] = Latin1ToUtf8(command.bytes);
    } else {
        fields["hex"] = HexText(command.bytes);
    }
    return fields;
}

void CCommandParser::Append(BYTE b) {
    if (m_current.bytes.size() < kMaxStoredBytes)
        m_current.bytes.push_back(b);
    // Counts even when the byte is not stored, since run limits and payload arithmetic rely on the
    // stream length.
    ++m_current.length;
}

void CCommandParser::Append(std::span<const BYTE> bytes) {
    // The inner min keeps the subtraction from wrapping. With 1048570 bytes stored and 10
    // arriving, room is 6: six are stored and length grows by 10.
    const std::size_t room = kMaxStoredBytes - std::min(kMaxStoredBytes, m_current.bytes.size());
    const std::size_t kept = std::min(room, bytes.size());
    m_current.bytes.insert(m_current.bytes.end(), bytes.begin(), bytes.begin() + kept);
    m_current.length += bytes.size();
}

void CCommandParser::Emit(const Sink& sink) {
    // The command is moved out and the state cleared before the sink runs, so a sink that calls
    // Reset finds nothing pending and loses nothing.
    Command done = std::move(m_current);
    m_current = Command{};
    m_state = State::Idle;
    m_inRun = false;
    m_remaining = 0;
    sink(std::move(done));
}

void CCommandParser::StartRun(const char* name) {
    m_current = Command{};
    m_current.name = name;
    m_inRun = true;
}

void CCommandParser::EndRun(const Sink& sink) {
    if (m_inRun)
        Emit(sink);
}

void CCommandParser::HeadByte(BYTE b, const Sink& sink) {
    Append(b);
    // Feed has already stored the ESC or GS, so length 2 means b is the command byte that selects
    // the form.
    if (m_current.length == 2) {
        const FormIndex& index = Index();
        const CommandForm* form = m_current.bytes[0] == kEsc ? index.esc[b] : index.gs[b];
        if (form == nullptr) {
            m_current.name = "unknown";
            Emit(sink);
            return;
        }
        m_current.form = form;
        m_current.name = form->name;
    }
    if (m_current.form == nullptr)
        return;
    // Asked again after each header byte. For 1D 6B 49 03 the answers are More at two and three
    // bytes, then Total 7 at four, which leaves m_remaining at 3.
    const CommandLength length = m_current.form->length(m_current.bytes);
    switch (length.kind) {
        case CommandLength::More:
            return;
        case CommandLength::Total:
            // A command complete with its header must leave now. Entering Payload with nothing
            // remaining would hold it back until another byte arrived.
            if (length.bytes <= m_current.length) {
                Emit(sink);
            } else {
                m_remaining = length.bytes - m_current.length;
                m_state = State::Payload;
            }
            return;
        case CommandLength::UntilNul:
            // The cap applies to data after the header and stops a field without a NUL from
            // swallowing the rest of the stream.
            m_remaining = kMaxNulField;
            m_state = State::NulField;
            return;
    }
}

void CCommandParser::Feed(std::span<const BYTE> data, const Sink& sink) {
    std::size_t i = 0;
    while (i < data.size()) {
        switch (m_state) {
            case State::Payload: {
                // Takes what this chunk offers; if that is less than m_remaining, the state stays
                // Payload and the next Feed goes on from there.
                const std::size_t n = std::min(m_remaining, data.size() - i);
                Append(data.subspan(i, n));
                i += n;
                m_remaining -= n;
                if (m_remaining == 0)
                    Emit(sink);
                continue;
            }
            case State::NulField: {
                const std::size_t n = std::min(m_remaining, data.size() - i);
                const auto begin = data.begin() + static_cast<std::ptrdiff_t>(i);
                const auto end = begin + static_cast<std::ptrdiff_t>(n);
                const auto nul = std::find(begin, end, BYTE{0});
                // Includes the NUL when one was found: "AB" and a NUL take 3 bytes, while "AB" at
                // the end of a chunk takes 2 and keeps waiting.
                const std::size_t taken = static_cast<std::size_t>(nul - begin) + (nul != end);
                Append(data.subspan(i, taken));
                i += taken;
                m_remaining -= taken;
                if (nul != end || m_remaining == 0)
                    Emit(sink);
                continue;
            }
            case State::Head:
                HeadByte(data[i++], sink);
                continue;
            case State::Idle:
                break;
        }
        const BYTE b = data[i++];
        if (IsLead(b)) {
            // The pending run has to be reported before m_current is overwritten, or its bytes
            // would be lost. This also keeps the reports in stream order.
            EndRun(sink);
            m_current = Command{};
            m_state = State::Head;
            Append(b);
            continue;
        }
        if (const CommandForm* form = Index().single[b]) {
            EndRun(sink);
            m_current = Command{};
            m_current.name = form->name;
            m_current.form = form;
            Append(b);
            // A control byte with a form is a whole command, so the parser never leaves Idle for
            // it.
            Emit(sink);
            continue;
        }
        const char* run = IsText(b) ? "text" : "data";
        // Text and data never share a run, so a change of kind reports the old run first. EndRun
        // clears m_inRun, which makes the next test start the new one.
        if (m_inRun && m_current.name != run)
            EndRun(sink);
        if (!m_inRun)
            StartRun(run);
        Append(b);
        // Emit also ends the run, so the next byte opens a new one: 5000 text bytes come out as
        // 4096 and 904.
        if (m_current.length >= kMaxRunLength)
            Emit(sink);
    }
}

void CCommandParser::Flush(const Sink& sink) {
    if (m_inRun || m_state != State::Idle) {
        // This is a lone ESC or GS at the end of the stream. A command whose second byte arrived
        // already has its form and keeps its name.
        if (m_state == State::Head && m_current.form == nullptr)
            m_current.name = "unknown";
        Emit(sink);
    }
}

void CCommandParser::Reset() {
    m_current = Command{};
    m_state = State::Idle;
    m_remaining = 0;
    m_inRun = false;
}

}  // namespace qlpos::sim
