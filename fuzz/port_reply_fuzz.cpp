// Feeds arbitrary bytes from the printer through the port's own reader loop (serial or stream,
// as the input's first byte chooses) in chunks the input cuts, with the printer's and the MSR's
// windows on this thread taking what is posted to them between chunks: the printer's status
// handling drains the ring, the MSR takes card replies and decodes them. Besides not crashing
// or reading past an end: the ring never holds more than it can and keeps zeros outside what
// it holds; a status byte handed over is the byte the reader's rule names; a card reply taken
// whole runs from its STX to its first LF; and after the printer's drain the ring is empty or
// starts with a card reply for the MSR.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/opos/opos.h"
#include "platform/window/window.h"
#include "service/msr/card_reply.h"
#include "service/msr/track_decoding.h"
#include "service/ports/port.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/printer_status.h"

namespace {

constexpr BYTE kStx = 0x02;
constexpr BYTE kLf = 0x0A;

// One piece of what the printer sends, and whether the windows get their turn after it.
struct Chunk {
    std::vector<BYTE> bytes;
    bool pump;
};

// What the printer service object's status handling needs of its object.
class FuzzHost : public IOutputHost {
  public:
    CPort* OutputPort() override { return port; }
    std::shared_ptr<void> RetainOutputPort() override { return nullptr; }
    HWND OutputWindow() override { return nullptr; }
    bool IsClaimed() override { return true; }
    bool IsDeviceEnabled() override { return true; }
    bool IsAsyncMode() override { return asyncMode; }
    bool IsBluetooth() override { return false; }
    DWORD LinkBytesPerSecond() override { return 0; }
    LONG GetState() override { return state; }
    void SetState(LONG value) override { state = value; }
    bool GetFlagWhenIdle() override { return false; }
    void SetFlagWhenIdle(bool) override {}
    void SetOutputError(LONG, WStringView) override {}
    LONG GetResultCode() override { return resultCode; }
    void SetResultCode(LONG value) override { resultCode = value; }
    void SetResultCodeExtended(LONG) override {}
    void QueueEvent(EventRecord) override { ++events; }
    void RemoveOutputErrorEvents() override {}
    bool ReportPrinterAnswer(bool) override { return false; }

    CPort* port = nullptr;
    bool asyncMode = false;
    LONG state = OPOS_S_IDLE;
    LONG resultCode = OPOS_SUCCESS;
    int events = 0;
};

class FuzzPort;

// The printer and MSR ends of the port, with the windows the reader posts to.
struct Clients : IPortPrinterClient {
    void HandleStatusByte(CPort& port, BYTE status) override;

    FuzzPort* port = nullptr;
    CPrinterStatus* status = nullptr;
    bool syncWaiting = false;  // a synchronous send takes every status reply it is handed
    LONG tracksToRead = 7;     // tracks 1, 2 and 3
};

// A port whose device is the input: the reader loop of the chosen kind runs on this thread.
class FuzzPort : public CPort {
  public:
    FuzzPort(bool serial, std::vector<Chunk> chunks, Clients& clients, HWND printer, HWND msr)
        : m_serial(serial), m_chunks(std::move(chunks)) {
        m_openCount = 1;
        m_printerWnd = printer;
        m_msrWnd = msr;
        m_printerSO = &clients;
    }
    ~FuzzPort() override { m_openCount = 0; }

    BOOL Attach(HWND, DWORD) override { return FALSE; }
    BOOL Open() override { return FALSE; }
    void Close() override {}
    DWORD Write(const BYTE*, DWORD) override { return 0; }

    DWORD Read(BYTE* buffer, DWORD size) override {
        if (m_serial && m_burstEnds) {
            m_burstEnds = false;
            return 0;
        }
        if (!m_serial && m_next > 0 && m_chunks[m_next - 1].pump)
            PumpWindows();
        if (m_next == m_chunks.size())
            return 0;
        const Chunk& chunk = m_chunks[m_next++];
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(chunk.bytes.size(), size));
        std::copy_n(chunk.bytes.begin(), count, buffer);
        m_burstEnds = chunk.pump;
        m_firstOfChunk = count > 0 ? chunk.bytes[0] : 0;
        return count;
    }

    void Run() {
        if (m_serial) {
            RunSerialReader([this] {
                PumpWindows();
                return m_next < m_chunks.size();
            });
        } else {
            RunStreamReader([this] {
                PumpWindows();
                return false;
            });
        }
        PumpWindows();
    }

    // Serial: the byte at the read index; stream: the chunk's first byte, or the read index's
    // byte after a torn card reply's tail was dropped.
    bool IsHandedByte(BYTE status) const {
        return m_serial ? status == PeekRing(0) : status == m_firstOfChunk || status == PeekRing(0);
    }

