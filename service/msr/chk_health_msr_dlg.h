// CChkHealthMsrDlg: the MSR's interactive check health (dialog 5012). It shows what the
// service object is, arms the reader on "Set MSR Mode" and shows the tracks of the card read.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <thread>

#include "platform/sync/mutex.h"
#include "service/foundation/chk_health_dlg.h"

constexpr UINT IDD_CHKHEALTH_MSR = 5012;
constexpr int IDC_MSR_DEVICE_NAME = IDC_CHK_DEVICE_NAME;
constexpr int IDC_MSR_SERVICE_OBJECT = IDC_CHK_SERVICE_OBJECT;
constexpr int IDC_MSR_SO_VERSION = IDC_CHK_SO_VERSION;
constexpr int IDC_MSR_SET_MODE = 5009;
constexpr int IDC_MSR_TRACK1 = 5011;
constexpr int IDC_MSR_TRACK2 = 5012;
constexpr int IDC_MSR_TRACK3 = 5013;

extern const DialogTemplate kChkHealthMsrTemplate;

// Run modally on the service object's (the application's) thread. While it runs, a polling
// thread posts the dialog a look at the tracks once a second; the dialog reads them on its own
// thread, and shows them when its three track boxes are empty and a track holds text. The
// polling thread touches no control. It is stopped (woken, at most 1000 ms waited for) when
// the dialog ends.
class CChkHealthMsrDlg : public CChkHealthDlg {
  public:
    // The texts of tracks 1, 2 and 3 as the service object holds them now.
    using ReadTracks = std::function<std::array<WString, 3>()>;
    // "Set MSR Mode": clear the card, enable data events and the device, arm the reader.
    using SetMsrMode = std::function<void()>;

    CChkHealthMsrDlg(ReadTracks readTracks, SetMsrMode setMode,
                     DWORD pollIntervalMs = kPollIntervalMs)
        : CChkHealthDlg(kChkHealthMsrTemplate),
          m_readTracks(std::move(readTracks)),
          m_setMode(std::move(setMode)),
          m_pollIntervalMs(pollIntervalMs) {}
    ~CChkHealthMsrDlg() override { StopPolling(); }

    static constexpr DWORD kPollIntervalMs = 1000;
    // Posted by the polling thread to the dialog.
    static constexpr UINT WM_POLL_TRACKS = WM_USER + 100;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override { StopPolling(); }

  private:
    void ShowTracks();
    void StopPolling();

    const ReadTracks m_readTracks;
    const SetMsrMode m_setMode;
    const DWORD m_pollIntervalMs;
    CMutex m_pollLock;
    std::condition_variable m_pollWake;
    bool m_polling GUARDED_BY(m_pollLock) = false;
    std::thread m_poller;  // dialog's thread only
};
