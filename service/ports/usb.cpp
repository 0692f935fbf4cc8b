// CUsb: the printer found among the present USB printing interfaces, read and written through
// its device node.
#include "service/ports/usb.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/comm/error_text.h"
#include "platform/comm/setupapi.h"

namespace {

constexpr WCHAR kVendorId[] = u"3E8B";
constexpr auto kReaderStopLimit = std::chrono::milliseconds(500);
// How long Close lets a cancelled reader take before cancelling again: a read that had not
// yet begun when the cancel came is caught by the next one.
constexpr auto kCancelRetry = std::chrono::milliseconds(10);

bool SameNoCase(WStringView a, WStringView b) {
    if (a.size() != b.size())
        return false;
    const auto upper = [](WCHAR c) {
        return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c;
    };
    return std::equal(a.begin(), a.end(), b.begin(),
                      [&](WCHAR x, WCHAR y) { return upper(x) == upper(y); });
}

// The part of text from pos, at most count characters; "" past the end.
WStringView Part(WStringView text, size_t pos, size_t count = WStringView::npos) {
    return pos <= text.size() ? text.substr(pos, count) : WStringView();
}

// The vendor id, product id and serial number of a device path, taken by position.
struct PathFields {
    WStringView vendorId;
    WStringView productId;
    WStringView serialNumber;
};

PathFields SplitDevicePath(WStringView path) {
    PathFields fields;
    const size_t first = path.find(u'#');
    if (first == WStringView::npos)
        return fields;
    fields.vendorId = Part(path, first + 5, 4);
    fields.productId = Part(path, first + 14, 4);
    const size_t second = path.find(u'#', first + 1);
    if (second == WStringView::npos)
        return fields;
    const size_t third = path.find(u'#', second + 1);
    fields.serialNumber =
        Part(path, second + 1, third == WStringView::npos ? WStringView::npos : third - second - 1);
    return fields;
}

}  // namespace

CUsb::CUsb(WStringView productId, WStringView serialNumber)
    : m_productId(productId), m_serialNumber(serialNumber) {}

HANDLE CUsb::OpenMatchingUsbPrinter(WStringView productId, WStringView serialNumber) {
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    HANDLE result = INVALID_HANDLE_VALUE;
    bool matched = false;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, index,
                                         &interfaceData))
            break;
        DWORD size = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr) &&
            GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER))
            break;
        // Aligned for the structure in front of the path.
        std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, nullptr))
            break;
        const WStringView path(detail->DevicePath);
        const PathFields fields = SplitDevicePath(path);
        if (!SameNoCase(fields.vendorId, kVendorId) || !SameNoCase(fields.productId, productId) ||
            !SameNoCase(fields.serialNumber, serialNumber))
            continue;
        // The first match ends the search, whether it opens or not.
        matched = true;
        result = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        break;
    }
    const DWORD error = matched ? GetLastError() : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    SetupDiDestroyDeviceInfoList(set);
    SetLastError(result == INVALID_HANDLE_VALUE ? error : ERROR_SUCCESS);
    return result;
}

std::function<void()> CUsb::MakeReader() {
    {
        CLock lock(m_readerStateLock);
        ++m_readerFunctions;
    }
    // Notified under the lock: once a waiter sees the count drop, nothing here touches the
    // port any more.
    std::shared_ptr<void> token(nullptr, [this](void*) {
        CLock lock(m_readerStateLock);
        --m_readerFunctions;
        m_readerGone.notify_all();
    });
    return [this, token] { RunStreamReader([this] { return IdleAfterEmptyRead(); }); };
}

bool CUsb::WaitReaderGone(std::chrono::milliseconds timeout) {
    CLock lock(m_readerStateLock);
    return m_readerGone.wait_for(lock.Std(), timeout, [this]() REQUIRES(m_readerStateLock) {
        return m_readerFunctions == 0;
    });
}

