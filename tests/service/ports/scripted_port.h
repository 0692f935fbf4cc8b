// Test doubles around CPort: a port whose "device" is a queue of chunks the test hands in,
// so every Read returns exactly one chunk the test chose; a printer client that records the
// bytes the reader hands over; and a thread that owns client windows and logs the messages
// they receive.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "service/ports/port.h"

namespace qlpos::test {

// Generous: the waits end as soon as their condition holds.
inline constexpr std::chrono::seconds kPatience{10};

// Start of a card reply.
inline constexpr BYTE STX = 0x02;

using Bytes = std::vector<BYTE>;

class ScriptedPort : public CPort {
  public:
    enum class Kind { Serial, Stream };

    explicit ScriptedPort(Kind kind, bool opens = true) : m_kind(kind), m_opens(opens) {}
    ~ScriptedPort() override;

    BOOL Attach(HWND window, DWORD client) override;
    BOOL Open() override;
    void Close() override;
    DWORD Write(const BYTE* data, DWORD length) override;
    DWORD Read(BYTE* buffer, DWORD size) override;

    // Hands one chunk to the reader and waits until it has been read, appended and
    // dispatched (the reader is back waiting with nothing left to read). FALSE on time-out.
    bool Feed(const Bytes& chunk);
    // The ring as the clients see it, read index first.
    Bytes Held() const;
    // TRUE when every position outside the held bytes is 0.
    bool OutsideHeldIsZero() const;

    int OpenAttempts() const;
    // The connect limit each Open since the last call was made with.
    std::vector<DWORD> TakeConnectLimits();
    // Readers started so far, once at least atLeast have come up (the reader counts itself
    // on its own thread, after Attach returned).
    int ReaderStarts(int atLeast = 0) const;
    int ReaderEnds() const;
    void SetOpens(bool opens);

  private:
    // The reader waits here: TRUE when a chunk is there, FALSE once the port closes.
    bool WaitForChunk();
    void RunReader();

    const Kind m_kind;
    mutable CMutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_opens GUARDED_BY(m_lock);
    bool m_closing GUARDED_BY(m_lock) = false;
    std::deque<Bytes> m_chunks GUARDED_BY(m_lock);
    unsigned m_drained = 0;  // times the reader came to wait with nothing queued
    int m_openAttempts GUARDED_BY(m_lock) = 0;
    std::vector<DWORD> m_connectLimits GUARDED_BY(m_lock);
    int m_readerStarts GUARDED_BY(m_lock) = 0;
    int m_readerEnds GUARDED_BY(m_lock) = 0;
};

// Records what the reader hands to the printer; when consuming, it takes a status byte out
// of the ring as a printer waiting for its status reply does.
class RecordingPrinter : public IPortPrinterClient {
  public:
    explicit RecordingPrinter(bool consumes = false) : m_consumes(consumes) {}
    void HandleStatusByte(CPort& port, BYTE status) override;
    Bytes Handed() const;
    void Forget();

  private:
    const bool m_consumes;
    mutable CMutex m_lock;
    Bytes m_handed GUARDED_BY(m_lock);
};

// A thread with a message loop owning two client windows, a printer's (user data: the
// given IPortPrinterClient*) and an MSR's. It logs every WM_PORT_DATA per window and, once
// told which port it serves, tells the port it took the notice, as the real clients do.
class ClientWindows {
  public:
    explicit ClientWindows(IPortPrinterClient* printer);
    ~ClientWindows();

    // port must outlive these windows.
    void Serve(CPort* port) { m_port = port; }
    HWND Printer() const { return m_printer; }
    HWND Msr() const { return m_msr; }
    // Waits until every message posted before this call has been handled. FALSE on
    // time-out.
    bool Sync();
    int PortDataTo(HWND window) const;
    void Forget();

  private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run(IPortPrinterClient* printer);

    mutable CMutex m_lock;
    std::condition_variable m_changed;
    std::atomic<CPort*> m_port{nullptr};
    HWND m_printer = nullptr;  // set before the constructor returns
    HWND m_msr = nullptr;      // set before the constructor returns
    bool m_ready GUARDED_BY(m_lock) = false;
    std::vector<HWND> m_portData GUARDED_BY(m_lock);  // windows, in order of WM_PORT_DATA
    unsigned m_marks GUARDED_BY(m_lock) = 0;          // Sync marks handled
    std::thread m_thread;
};

}  // namespace qlpos::test