    // Every input ends with this; the count is checked on every turn of the windows too.
    void CheckRing() const {
        Check(RingCount() < kRingSize);
        Check(RingOutsideHeldIsZero());
    }

    void PumpWindows() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            Check(RingCount() < kRingSize);
        }
    }

  private:
    const bool m_serial;
    std::vector<Chunk> m_chunks;
    std::size_t m_next = 0;
    bool m_burstEnds = false;
    BYTE m_firstOfChunk = 0;
};

void Clients::HandleStatusByte(CPort&, BYTE value) {
    Check(port->IsHandedByte(value));
    // The object's own rule first (it acts only while its engine waits, which it never does
    // here), then a send that waits, as the engine's would.
    status->HandleStatusByte(*port, value);
    if (syncWaiting && IsStatusReply(value)) {
        status->UpdateStatus(value);
        port->PopRingByte();
    }
}

void TakeCard(Clients& clients) {
    FuzzPort& port = *clients.port;
    if (port.PeekRing(0) != kStx)
        return;
    CSecureBytes reply;
    const bool whole = port.TakeCardReply(&reply);
    Check(!reply.empty() && reply.front() == kStx);
    if (whole)
        Check(std::find(reply.begin(), reply.end(), kLf) == reply.end() - 1);
    else
        Check(std::find(reply.begin(), reply.end(), kLf) == reply.end());
    const TrackBlock parsed = ParseTrackFields(reply, clients.tracksToRead);
    Check(parsed.block.size() == kTrackBlockSize);
    (void)JudgeCard(parsed.lengths, clients.tracksToRead, MSR_ERT_CARD);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* clients = reinterpret_cast<Clients*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != WM_PORT_DATA || !clients)
        return DefWindowProcW(window, message, wParam, lParam);
    if (window == clients->port->PrinterWindow()) {
        clients->status->DrainPortInput();
        const DWORD held = clients->port->RingCount();
        Check(held == 0 || (clients->port->MsrWindow() && clients->port->PeekRing(0) == kStx));
    } else {
        TakeCard(*clients);
    }
    return 0;
}

HWND MakeWindow() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &WindowProc;
        wc.lpszClassName = u"PortReplyFuzz";
        return RegisterClassW(&wc) != 0;
    }();
    Check(registered);
    return CreateWindowExW(0, u"PortReplyFuzz", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

// The input after the first byte: a length byte, then that many bytes (the length's top bit
// gives the windows their turn after the chunk; 0x7F makes a chunk of 1024, the largest read).
std::vector<Chunk> CutChunks(std::span<const BYTE> rest) {
    std::vector<Chunk> chunks;
    while (!rest.empty()) {
        const BYTE head = rest[0];
        rest = rest.subspan(1);
        const std::size_t wanted = (head & 0x7F) == 0x7F ? CPort::kChunkSize : (head & 0x7F) + 1;
        const std::size_t length = std::min(wanted, rest.size());
        if (length == 0)
            break;
        Chunk chunk{std::vector<BYTE>(rest.begin(), rest.begin() + length), (head & 0x80) != 0};
        // A large chunk repeats its bytes, so a short input can fill the ring.
        chunk.bytes.resize(wanted == CPort::kChunkSize ? wanted : length);
        for (std::size_t i = length; i < chunk.bytes.size(); ++i)
            chunk.bytes[i] = chunk.bytes[i % length];
        chunks.push_back(std::move(chunk));
        rest = rest.subspan(length);
    }
    return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const BYTE flags = data[0];
    static constexpr LONG kTracks[] = {1, 2, 3, 7};  // TracksToRead bits

    FuzzHost host;
    host.asyncMode = flags & 0x04;
    COutputEngine engine(host);
    CPrinterStatus status(host, engine);
    status.SetSensorCapabilities({true, (flags & 0x10) != 0, (flags & 0x20) != 0});
    Clients clients;
    clients.status = &status;
    clients.syncWaiting = flags & 0x08;
    clients.tracksToRead = kTracks[(flags >> 6) & 0x3];

    const HWND printer = MakeWindow();
    const HWND msr = (flags & 0x02) ? MakeWindow() : nullptr;
    SetWindowLongPtrW(printer, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&clients));
    if (msr)
        SetWindowLongPtrW(msr, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&clients));
    {
        FuzzPort port(flags & 0x01, CutChunks(std::span(data + 1, size - 1)), clients, printer,
                      msr);
        clients.port = &port;
        host.port = &port;
        port.Run();
        port.CheckRing();
    }
    DestroyWindow(printer);
    if (msr)
        DestroyWindow(msr);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    return 0;
}