bool CUsb::Connect() {
    const HANDLE handle = OpenMatchingUsbPrinter(m_productId, m_serialNumber);
    if (handle == INVALID_HANDLE_VALUE) {
        Trace([error = GetLastError()] {
            return error == static_cast<DWORD>(ERROR_FILE_NOT_FOUND)
                       ? std::string("no such printer among the present USB printers")
                       : "open: " + SystemErrorText(error);
        });
        return false;
    }
    m_pacer.Reset();
    m_handle = handle;
    return true;
}

void CUsb::StopReading() {
    // The open count is 0 already: a reader pausing between looks is woken, and once a look in
    // progress is over no new handle comes.
    m_pacer.Wake();
    { CLock link(m_linkLock); }
    const auto limit = std::chrono::steady_clock::now() + kReaderStopLimit;
    for (;;) {
        CancelIoEx(m_handle.load(), nullptr);
        if (WaitReaderGone(kCancelRetry))
            break;
        if (std::chrono::steady_clock::now() >= limit) {
            // Ends any call the reader makes on the device, now or later.
            CloseHandle(m_handle.exchange(INVALID_HANDLE_VALUE));
            break;
        }
    }
}

void CUsb::Disconnect() {
    const HANDLE handle = m_handle.exchange(INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

bool CUsb::IdleAfterEmptyRead() {
    if (m_handle.load() != INVALID_HANDLE_VALUE)
        return PauseAfterEmptyRead();
    return m_pacer.WaitForLink([this] { return m_openCount.load() == 0; },
                               [this] { return m_handle.load() != INVALID_HANDLE_VALUE; },
                               [this] { return Relink() != INVALID_HANDLE_VALUE; });
}

void CUsb::LoseLink(HANDLE handle) {
    LoseHandle(m_handle, handle);
}

HANDLE CUsb::Relink() {
    return RelinkHandle(m_handle, m_linkLock, m_pacer,
                        [this] { return OpenMatchingUsbPrinter(m_productId, m_serialNumber); });
}

std::string CUsb::Describe() const {
    return "USB " + WideToUtf8(kVendorId) + ":" + WideToUtf8(m_productId) + " serial " +
           WideToUtf8(m_serialNumber);
}

bool CUsb::TryLink() {
    return m_openCount.load() > 0 &&
           (m_handle.load() != INVALID_HANDLE_VALUE || Relink() != INVALID_HANDLE_VALUE);
}

DWORD CUsb::Write(const BYTE* data, DWORD length) {
    if (m_openCount.load() == 0)
        return 0;
    CLock lock(m_writeLock);
    HANDLE handle = m_handle.load();
    if (handle == INVALID_HANDLE_VALUE)
        handle = Relink();
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    if (!SendSettingsDue(
            [&](const BYTE* bytes, DWORD count) { return Send(handle, bytes, count); }))
        return 0;
    return Send(handle, data, length);
}

DWORD CUsb::Send(HANDLE handle, const BYTE* data, DWORD length) {
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    // The limit is for a printer that takes nothing: one printing a large job at its own pace
    // gets it all, each stretch in which it took bytes starting the limit anew.
    while (written < length) {
        DWORD put = 0;
        const BOOL all =
            WriteFileWithin(handle, data + written, length - written, &put, WriteLimit());
        written += put;
        if (all)
            break;
        error = GetLastError();
        if (error == static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) {
            LoseLink(handle);  // the next Write, or the reader, looks for the printer
            break;
        }
        if (put == 0 || error != static_cast<DWORD>(ERROR_TIMEOUT))
            break;
    }
    if (written < length)
        TraceShortWrite(written, length, SystemErrorText(error));
    return written;
}

DWORD CUsb::Read(BYTE* buffer, DWORD size) {
    if (m_openCount.load() == 0)
        return 0;
    const HANDLE handle = m_handle.load();
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    DWORD got = 0;
    if (!ReadFile(handle, buffer, size, &got, nullptr)) {
        // Unplugged: the node is gone for good (a replugged printer is a new one). A read
        // that Close cancelled, or that failed for another reason, keeps the handle.
        if (GetLastError() == static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED) &&
            m_openCount.load() > 0)
            LoseLink(handle);
        return 0;
    }
    if (got > 0) {
        m_pacer.Reset();
        ReadBroughtData();
    }
    return got;
}
