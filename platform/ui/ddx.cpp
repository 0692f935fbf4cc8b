#include "platform/ui/ddx.h"

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/number_text.h"

namespace {

constexpr const char16_t* kPromptInteger = u"Enter an integer.";
constexpr const char16_t* kPromptPositiveInteger = u"Enter a positive integer.";
constexpr const char16_t* kPromptMaxChars = u"Enter no more than %1 characters.";

// Replaces %1 in a prompt (AfxFormatString1).
WString FormatPrompt(WStringView prompt, WStringView argument) {
    WString out(prompt);
    const size_t at = out.find(u"%1");
    if (at != WString::npos)
        out.replace(at, 2, argument);
    return out;
}

}  // namespace

void CDataExchange::Fail(WStringView prompt) {
    if (m_failed)
        return;
    m_failed = true;
    const WString title = GetAppTitle();
    const WString caption = title.empty() ? m_pDlgWnd->Template().caption : title;
    m_pDlgWnd->MessageBox(prompt, caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    if (m_idLastControl != 0)
        m_pDlgWnd->GotoDlgCtrl(m_idLastControl);
}

void DDX_Text(CDataExchange* pDX, int id, WString& value) {
    if (pDX->Failed())
        return;
    pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    if (pDX->Failed())
        return;
    pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, Utf8ToWide(std::to_string(value)));
        return;
    }
    LeadingNumber number;
    if (!ReadLeadingNumber(pDX->m_pDlgWnd->GetDlgItemText(id), &number)) {
        pDX->Fail(kPromptInteger);
        return;
    }
    // strtol: a value beyond the range reads as its nearest end.
    const ULONGLONG limit = number.negative ? ULONGLONG{1} << 31 : (ULONGLONG{1} << 31) - 1;
    const ULONGLONG magnitude = std::min(number.magnitude, limit);
    value = static_cast<int>(number.negative ? -static_cast<LONGLONG>(magnitude)
                                             : static_cast<LONGLONG>(magnitude));
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
    if (pDX->Failed())
        return;
    pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, Utf8ToWide(std::to_string(value)));
        return;
    }
    LeadingNumber number;
    if (!ReadLeadingNumber(pDX->m_pDlgWnd->GetDlgItemText(id), &number)) {
        pDX->Fail(kPromptPositiveInteger);
        return;
    }
    // strtoul: a minus sign wraps the value round (-5 reads as 4294967291), a value beyond
    // the range reads as the largest.
    if (number.magnitude > 0xFFFFFFFFu)
        value = 0xFFFFFFFFu;
    else
        value = static_cast<UINT>(number.negative ? 0 - number.magnitude : number.magnitude);
}

void DDV_MaxChars(CDataExchange* pDX, const WString& value, int maxChars) {
    if (pDX->Failed() || pDX->m_idLastControl == 0)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->LimitText(pDX->m_idLastControl, static_cast<UINT>(maxChars));
        return;
    }
    if (maxChars >= 0 && value.size() > static_cast<size_t>(maxChars))
        pDX->Fail(FormatPrompt(kPromptMaxChars, Utf8ToWide(std::to_string(maxChars))));
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(pDX->m_pDlgWnd->IsDlgButtonChecked(id));
    else
        pDX->m_pDlgWnd->CheckDlgButton(id, static_cast<UINT>(value));
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(id);
    const std::vector<int> group = pDX->m_pDlgWnd->RadioGroup(id);
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i) {
            if (pDX->m_pDlgWnd->IsDlgButtonChecked(group[i]) == BST_CHECKED) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    for (size_t i = 0; i < group.size(); ++i) {
        pDX->m_pDlgWnd->CheckDlgButton(group[i],
                                       static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        index = pDX->m_pDlgWnd->GetCurSel(id);
    else
        pDX->m_pDlgWnd->SetCurSel(id, index);
}

void DDX_CBString(CDataExchange* pDX, int id, WString& value) {
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(id);
    CDialog* dialog = pDX->m_pDlgWnd;
    if (pDX->m_bSaveAndValidate) {
        value = dialog->GetDlgItemText(id);
        return;
    }
    const int found = dialog->FindStringExact(id, -1, value);
    if (found != CB_ERR)
        dialog->SetCurSel(id, found);
    else
        dialog->SetDlgItemText(id, value);
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index) {
    DDX_CBIndex(pDX, id, index);
}

void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& value) {
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        pDX->m_pDlgWnd->GetAddress(id, &value);
    else
        pDX->m_pDlgWnd->SetAddress(id, value);
}
