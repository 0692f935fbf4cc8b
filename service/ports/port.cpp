#include "service/ports/port.h"

#include <algorithm>
#include <system_error>

CPort::~CPort() {
    // The last Close has stopped the reader; what is left is at most a finished thread.
    CLock lock(m_readerLock);
    if (m_readerThread.joinable()) {
        if (m_readerThread.get_id() == std::this_thread::get_id()) {
            m_readerThread.detach();
        } else {
            m_readerThread.join();
        }
    }
}

BOOL CPort::AttachClient(HWND window, DWORD client, std::function<void()> reader) {
    HWND* holder = nullptr;
    bool heldBefore = false;
    {
        CLock lock(m_clientLock);
        switch (client) {
            case PORT_CLIENT_PRINTER:
                holder = &m_printerHolder;
                break;
            case PORT_CLIENT_MSR:
                holder = &m_msrHolder;
                break;
            default:
                return FALSE;
        }
        if (*holder != nullptr && *holder != window)
            return FALSE;  // another object of this kind holds its claim
        heldBefore = *holder == window;
        *holder = window;
        if (client == PORT_CLIENT_PRINTER) {
            m_printerWnd = window;
            m_printerSO =
                reinterpret_cast<IPortPrinterClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            m_printerNoticePending = false;  // a notice for a window before is not this one's
        } else {
            m_msrWnd = window;
            m_msrNoticePending = false;
        }
    }
    // A client that attached before (the Bluetooth printer's attach again after a lost link)
    // keeps its hold when this open fails; a new one gives it up with its failed claim.
    const auto giveUp = [&] {
        if (heldBefore)
            return;
        CLock lock(m_clientLock);
        if (*holder == window)
            *holder = nullptr;
    };
    if (!Open()) {
        giveUp();
        return FALSE;
    }

    CLock lock(m_readerLock);
    if (m_readerThread.joinable() && !m_readerActive.load()) {
        m_readerThread.join();  // ended on its own (a device that went away): start afresh
    }
    if (m_readerThread.joinable())
        return TRUE;
    m_readerActive = true;
    try {
        m_readerThread = std::thread([this, reader = std::move(reader)] {
            reader();
            m_readerActive = false;
        });
    } catch (const std::system_error&) {
        m_readerActive = false;
        Close();
        giveUp();
        return FALSE;
    }
    return TRUE;
}

void CPort::JoinReader() {
    CLock lock(m_readerLock);
    if (!m_readerThread.joinable())
        return;
    if (m_readerThread.get_id() == std::this_thread::get_id()) {
        // A client closed the port from inside the reader: the loop ends on its own.
        m_readerThread.detach();
        return;
    }
    m_readerThread.join();
}

void CPort::DetachPrinter() {
    CLock lock(m_clientLock);
    m_printerWnd = nullptr;
    m_printerSO = nullptr;
    m_printerHolder = nullptr;
}

void CPort::DetachMsr() {
    CLock lock(m_clientLock);
    m_msrWnd = nullptr;
    m_msrHolder = nullptr;
}

void CPort::DetachPrinterWindow(HWND window) {
    CLock lock(m_clientLock);
    if (m_printerHolder == window)
        m_printerHolder = nullptr;
    if (m_printerWnd.load() != window)
        return;
    m_printerWnd = nullptr;
    m_printerSO = nullptr;
}

void CPort::DetachMsrWindow(HWND window) {
    CLock lock(m_clientLock);
    if (m_msrHolder == window)
        m_msrHolder = nullptr;
    HWND expected = window;
    m_msrWnd.compare_exchange_strong(expected, nullptr);
}

void CPort::HandOverStatus(BYTE status) {
    CLock lock(m_clientLock);
    if (IPortPrinterClient* printer = m_printerSO.load())
        printer->HandleStatusByte(*this, status);
}

void CPort::NotifyPrinter() {
    const HWND printer = m_printerWnd.load();
    if (printer && RingCount() != 0)
        PostNotice(printer, m_printerNoticePending);
}

bool CPort::NotifyMsr() {
    const HWND msr = m_msrWnd.load();
    return msr && PostNotice(msr, m_msrNoticePending);
}

bool CPort::PostNotice(HWND window, std::atomic<bool>& pending) {
    if (pending.exchange(true))
        return true;  // the pending one reads what just came as well
    if (PostMessageW(window, WM_PORT_DATA, 0, 0))
        return true;
    pending = false;
    return false;
}

