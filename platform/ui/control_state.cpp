/*
 * Orders list texts ignoring ASCII case, which fixes where sorted lists insert items, and also
 * renders address fields and finds template controls by id.
 */
#include "platform/ui/control_state.h"

#include <algorithm>

namespace {

// Folds to upper case, so '_' sorts after the letters.
char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

int CompareNoCase(WStringView a, WStringView b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i]);
        const char16_t y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter sorts first.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool ControlState::IsSortedList() const {
    if (kind == ControlKind::ListBox)
        return (style & LBS_SORT) != 0;
    if (kind == ControlKind::ComboBox)
        return (style & CBS_SORT) != 0;
    return false;
}

int ControlState::SortedPosition(WStringView newText) const {
    int position = 0;
    // With "Ant" and "bee" present, "BEE" gets 2: equal texts keep their insertion order.
    while (position < static_cast<int>(items.size()) &&
           CompareNoCase(items[static_cast<size_t>(position)].text, newText) <= 0) {
        ++position;
    }
    return position;
}

WString ControlState::AddressText() const {
    WString out;
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0)
            out += u'.';
        // {10, -1, 0, 1} gives "10..0.1".
        if (address[i] >= 0)
            out += Utf8ToWide(std::to_string(address[i]));
    }
    return out;
}

const DialogControl* DialogTemplate::FindControl(int controlId) const {
    // Several labels may share IDC_STATIC, so it identifies none of them.
    if (controlId == IDC_STATIC)
        return nullptr;
    for (const DialogControl& control : controls) {
        if (control.id == controlId)
            return &control;
    }
    return nullptr;
}
