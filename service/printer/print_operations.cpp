// The print operations besides line printing: page mode (PageModePrint), sideways and
// upside-down printing (RotatePrint), transactions (TransactionPrint), CutPaper and MarkFeed.
// The collecting is the output engine's; these open and close its buffers and send the
// commands that frame what was collected.
//
// Where the printer's first design let an operation lose or duplicate output, these refuse
// instead (OPOS_E_ILLEGAL): a rotation while another is in effect (the sideways buffer or a
// transaction's suspension would be lost), a transaction control while sideways printing
// collects, an operation whose capability the model lacks. A failed page or transaction
// submission leaves the buffer as it was, so a retry sends it once.
#include <algorithm>

#include "service/printer/line_format.h"
#include "service/printer/service_object.h"

namespace {

constexpr BYTE ESC = 0x1B;
constexpr BYTE GS = 0x1D;

constexpr BYTE kPageModeOn[] = {ESC, 'L'};
constexpr BYTE kPageModeCancel[] = {ESC, 'S'};
constexpr BYTE kPrintSaveTerminator[] = {ESC, 0x0C};  // ESC FF: print the page, keep it
constexpr BYTE kPrintTerminator[] = {0x0C};           // FF: print the page, leave page mode
constexpr BYTE kUpsideDownOn[] = {ESC, '{', '1'};
constexpr BYTE kUpsideDownOff[] = {ESC, '{', '0'};
constexpr BYTE kFullCut[] = {GS, 'V', 0x00};
constexpr BYTE kPartialCut[] = {GS, 'V', 0x01};

// ESC T n of a sideways block: the page turned so that the text runs up (right) or down.
constexpr BYTE kSidewaysRightDirection = 0x33;
constexpr BYTE kSidewaysLeftDirection = 0x31;

constexpr LONG kRotationMask = 0x0FFF;
constexpr LONG kMaxWord = 0xFFFF;

// TRUE when item is one of the comma-separated items of list (blanks around items ignored).
bool ListHasItem(WStringView list, WStringView item) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(u',', start);
        if (end == WStringView::npos)
            end = list.size();
        WStringView candidate = list.substr(start, end - start);
        while (!candidate.empty() && candidate.front() == u' ')
            candidate.remove_prefix(1);
        while (!candidate.empty() && candidate.back() == u' ')
            candidate.remove_suffix(1);
        if (candidate == item)
            return true;
        start = end + 1;
    }
    return false;
}

void AppendWord(std::vector<BYTE>& bytes, LONG value) {
    bytes.push_back(static_cast<BYTE>(value & 0xFF));
    bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
}

}  // namespace

bool ServiceObject::PrintsOnReceipt(LONG station) {
    if (station == PTR_S_JOURNAL || station == PTR_S_SLIP)
        return false;
    return station != PTR_S_RECEIPT || HasReceiptStation();
}

// --- Page mode ---------------------------------------------------------------------------------

void ServiceObject::PageModeEnter() {
    m_pageMode.EnterPage();
    SubmitOutput(kPageModeOn, sizeof kPageModeOn);
}

LONG ServiceObject::PrintPage(const BYTE* terminator, DWORD count, bool stayInPageMode) {
    if (m_state == OPOS_S_BUSY && !m_asyncMode)
        return OPOS_E_BUSY;
    std::vector<BYTE> page = m_engine.BufferBytes(OutputBuffer::PageMode);
    if (page.empty())
        return OPOS_E_ILLEGAL;
    // The terminator joins a copy: a failed submission leaves the buffer as it was, so a retry
    // does not send it twice.
    page.insert(page.end(), terminator, terminator + count);
    m_engine.SetPageModeOpen(false);
    const LONG rc = SubmitOutput(page.data(), static_cast<DWORD>(page.size()));
    if (rc == OPOS_SUCCESS)
        m_engine.DiscardBuffer(OutputBuffer::PageMode);
    // A page that could not be printed stays open for a retry or a cancel.
    m_engine.SetPageModeOpen(stayInPageMode || rc != OPOS_SUCCESS);
    return rc;
}

