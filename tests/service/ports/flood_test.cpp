// A flood of input while the client's thread is not taking its messages: the reader's notices
// to a client window are coalesced, so the queue holds one WM_USER + 1 per client however
// many chunks came, the ring keeps every chunk that fits, and once the client has taken its
// notice the next bytes bring a new one.
#include <string>

#include "tests/service/ports/scripted_port.h"

namespace qlpos::test {
namespace {

using Kind = ScriptedPort::Kind;

constexpr const OLECHAR* kFloodClass = u"QlposTestFloodWnd";

struct FloodCase {
    std::string name;
    Kind kind;
    DWORD client;  // whose window the input is for
    Bytes first;   // the first chunk
    Bytes rest;    // every further chunk
    int chunks;    // chunks in all
};

// Two client windows owned by the test's own thread, which takes no message until the test
// counts them.
class ReaderFlood : public ::testing::TestWithParam<FloodCase> {
  protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = kFloodClass;
        RegisterClassW(&wc);  // already there when an earlier case registered it
        m_printerWindow =
            CreateWindowExW(0, kFloodClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        m_msrWindow =
            CreateWindowExW(0, kFloodClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(m_printerWindow, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(static_cast<IPortPrinterClient*>(&m_printer)));
    }
    void TearDown() override {
        DestroyWindow(m_printerWindow);
        DestroyWindow(m_msrWindow);
    }

    // Takes every queued message; returns how many were WM_PORT_DATA to window.
    int TakeNotices(HWND window) {
        int notices = 0;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            notices += msg.message == WM_PORT_DATA && msg.hwnd == window ? 1 : 0;
        return notices;
    }

    RecordingPrinter m_printer;
    HWND m_printerWindow = nullptr;
    HWND m_msrWindow = nullptr;
};

TEST_P(ReaderFlood, QueuesOneNoticeAndKeepsWhatFits) {
    const FloodCase& c = GetParam();
    ScriptedPort port(c.kind);
    ASSERT_TRUE(port.Attach(m_printerWindow, PORT_CLIENT_PRINTER));
    ASSERT_TRUE(port.Attach(m_msrWindow, PORT_CLIENT_MSR));
    const HWND window = c.client == PORT_CLIENT_PRINTER ? m_printerWindow : m_msrWindow;
    const auto taken = [&] {
        c.client == PORT_CLIENT_PRINTER ? port.PrinterNoticeTaken() : port.MsrNoticeTaken();
    };

    Bytes expected;
    for (int i = 0; i < c.chunks; ++i) {
        const Bytes& chunk = i == 0 ? c.first : c.rest;
        ASSERT_TRUE(port.Feed(chunk)) << i;
        // A chunk is kept whole when the ring has room for it, else dropped whole.
        if (CPort::kRingSize - expected.size() > chunk.size())
            expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(TakeNotices(window), 1) << c.chunks << " chunks";
    EXPECT_EQ(port.Held(), expected);

    // Bytes that come once the client has taken its notice, while it still reads the ring,
    // bring a new one, and again only one.
    taken();
    ASSERT_TRUE(port.Feed(c.rest));
    ASSERT_TRUE(port.Feed(c.rest));
    EXPECT_EQ(TakeNotices(window), 1);
    // A client that read everything gets a notice for the very next chunk.
    taken();
    port.ClearRing();
    ASSERT_TRUE(port.Feed(c.first));
    EXPECT_EQ(TakeNotices(window), 1);
    EXPECT_EQ(port.Held(), c.first);
}

const Bytes kStatusChunk = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
const Bytes kCardHead = {STX, 'F', '1', '1', '1'};
const Bytes kCardPiece(7, '4');

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderFlood,
    ::testing::Values(
        FloodCase{"StatusStormOnAStream", Kind::Stream, PORT_CLIENT_PRINTER, kStatusChunk,
                  kStatusChunk, 300},
        FloodCase{"StatusStormOnASerialLine", Kind::Serial, PORT_CLIENT_PRINTER, kStatusChunk,
                  kStatusChunk, 300},
        // More than the ring holds: what does not fit is dropped whole, still one notice.
        FloodCase{"StormBeyondTheRing", Kind::Stream, PORT_CLIENT_PRINTER, kStatusChunk,
                  kStatusChunk, 700},
        FloodCase{"CardReplyInManyPiecesOnAStream", Kind::Stream, PORT_CLIENT_MSR, kCardHead,
                  kCardPiece, 300},
        FloodCase{"CardReplyInManyPiecesOnASerialLine", Kind::Serial, PORT_CLIENT_MSR, kCardHead,
                  kCardPiece, 300}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
