// CheckHealth: the internal test (the printer's status), the external one (a sample receipt,
// then the status) and the interactive one (the dialog that offers both), each summed up in
// CheckHealthText.
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "service/printer/chk_health_printer_dlg.h"
#include "service/printer/service_object.h"

namespace {

constexpr BYTE ESC = 0x1B;
constexpr BYTE GS = 0x1D;

constexpr BYTE kPaperEmptyBit = 0x01;
constexpr BYTE kCoverOpenBit = 0x02;

// The sample's framing: initialise, centre, code table 0, default print mode.
constexpr BYTE kSampleStart[] = {ESC, '@', ESC, 'a', 0x01, ESC, 't', 0x00, ESC, '!', 0x00};
constexpr BYTE kSamplePartialCut[] = {GS, 'V', 0x01};
constexpr BYTE kSampleNoCut[] = {0x00, 0x00, 0x00};
constexpr size_t kMaxSampleText = 242;
// The sample printed left-aligned lines afterwards, as the application's next line expects.
constexpr std::initializer_list<BYTE> kAlignLeft = {ESC, 'a', '0'};
constexpr std::initializer_list<BYTE> kUpsideDownOn = {ESC, '{', '1'};

constexpr WStringView kTextOutstanding = u"Health Check: Asynchronous output is outstanding";
constexpr WStringView kTextNotSupported = u"Health Check: Not Supported Level";

// The text of a test whose transmission got a reply, from the reply's own bits: the ones the
// result came from.
WString ReplyText(BYTE reply) {
    const bool cover = (reply & kCoverOpenBit) != 0;
    const bool empty = (reply & kPaperEmptyBit) != 0;
    if (cover && empty)
        return u"Health Check: Cover is opened and Paper is not present";
    if (cover)
        return u"Health Check: Cover is opened";
    if (empty)
        return u"Health Check: Paper is not present";
    return u"Health Check: Complete Successfully";
}

}  // namespace

std::vector<BYTE> ServiceObject::SamplePrint() const {
    const WString text = u"Check Health Print\n" + m_serviceObjectDescription + u"\n" +
                         u"Service Object Version: " + FormatVersion(m_serviceObjectVersion) +
                         u"\n\n\n";
    std::string ansi(text.size() * 2 + 1, '\0');
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), ansi.data(),
                            static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(std::min<size_t>(length > 0 ? static_cast<size_t>(length) : 0, kMaxSampleText));

    const BYTE* cut = m_model.capRecPapercut != 0 ? kSamplePartialCut : kSampleNoCut;
    std::vector<BYTE> sample;
    sample.reserve(sizeof kSampleStart + ansi.size() + sizeof kSamplePartialCut);
    sample.insert(sample.end(), std::begin(kSampleStart), std::end(kSampleStart));
    sample.insert(sample.end(), ansi.begin(), ansi.end());
    sample.insert(sample.end(), cut, cut + sizeof kSamplePartialCut);
    return sample;
}

void ServiceObject::RestorePrinterSettings() {
    // ESC @ at the start of the sample put the printer back to its defaults.
    WriteToPort(kAlignLeft);
    SelectCodeTable();
    SelectFont();
    SetPrintWidth();
    SendLineSpacing();
    if (RotationState() & ROTATION_UPSIDE_DOWN)
        WriteToPort(kUpsideDownOn);
}

LONG ServiceObject::RunHealthTest(bool external) {
    LONG rc;
    if (external) {
        const std::vector<BYTE> sample = SamplePrint();
        rc = m_engine.SendAndWaitStatus(sample.data(), static_cast<DWORD>(sample.size()));
        if (rc != OPOS_E_BUSY)  // busy: nothing was sent
            RestorePrinterSettings();
    } else {
        rc = m_engine.SendAndWaitStatus(nullptr, 0);
    }
    if (rc != OPOS_SUCCESS && rc != OPOS_E_EXTENDED)
        m_checkHealthText =
            u"Health Check: Communication error with code " + Utf8ToWide(std::to_string(rc));
    else
        m_checkHealthText = ReplyText(m_status.LastSyncReply());
    return rc;
}

bool ServiceObject::HasCoverSensor() {
    return m_model.capCoverSensor != 0;
}

bool ServiceObject::CoverOpen() {
    return m_status.CoverOpen();
}

bool ServiceObject::RecEmpty() {
    return m_status.RecEmpty();
}

bool ServiceObject::RecNearEnd() {
    return m_status.RecNearEnd();
}

LONG ServiceObject::RunCheckHealthDialog() {
    CChkHealthPrinterDlg dialog(*this);
    dialog.SetServiceInfo(m_deviceDescription, m_serviceObjectDescription, m_serviceObjectVersion);
    if (dialog.DoModal() == -1) {
        // Nobody saw a dialog: nothing was checked.
        m_checkHealthText.assign(kCheckHealthNoDialogText);
        return OPOS_E_FAILURE;
    }
    return OPOS_SUCCESS;
}

LONG ServiceObject::CheckHealth(LONG Level) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    if (m_asyncMode && m_engine.QueuedJobs() > 0) {
        m_checkHealthText.assign(kTextOutstanding);
        return SetResult(OPOS_E_BUSY);
    }
    switch (Level) {
        case OPOS_CH_INTERNAL:
            return SetResult(RunHealthTest(false));
        case OPOS_CH_EXTERNAL:
            return SetResult(RunHealthTest(true));
        case OPOS_CH_INTERACTIVE:
            return SetResult(RunCheckHealthDialog());
        default:
            m_checkHealthText.assign(kTextNotSupported);
            return SetResult(OPOS_E_ILLEGAL);
    }
}