LONG ServiceObject::PageModePrint(LONG Control) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    SetResult(OPOS_E_ILLEGAL);
    if (!m_pageMode.OnReceipt() || m_model.capRecPageMode == 0)
        return OPOS_E_ILLEGAL;
    const bool open = m_engine.PageModeOpen();
    if (!open && Control != PTR_PM_PAGE_MODE)
        return OPOS_E_ILLEGAL;
    if (RotationState() & (ROTATION_SIDEWAYS | ROTATION_UPSIDE_DOWN))
        return OPOS_E_ILLEGAL;
    switch (Control) {
        case PTR_PM_PAGE_MODE:
            if (!open) {
                m_engine.DiscardBuffer(OutputBuffer::PageMode);
                m_engine.SetPageModeOpen(true);
            }
            PageModeEnter();
            return SetResult(OPOS_SUCCESS);
        case PTR_PM_PRINT_SAVE:
            return SetResult(PrintPage(kPrintSaveTerminator, sizeof kPrintSaveTerminator, true));
        case PTR_PM_NORMAL:
            return SetResult(PrintPage(kPrintTerminator, sizeof kPrintTerminator, false));
        case PTR_PM_CANCEL:
            m_engine.DiscardBuffer(OutputBuffer::PageMode);
            m_engine.SetPageModeOpen(false);
            // Straight to the printer: whatever it holds of a page is dropped now.
            if (CPort* port = m_portUse.Port())
                port->Write(kPageModeCancel, sizeof kPageModeCancel);
            return SetResult(OPOS_SUCCESS);
        default:
            return OPOS_E_ILLEGAL;
    }
}

// --- Rotation ----------------------------------------------------------------------------------

BYTE ServiceObject::RotationState() const {
    return m_engine.Rotation();
}

BYTE ServiceObject::IncludedKinds(LONG rotation, WStringView listItem) const {
    BYTE included = 0;
    if ((rotation & PTR_RP_BARCODE) && ListHasItem(m_model.recBarCodeRotationList, listItem))
        included |= ROTATION_BARCODES;
    if ((rotation & PTR_RP_BITMAP) && ListHasItem(m_model.recBitmapRotationList, listItem))
        included |= ROTATION_BITMAPS;
    return included;
}

LONG ServiceObject::RotatePrint(LONG Station, LONG Rotation) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    SetResult(OPOS_E_ILLEGAL);
    if (!PrintsOnReceipt(Station) || m_engine.PageModeOpen())
        return OPOS_E_ILLEGAL;
    const BYTE state = RotationState();
    const bool rotated = (state & (ROTATION_SIDEWAYS | ROTATION_UPSIDE_DOWN)) != 0;
    if (Rotation == PTR_RP_NORMAL)
        return SetResult(EndRotation(state));
    const LONG r = Rotation & kRotationMask;
    if (r == PTR_RP_RIGHT90 || r == PTR_RP_LEFT90) {
        const bool right = r == PTR_RP_RIGHT90;
        if ((right ? m_model.capRecRight90 : m_model.capRecLeft90) == 0 || rotated)
            return OPOS_E_ILLEGAL;
        m_lineFormat.BeginSideways();
        if (m_engine.Transaction() == TransactionState::Collecting)
            m_engine.SetTransaction(TransactionState::Suspended);
        m_engine.SetRotation((right ? ROTATION_RIGHT90 : ROTATION_LEFT90) |
                             IncludedKinds(Rotation, right ? u"R90" : u"L90"));
        return SetResult(OPOS_SUCCESS);
    }
    if (r == PTR_RP_ROTATE180) {
        if (m_model.capRecRotate180 == 0 || rotated)
            return OPOS_E_ILLEGAL;
        m_engine.SetRotation(ROTATION_UPSIDE_DOWN | IncludedKinds(Rotation, u"180"));
        const LONG rc = SubmitOutput(kUpsideDownOn, sizeof kUpsideDownOn);
        // The printer did not turn: neither does what follows.
        if (rc != OPOS_SUCCESS)
            m_engine.SetRotation(state);
        return SetResult(rc);
    }
    return OPOS_E_ILLEGAL;
}

void ServiceObject::EndSidewaysWidths() {
    m_lineFormat.EndSideways();
}

LONG ServiceObject::EndRotation(BYTE state) {
    if (state & ROTATION_SIDEWAYS) {
        const LONG rc = PrintSideways(state);
        if (rc == OPOS_SUCCESS)
            EndSidewaysWidths();
        return rc;
    }
    if (state & ROTATION_UPSIDE_DOWN) {
        // Sent as ordinary output (the rotation bits off, so it is not held back); kept on when
        // the printer could not be told, so that a retry turns it back.
        m_engine.SetRotation(0);
        const LONG rc = SubmitOutput(kUpsideDownOff, sizeof kUpsideDownOff);
        if (rc != OPOS_SUCCESS)
            m_engine.SetRotation(state);
        return rc;
    }
    return OPOS_E_ILLEGAL;
}

