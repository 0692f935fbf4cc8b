// The dialog stand-in's vocabulary: dialog templates as data (the resource a dialog is built
// from), and the Win32 numbers a dialog's logic and its callers speak: control ids, styles,
// notification codes, message box types and their answers.
//
// A template is plain data that outlives every dialog made from it (a namespace-scope
// constant, as a resource is). Positions and sizes are in dialog units; a backend that draws
// the dialog converts them with the template's font, as Windows does. Nothing here draws:
// platform/ui/dialog.h runs a dialog, platform/ui/backend.h says who shows it.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "platform/window/window.h"

using INT_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;

// Answers of a dialog and of a message box.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// The id of controls the logic never addresses (labels, group boxes).
constexpr int IDC_STATIC = -1;

// Message box types: buttons, icon and default button, or-ed together.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;

// Window and dialog styles a template may carry.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD DS_SETFONT = 0x00000040;
constexpr DWORD DS_MODALFRAME = 0x00000080;
constexpr DWORD DS_CENTER = 0x00000800;
// Control styles with a meaning here.
constexpr DWORD SS_ICON = 0x0003;  // text "#id": the icon resource shown (platform/ui/icons.h)
constexpr DWORD SS_ETCHEDHORZ = 0x0010;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

// Messages a dialog's window takes (posted from any thread; see CDialog::OnMessage).
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;  // wParam: the system menu item's command id

// Notification codes of WM_COMMAND (high word of wParam) and WM_NOTIFY.
constexpr int BN_CLICKED = 0;
constexpr int EN_CHANGE = 0x0300;
constexpr int LBN_SELCHANGE = 1;
constexpr int LBN_DBLCLK = 2;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_EDITCHANGE = 5;
constexpr int NM_DBLCLK = -3;
constexpr int TVN_SELCHANGEDW = -400 - 51;
constexpr int IPN_FIELDCHANGED = -860;

// Check box states.
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
// List and combo box failures.
constexpr int LB_ERR = -1;
constexpr int CB_ERR = -1;
// Icon sizes of SetIcon.
constexpr int ICON_SMALL = 0;
constexpr int ICON_BIG = 1;
// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Tree view items: opaque handles, valid while the item is in its tree.
struct TREEITEM__;
using HTREEITEM = TREEITEM__*;
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFD));
// Relations of GetNextTreeItem.
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_DROPHILITE = 0x0008;
constexpr UINT TVGN_CARET = 0x0009;
// ExpandTreeItem.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;

// IP address control values: the first field in the high byte.
constexpr DWORD MAKEIPADDRESS(BYTE b1, BYTE b2, BYTE b3, BYTE b4) {
    return (DWORD{b1} << 24) | (DWORD{b2} << 16) | (DWORD{b3} << 8) | DWORD{b4};
}

// What a control is: the window class of a dialog item, with the button kinds told apart.
enum class ControlKind {
    PushButton,
    DefPushButton,
    CheckBox,     // toggles itself when clicked (BS_AUTOCHECKBOX)
    RadioButton,  // checks itself and clears the rest of its group (BS_AUTORADIOBUTTON)
    GroupBox,
    Static,
    Edit,
    ListBox,
    ComboBox,
    TreeView,
    IpAddress,
};

// A rectangle in dialog units.
struct DialogRect {
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
};

// One item of a dialog template. A control is shown when its style holds WS_VISIBLE and
// enabled unless it holds WS_DISABLED. A radio group runs from a radio button with WS_GROUP
// to the next control that has WS_GROUP.
struct DialogControl {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Static;
    WString text;
    DialogRect rect;
    DWORD style = WS_CHILD | WS_VISIBLE;
};

// A dialog resource.
struct DialogTemplate {
    UINT id = 0;
    WString caption;
    WString fontName;
    WORD fontPointSize = 8;
    short cx = 0;  // client size in dialog units
    short cy = 0;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    std::vector<DialogControl> controls;

    // The control with this id, or null (IDC_STATIC items are never found).
    const DialogControl* FindControl(int controlId) const;
};
