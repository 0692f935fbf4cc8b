#include "service/msr/chk_health_msr_dlg.h"

#include <chrono>
#include <system_error>

#include "platform/base/secure_memory.h"

namespace {

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kTrackBox = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY;
constexpr int kTrackIds[] = {IDC_MSR_TRACK1, IDC_MSR_TRACK2, IDC_MSR_TRACK3};

}  // namespace

const DialogTemplate kChkHealthMsrTemplate{
    IDD_CHKHEALTH_MSR,
    u"MSR Check Health",
    u"Microsoft Sans Serif",
    9,
    320,
    200,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
    {
        {IDOK, ControlKind::DefPushButton, u"Close", {253, 176, 60, 16}, kButton | WS_GROUP},
        {IDC_STATIC, ControlKind::GroupBox, u"POS MSR Driver Information", {7, 7, 306, 66}, kLabel},
        {IDC_MSR_DEVICE_NAME, ControlKind::Static, u"Device Name : ", {17, 22, 286, 10}, kLabel},
        {IDC_MSR_SERVICE_OBJECT,
         ControlKind::Static,
         u"Service Object : ",
         {17, 38, 286, 10},
         kLabel},
        {IDC_MSR_SO_VERSION,
         ControlKind::Static,
         u"Service Object Version : ",
         {17, 54, 286, 10},
         kLabel},
        {IDC_STATIC, ControlKind::GroupBox, u"Track Data", {7, 80, 306, 88}, kLabel},
        {IDC_STATIC, ControlKind::Static, u"Track 1", {17, 98, 40, 10}, kLabel},
        {IDC_MSR_TRACK1, ControlKind::Edit, u"", {60, 96, 243, 14}, kTrackBox},
        {IDC_STATIC, ControlKind::Static, u"Track 2", {17, 122, 40, 10}, kLabel},
        {IDC_MSR_TRACK2, ControlKind::Edit, u"", {60, 120, 243, 14}, kTrackBox},
        {IDC_STATIC, ControlKind::Static, u"Track 3", {17, 146, 40, 10}, kLabel},
        {IDC_MSR_TRACK3, ControlKind::Edit, u"", {60, 144, 243, 14}, kTrackBox},
        {IDC_MSR_SET_MODE, ControlKind::PushButton, u"Set MSR Mode", {7, 176, 80, 16}, kButton},
    },
};

BOOL CChkHealthMsrDlg::OnInitDialog() {
    CChkHealthDlg::OnInitDialog();
    const HWND window = GetSafeHwnd();
    CLock lock(m_pollLock);
    m_polling = true;
    try {
        m_poller = std::thread([this, window] {
            CLock guard(m_pollLock);
            while (m_polling) {
                if (m_pollWake.wait_for(guard.Std(), std::chrono::milliseconds(m_pollIntervalMs),
                                        [this]() REQUIRES(m_pollLock) { return !m_polling; })) {
                    break;
                }
                // Posted, never sent: the dialog reads the tracks on its own thread.
                PostMessageW(window, WM_POLL_TRACKS, 0, 0);
            }
        });
    } catch (const std::system_error&) {
        // Without the thread the tracks are not shown; the dialog still works.
        m_polling = false;
    }
    return TRUE;
}

BOOL CChkHealthMsrDlg::OnCommand(int id, int code) {
    if (id == IDC_MSR_SET_MODE && code == BN_CLICKED) {
        // Called before the boxes are emptied, because empty boxes are what makes the next poll
        // read the tracks again.
        if (m_setMode)
            m_setMode();
        for (const int track : kTrackIds)
            SetDlgItemText(track, u"");
        return TRUE;
    }
    return CDialog::OnCommand(id, code);
}

LRESULT CChkHealthMsrDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POLL_TRACKS) {
        ShowTracks();
        return 0;
    }
    return CDialog::OnMessage(message, wParam, lParam);
}

void CChkHealthMsrDlg::ShowTracks() {
    // The texts are card data: every copy taken here is wiped before it is freed.
    for (const int track : kTrackIds) {
        WString shown = GetDlgItemText(track);
        const bool empty = shown.empty();
        SecureWipe(&shown);
        if (!empty)
            return;  // the card shown stays until "Set MSR Mode"
    }
    if (!m_readTracks)
        return;
    std::array<WString, 3> tracks = m_readTracks();
    bool any = false;
    for (const WString& text : tracks)
        any = any || !text.empty();
    for (size_t k = 0; any && k < tracks.size(); ++k)
        SetDlgItemText(kTrackIds[k], tracks[k]);
    for (WString& text : tracks)
        SecureWipe(&text);
}

void CChkHealthMsrDlg::StopPolling() {
    {
        CLock lock(m_pollLock);
        m_polling = false;
    }
    m_pollWake.notify_all();
    if (m_poller.joinable())
        m_poller.join();
}
