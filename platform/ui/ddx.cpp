/*
 * Moves values between a dialog's controls and its members, one field per call. The DDX_ functions
 * end in Exchange with a saving and a loading lambda, and the direction stored in CDataExchange
 * picks one of them. After a failure m_idLastControl still names the failing control, because
 * later calls return before preparing theirs. A DDV_ check must directly follow the DDX_ call for
 * its field, since it relies on that id.
 */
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

// One exchange between control id and its member, skipped once an earlier one has failed:
// saving runs save (control to member), loading runs load (member to control). prepare names
// the control for the DDV_ checks that follow.
template <typename Save, typename Load>
void Exchange(CDataExchange* pDX, int id, void (CDataExchange::*prepare)(int), Save save,
              Load load) {
    // Members saved before the failure keep their new values; nothing is rolled back.
    if (pDX->Failed())
        return;
    (pDX->*prepare)(id);
    if (pDX->m_bSaveAndValidate)
        save(*pDX->m_pDlgWnd);
    else
        load(*pDX->m_pDlgWnd);
}

// A number in an edit control: loading writes it in decimal, saving reads the leading number
// of the text and converts it to T, or fails with prompt when the text does not begin with one.
template <typename T, typename Convert>
void ExchangeNumber(CDataExchange* pDX, int id, T& value, WStringView prompt, Convert convert) {
    Exchange(
        pDX, id, &CDataExchange::PrepareEditCtrl,
        [&](CDialog& dialog) {
            LeadingNumber number;
            // The member is assigned only on success, so a refused text leaves it as it was.
            if (ReadLeadingNumber(dialog.GetDlgItemText(id), &number))
                value = convert(number);
            else
                pDX->Fail(prompt);
        },
        [&](CDialog& dialog) { dialog.SetDlgItemText(id, Utf8ToWide(std::to_string(value))); });
}

}  // namespace

void CDataExchange::Fail(WStringView prompt) {
    if (m_failed)
        return;
    m_failed = true;
    const WString title = GetAppTitle();
    const WString caption = title.empty() ? m_pDlgWnd->Template().caption : title;
    m_pDlgWnd->MessageBox(prompt, caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    // 0 means that no control has been prepared yet, so there is nothing to focus.
    if (m_idLastControl != 0)
        m_pDlgWnd->GotoDlgCtrl(m_idLastControl);
}

void DDX_Text(CDataExchange* pDX, int id, WString& value) {
    Exchange(
        pDX, id, &CDataExchange::PrepareEditCtrl,
        [&](CDialog& dialog) { value = dialog.GetDlgItemText(id); },
        [&](CDialog& dialog) { dialog.SetDlgItemText(id, value); });
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    ExchangeNumber(pDX, id, value, kPromptInteger, [](const LeadingNumber& number) {
        // strtol: a value beyond the range reads as its nearest end.
        const ULONGLONG limit = number.negative ? ULONGLONG{1} << 31 : (ULONGLONG{1} << 31) - 1;
        // "3000000000" is cut to 2147483647 and "-3000000000" to -2147483648.
        const ULONGLONG magnitude = std::min(number.magnitude, limit);
        // The sign is applied in 64 bits because the magnitude 2147483648 does not fit an int
        // before it is negated.
        return static_cast<int>(number.negative ? -static_cast<LONGLONG>(magnitude)
                                                : static_cast<LONGLONG>(magnitude));
    });
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
    ExchangeNumber(pDX, id, value, kPromptPositiveInteger, [](const LeadingNumber& number) {
        // strtoul: a minus sign wraps the value round (-5 reads as 4294967291), a value beyond
        // the range reads as the largest.
        if (number.magnitude > 0xFFFFFFFFu)
            return UINT{0xFFFFFFFFu};
        // The subtraction wraps in 64 bits and the cast keeps the low 32. The range test above
        // comes first, so "-5000000000" reads as 4294967295 and is not wrapped.
        return static_cast<UINT>(number.negative ? 0 - number.magnitude : number.magnitude);
    });
}

void DDV_MaxChars(CDataExchange* pDX, const WString& value, int maxChars) {
    if (pDX->Failed() || pDX->m_idLastControl == 0)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->LimitText(pDX->m_idLastControl, static_cast<UINT>(maxChars));
        return;
    }
    // The DDX_ call before this one has already stored the text, so a member that fails here holds
    // the overlong value. Length is counted in UTF-16 units, exactly maxChars passes, and a
    // negative maxChars turns the check off.
    if (maxChars >= 0 && value.size() > static_cast<size_t>(maxChars))
        pDX->Fail(FormatPrompt(kPromptMaxChars, Utf8ToWide(std::to_string(maxChars))));
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    // A control that is missing or is not a button reads as BST_UNCHECKED when saving.
    Exchange(
        pDX, id, &CDataExchange::PrepareCtrl,
        [&](CDialog& dialog) { value = static_cast<int>(dialog.IsDlgButtonChecked(id)); },
        [&](CDialog& dialog) { dialog.CheckDlgButton(id, static_cast<UINT>(value)); });
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    Exchange(
        pDX, id, &CDataExchange::PrepareCtrl,
        [&](CDialog& dialog) {
            // RadioGroup returns the whole group, so the index counts from the group's first
            // button even when id names a later one.
            const std::vector<int> group = dialog.RadioGroup(id);
            value = -1;
            for (size_t i = 0; i < group.size(); ++i) {
                if (dialog.IsDlgButtonChecked(group[i]) == BST_CHECKED) {
                    value = static_cast<int>(i);
                    break;
                }
            }
        },
        [&](CDialog& dialog) {
            const std::vector<int> group = dialog.RadioGroup(id);
            // A value that matches no position, such as -1, clears every button of the group.
            for (size_t i = 0; i < group.size(); ++i)
                dialog.CheckDlgButton(group[i],
                                      static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
        });
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
    Exchange(
        pDX, id, &CDataExchange::PrepareCtrl,
        [&](CDialog& dialog) { index = dialog.GetCurSel(id); },
        [&](CDialog& dialog) { dialog.SetCurSel(id, index); });
}

void DDX_CBString(CDataExchange* pDX, int id, WString& value) {
    Exchange(
        pDX, id, &CDataExchange::PrepareCtrl,
        [&](CDialog& dialog) { value = dialog.GetDlgItemText(id); },
        [&](CDialog& dialog) {
            // The search starts at the first item and ignores case. A member holding "MAIN"
            // selects the item "Main", and the next save then stores "Main".
            const int found = dialog.FindStringExact(id, -1, value);
            if (found != CB_ERR)
                dialog.SetCurSel(id, found);
            else
                dialog.SetDlgItemText(id, value);
        });
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index) {
    // The selection calls accept list boxes and combo boxes alike, so one implementation serves
    // both.
    DDX_CBIndex(pDX, id, index);
}

void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& value) {
    Exchange(
        pDX, id, &CDataExchange::PrepareCtrl,
        [&](CDialog& dialog) { dialog.GetAddress(id, &value); },
        [&](CDialog& dialog) { dialog.SetAddress(id, value); });
}