void CPort::AddLinkObserver(IPortLinkObserver* observer) {
    CLock lock(m_linkObserverLock);
    if (std::find(m_linkObservers.begin(), m_linkObservers.end(), observer) ==
        m_linkObservers.end())
        m_linkObservers.push_back(observer);
}

void CPort::RemoveLinkObserver(IPortLinkObserver* observer) {
    CLock lock(m_linkObserverLock);
    std::erase(m_linkObservers, observer);
}

void CPort::NoteLinkOpened() {
    {
        CLock lock(m_linkObserverLock);
        m_linkUp = true;
        m_linkReported = true;
        m_linkGeneration.fetch_add(1);
    }
    Trace([] { return std::string("opened"); });
}

void CPort::NoteLinkClosed() {
    {
        CLock lock(m_linkObserverLock);
        m_linkUp = false;
        m_linkReported = false;
    }
    Trace([] { return std::string("closed (its last open was returned)"); });
}

void CPort::TraceShortWrite(DWORD written, DWORD length, const std::string& errorText) const {
    Trace([&] {
        return "short write: " + std::to_string(written) + " of " + std::to_string(length) +
               " bytes taken" + (errorText.empty() ? "" : ": " + errorText);
    });
}

void CPort::NoteLinkLost() {
    if (m_openCount.load() > 0 && m_linkUp.exchange(false))
        TellLinkObservers();
}

void CPort::NoteLinkBack() {
    if (m_openCount.load() > 0 && !m_linkUp.exchange(true)) {
        m_linkGeneration.fetch_add(1);
        m_settingsDue = true;
        TellLinkObservers();
    }
}

void CPort::LoseHandle(std::atomic<HANDLE>& current, HANDLE handle) {
    HANDLE expected = handle;
    if (handle == INVALID_HANDLE_VALUE ||
        !current.compare_exchange_strong(expected, INVALID_HANDLE_VALUE))
        return;
    CloseHandle(handle);
    NoteLinkLost();
}

HANDLE CPort::RelinkHandle(std::atomic<HANDLE>& current, CMutex& linkLock, CRelinkPacer& pacer,
                           const std::function<HANDLE()>& open) {
    if (!linkLock.TryLock()) {
        // Another thread's attempt is in progress: its outcome is this caller's.
        CLock wait(linkLock);
        return current.load();
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    try {
        handle = RelinkHolding(current, pacer, open);
    } catch (...) {
        linkLock.Unlock();
        throw;
    }
    linkLock.Unlock();
    return handle;
}

HANDLE CPort::RelinkHolding(std::atomic<HANDLE>& current, CRelinkPacer& pacer,
                            const std::function<HANDLE()>& open) {
    if (m_openCount.load() == 0)
        return INVALID_HANDLE_VALUE;
    if (const HANDLE made = current.load(); made != INVALID_HANDLE_VALUE)
        return made;  // made while this caller waited for the lock
    const HANDLE handle = open();
    if (handle == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    if (m_openCount.load() == 0) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    current = handle;
    NoteLinkBack();
    pacer.Wake();
    return handle;
}

void CPort::RememberSetting(std::uint32_t kind, const BYTE* data, DWORD length) {
    CLock lock(m_writeLock);
    auto same = std::find_if(m_settings.begin(), m_settings.end(),
                             [kind](const auto& setting) { return setting.first == kind; });
    if (same == m_settings.end())
        same = m_settings.insert(m_settings.end(), {kind, {}});
    same->second.assign(data, data + length);
    m_settingBytes.clear();
    for (const auto& setting : m_settings)
        m_settingBytes.insert(m_settingBytes.end(), setting.second.begin(), setting.second.end());
}

void CPort::ForgetSettings() {
    CLock lock(m_writeLock);
    m_settings.clear();
    m_settingBytes.clear();
}

void CPort::TellLinkObservers() {
    // Under the lock, with the state read under it: two changes told from two threads reach
    // the observers in order, and an up that overtook its down is told once, as it is now.
    CLock lock(m_linkObserverLock);
    const bool up = m_linkUp.load();
    if (up == m_linkReported)
        return;
    m_linkReported = up;
    Trace([up] {
        return std::string(up ? "the link to the printer is back"
                              : "the link to the printer was lost; it is made again when the "
                                "printer is back");
    });
    for (IPortLinkObserver* observer : m_linkObservers)
        observer->LinkChanged(*this, up);
}
