// What a dialog's control holds while the dialog runs: the state behind one dialog item,
// kept apart from any drawing so that the dialog's logic, a scripted user and a window
// backend all read and change the same thing. Only the fields of the control's kind mean
// anything.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "platform/ui/ui.h"

struct ListItem {
    WString text;
    DWORD_PTR data = 0;
};

struct TreeItem {
    WString text;
    LPARAM data = 0;
    HTREEITEM parent = nullptr;  // null for a top-level item
    std::vector<HTREEITEM> children;
    bool expanded = false;
};

struct ControlState {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Static;
    DWORD style = 0;
    WString text;  // caption; edit contents; a combo box's edit text
    bool enabled = true;
    bool visible = true;
    UINT check = BST_UNCHECKED;  // check boxes and radio buttons
    UINT limit = 0;              // edits: most characters a user may enter, 0 = no limit
    // List and combo boxes.
    std::vector<ListItem> items;
    int curSel = LB_ERR;
    // Tree views: items by handle, top-level items in order, the selection.
    std::map<HTREEITEM, TreeItem> tree;
    std::vector<HTREEITEM> roots;
    HTREEITEM selected = nullptr;
    HTREEITEM dropHighlighted = nullptr;  // drawn as a drop target (TVGN_DROPHILITE)
    LONG_PTR nextTreeHandle = 1;
    // IP address controls: four fields, -1 when blank.
    std::array<int, 4> address{-1, -1, -1, -1};

    bool IsSortedList() const;
    // Where text goes in a sorted list: after every item that compares lower or equal,
    // ignoring case.
    int SortedPosition(WStringView text) const;
    // "a.b.c.d", blank fields left empty.
    WString AddressText() const;
};

// Case-insensitive comparison of list texts (ASCII letters fold, others compare as they are).
int CompareNoCase(WStringView a, WStringView b);
