// What the CSerial, CUsb and CLan tests share: a printer client that records what the reader
// hands over, a window that carries it as the printer's window does, and a port wrapper that
// counts the reader's reads (to tell a pausing reader from a spinning one).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "service/ports/port.h"

namespace qlpos::test {

// Generous limit for waits that end as soon as their condition holds.
inline constexpr std::chrono::seconds kPortPatience{10};
// Close must stop the reader within 500 ms; the slack covers a loaded two-core machine.
inline constexpr std::chrono::milliseconds kCloseLimit{500 + 500};

// Records every byte the reader hands over as a possible status reply, and takes status bytes
// out of the ring as a printer waiting for its reply does.
class StatusRecorder : public IPortPrinterClient {
  public:
    void HandleStatusByte(CPort& port, BYTE status) override {
        if ((status & 0x30) == 0x30 && port.PeekRing(0) == status)
            port.PopRingByte();
        {
            CLock lock(m_lock);
            m_handed.push_back(status);
        }
        m_changed.notify_all();
    }
    bool WaitForCount(size_t count) {
        CLock lock(m_lock);
        return m_changed.wait_for(lock.Std(), kPortPatience,
                                  [&]() REQUIRES(m_lock) { return m_handed.size() >= count; });
    }
    std::vector<BYTE> Handed() const {
        CLock lock(m_lock);
        return m_handed;
    }

  private:
    mutable CMutex m_lock;
    std::condition_variable m_changed;
    std::vector<BYTE> m_handed GUARDED_BY(m_lock);
};

// A hidden window on the test's thread whose user data is the printer client, as the printer
// service object's window is. Created and destroyed on the same thread.
class PrinterWindow {
  public:
    explicit PrinterWindow(IPortPrinterClient* client) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_className =
            Utf8ToWide(std::string("PortTest.") + info->test_suite_name() + "." + info->name());
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = m_className.c_str();
        RegisterClassW(&wc);
        m_hwnd = CreateWindowExW(0, m_className.c_str(), u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(client));
    }
    ~PrinterWindow() {
        DestroyWindow(m_hwnd);
        UnregisterClassW(m_className.c_str(), nullptr);
    }
    PrinterWindow(const PrinterWindow&) = delete;
    PrinterWindow& operator=(const PrinterWindow&) = delete;

    HWND Get() const { return m_hwnd; }

  private:
    WString m_className;
    HWND m_hwnd = nullptr;
};

// Records the link changes a port tells its observers, registered for its lifetime.
class LinkRecorder : public IPortLinkObserver {
  public:
    explicit LinkRecorder(CPort& port) : m_port(port) { m_port.AddLinkObserver(this); }
    ~LinkRecorder() { m_port.RemoveLinkObserver(this); }
    LinkRecorder(const LinkRecorder&) = delete;
    LinkRecorder& operator=(const LinkRecorder&) = delete;

    void LinkChanged(CPort& port, bool up) override {
        EXPECT_EQ(&port, &m_port);
        {
            CLock lock(m_lock);
            m_changes.push_back(up);
        }
        m_changed.notify_all();
    }
    // Waits until count changes have been told; the changes so far.
    std::vector<bool> WaitForChanges(size_t count) {
        CLock lock(m_lock);
        m_changed.wait_for(lock.Std(), kPortPatience,
                           [&]() REQUIRES(m_lock) { return m_changes.size() >= count; });
        return m_changes;
    }
    std::vector<bool> Changes() const {
        CLock lock(m_lock);
        return m_changes;
    }

  private:
    CPort& m_port;
    mutable CMutex m_lock;
    std::condition_variable m_changed;
    std::vector<bool> m_changes GUARDED_BY(m_lock);
};

// A port class whose reads are counted; the reader calls Read through the virtual slot.
template <class Port>
class CountingReads : public Port {
  public:
    using Port::Port;

    DWORD Read(BYTE* buffer, DWORD size) override {
        const DWORD got = Port::Read(buffer, size);
        {
            CLock lock(m_lock);
            ++m_reads;
        }
        m_changed.notify_all();
        return got;
    }
    int Reads() const {
        CLock lock(m_lock);
        return m_reads;
    }
    bool WaitForReads(int count) {
        CLock lock(m_lock);
        return m_changed.wait_for(lock.Std(), kPortPatience, [&] { return m_reads >= count; });
    }

  private:
    mutable CMutex m_lock;
    std::condition_variable m_changed;
    int m_reads GUARDED_BY(m_lock) = 0;
};

}  // namespace qlpos::test