std::vector<BYTE> ServiceObject::SidewaysBlock(BYTE state, const std::vector<BYTE>& body) const {
    // The page the rotated text is composed on: the paper's width across, the sideways width
    // along the paper, both within the printer's page-mode area and a 16-bit value.
    const LONG across = std::clamp<LONG>(m_lineFormat.PaperWidth(), 0,
                                         std::min(m_model.pageModeAreaWidth, kMaxWord));
    const LONG along = std::clamp<LONG>(m_lineFormat.SidewaysWidth(), 0,
                                        std::min(m_model.pageModeAreaHeight, kMaxWord));
    std::vector<BYTE> block = {ESC, 'L', ESC, 'W', 0, 0, 0, 0};
    AppendWord(block, across);
    AppendWord(block, along);
    block.insert(
        block.end(),
        {ESC, 'T', (state & ROTATION_RIGHT90) ? kSidewaysRightDirection : kSidewaysLeftDirection});
    block.insert(block.end(), body.begin(), body.end());
    block.insert(block.end(), std::begin(kPageModeCancel), std::end(kPageModeCancel));
    return block;
}

LONG ServiceObject::PrintSideways(BYTE state) {
    const bool suspended = m_engine.Transaction() == TransactionState::Suspended;
    if (suspended)
        m_engine.SetTransaction(TransactionState::Collecting);
    const std::vector<BYTE> body = m_engine.BufferBytes(OutputBuffer::Sideways);
    LONG rc = OPOS_SUCCESS;
    // Sideways printing ends before the block is submitted, so that the block goes where
    // ordinary output goes (the transaction, the queue or the printer), never back into the
    // sideways buffer.
    m_engine.SetRotation(0);
    if (!body.empty()) {
        const std::vector<BYTE> block = SidewaysBlock(state, body);
        rc = SubmitOutput(block.data(), static_cast<DWORD>(block.size()));
    }
    if (rc == OPOS_SUCCESS) {
        m_engine.DiscardBuffer(OutputBuffer::Sideways);
    } else {
        m_engine.SetRotation(state);
        if (suspended)
            m_engine.SetTransaction(TransactionState::Suspended);
    }
    return rc;
}

// --- Transactions ------------------------------------------------------------------------------

LONG ServiceObject::TransactionPrint(LONG Station, LONG Control) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    SetResult(OPOS_E_ILLEGAL);
    if (m_model.capTransaction == 0 || !PrintsOnReceipt(Station))
        return OPOS_E_ILLEGAL;
    // The transaction is suspended while sideways printing collects: RotatePrint NORMAL
    // resumes it; starting or ending it now would reorder the output.
    if (RotationState() & ROTATION_SIDEWAYS)
        return OPOS_E_ILLEGAL;
    if (Control == PTR_TP_TRANSACTION) {
        m_engine.SetTransaction(TransactionState::Collecting);
        return SetResult(OPOS_SUCCESS);
    }
    if (Control != PTR_TP_NORMAL)
        return OPOS_E_ILLEGAL;
    // Refused before anything changes: the transaction keeps collecting, so what the
    // application prints next still lands behind what it holds.
    if (m_state == OPOS_S_BUSY && !m_asyncMode)
        return SetResult(OPOS_E_BUSY);
    m_engine.SetTransaction(TransactionState::Off);
    const std::vector<BYTE> bytes = m_engine.BufferBytes(OutputBuffer::Transaction);
    if (bytes.empty())
        return SetResult(OPOS_SUCCESS);
    const LONG rc = SubmitOutput(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (rc == OPOS_SUCCESS)
        m_engine.DiscardBuffer(OutputBuffer::Transaction);
    else
        m_engine.SetTransaction(TransactionState::Collecting);
    return SetResult(rc);
}

// --- Cut and mark feed -------------------------------------------------------------------------

LONG ServiceObject::CutPaper(LONG Percentage) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    SetResult(OPOS_E_ILLEGAL);
    if (Percentage <= 0 || !HasReceiptStation() || m_model.capRecPapercut == 0 ||
        m_engine.PageModeOpen())
        return OPOS_E_ILLEGAL;
    const BYTE* cut = Percentage == 100 ? kFullCut : kPartialCut;
    return SetResult(SubmitOutput(cut, sizeof kFullCut));
}

LONG ServiceObject::MarkFeed(LONG Type) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    SetResult(OPOS_E_ILLEGAL);
    BYTE feed = 0;
    switch (Type) {
        case PTR_MF_TO_TAKEUP:
            feed = m_model.markFeedToTakeup;
            break;
        case PTR_MF_TO_CUTTER:
            feed = m_model.markFeedToCutter;
            break;
        case PTR_MF_TO_CURRENT_TOF:
            feed = m_model.markFeedToCurrentTof;
            break;
        case PTR_MF_TO_NEXT_TOF:
            feed = m_model.markFeedToNextTof;
            break;
        default:
            // One type a call: a combination names no single mark to feed to.
            return OPOS_E_ILLEGAL;
    }
    if ((Type & m_model.capRecMarkFeed) == 0)
        return OPOS_E_ILLEGAL;
    const BYTE command[] = {ESC, 'z', ESC, 'y', ESC, 'J', feed};
    return SetResult(SubmitOutput(command, sizeof command));
}
