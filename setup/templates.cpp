#include "setup/templates.h"

#include "platform/ui/icons.h"
#include "setup/resource.h"

namespace setup {

namespace {

// For labels and frames, which the Tab key passes over.
constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE;
constexpr DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// WS_GROUP starts a group that runs up to the next control with the same style. The arrow keys
// move only within a group, so the control after a set of radio buttons needs it too.
constexpr DWORD kGroupStart = kTab | WS_GROUP;
// DS_SETFONT makes the template's font and point size take effect; dialog units are derived from
// that font, so changing either rescales every rectangle.
constexpr DWORD kDialog =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
// A logical font name that Windows maps to a real font of the system.
constexpr const char16_t* kFont = u"MS Shell Dlg";

// Labels that no code has to find share IDC_STATIC. On wizard page 2 each label has an id of its
// own, so that it can be shown or hidden together with its field.
DialogControl Label(WStringView text, DialogRect rect, int id = IDC_STATIC) {
    return {id, ControlKind::Static, WString(text), rect, kVisible};
}

DialogControl Button(int id, WStringView text, DialogRect rect, DWORD style = kTab) {
    return {id, ControlKind::PushButton, WString(text), rect, style};
}

// The group start closes whatever group came before, so the arrow keys do not run from the fields
// into the buttons. Enter presses this button unless another push button has the focus.
DialogControl DefButton(int id, WStringView text, DialogRect rect) {
    return {id, ControlKind::DefPushButton, WString(text), rect, kGroupStart};
}

// style is added to the tab stop and border, not put in their place. An ES_READONLY field
// therefore still takes the focus, and its text can be selected and copied.
DialogControl Edit(int id, DialogRect rect, DWORD style = 0) {
    return {id, ControlKind::Edit, u"", rect, kTab | WS_BORDER | style};
}

// style has no default because the caller must choose the kind: CBS_DROPDOWN also accepts typed
// text, CBS_DROPDOWNLIST only a listed entry. The height covers the opened list, so 100 on a row
// 18 units from the next does not overlap it while closed.
DialogControl Combo(int id, DialogRect rect, DWORD style) {
    return {id, ControlKind::ComboBox, u"", rect, kTab | WS_VSCROLL | style};
}

// Only a frame: the controls inside it are siblings, not children, so their rectangles are
// measured from the dialog and must be moved along with the frame.
DialogControl Group(WStringView text, DialogRect rect) {
    return {IDC_STATIC, ControlKind::GroupBox, WString(text), rect, kVisible};
}

// Pass first for the first button of a set and list the others right after it, or they fall into
// another group.
DialogControl Radio(int id, WStringView text, DialogRect rect, bool first) {
    return {id, ControlKind::RadioButton, WString(text), rect, first ? kGroupStart : kTab};
}

// The printer choice of "Add Cash Drawer" and "Add MSR": a label, a sorted list, OK, Cancel.
DialogTemplate ChoiceTemplate(UINT id, WStringView caption, WStringView label, int listId) {
    // The margin is 7 all round: the list and Cancel both end at 179 of 186, and the buttons at
    // 115 of 122. LBS_SORT orders the entries by text, so an entry's index need not be the order
    // in which it was added.
    return {id,
            WString(caption),
            kFont,
            8,
            186,
            122,
            kDialog,
            {
                Label(label, {7, 7, 172, 8}),
                {listId,
                 ControlKind::ListBox,
                 u"",
                 {7, 18, 172, 76},
                 kTab | WS_BORDER | WS_VSCROLL | LBS_SORT | WS_GROUP},
                DefButton(IDOK, u"OK", {75, 101, 50, 14}),
                Button(IDCANCEL, u"Cancel", {129, 101, 50, 14}),
            }};
}

}  // namespace

// "#128" is the icon's resource number written as text, as an SS_ICON control expects. It must
// stay equal to IDR_MAINFRAME, under which RegisterProgramIcon enters the icon.
const DialogTemplate kAboutTemplate{
    IDD_ABOUTBOX,
    u"About QuorelPOSSetup",
    kFont,
    8,
    235,
    55,
    kDialog,
    {
        {IDC_STATIC, ControlKind::Static, u"#128", {11, 14, 21, 20}, kVisible | SS_ICON},
        Label(u"QuorelPOSSetup, Version 3.4", {40, 20, 119, 8}),
        DefButton(IDOK, u"OK", {178, 7, 50, 14}),
    },
};

// TVS_SHOWSELALWAYS keeps the selected device visible when the focus moves to a button such as
// Edit or Remove. Exit carries IDCANCEL, the command that Esc and the close box of a dialog also
// send. Buttons that belong together are 18 units apart; a step of 28 sets off the next set.
const DialogTemplate kMainTemplate{
    IDD_QUORELPOSSETUP_DIALOG,
    u"Quorel POS Setup Utility",
    kFont,
    8,
    266,
    196,
    kDialog,
    {
        Label(u"POS Devices: Device name / LDN", {7, 7, 180, 8}),
        {IDC_TREE_DEVICES,
         ControlKind::TreeView,
         u"",
         {7, 18, 180, 171},
         kTab | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS},
        Button(IDC_ADD_PRINTER, u"Add Printer", {196, 18, 63, 14}),
        Button(IDC_ADD_CASH_DRAWER, u"Add Cash Drawer", {196, 36, 63, 14}),
        Button(IDC_ADD_MSR, u"Add MSR", {196, 54, 63, 14}),
        Button(IDC_EDIT_DEVICE, u"Edit...", {196, 82, 63, 14}),
        Button(IDC_REMOVE_DEVICE, u"Remove", {196, 100, 63, 14}),
        Button(IDC_CHECK_HEALTH, u"Check Health", {196, 128, 63, 14}),
        Button(IDCANCEL, u"Exit", {196, 175, 63, 14}),
    },
};

// Laid out like ChoiceTemplate but 28 units taller, all of it given to the list: 104 instead of
// 76, with the buttons at 129 instead of 101.
const DialogTemplate kPrinterSelectTemplate{
    IDD_PRINTER_SELECT,
    u"Add Printer",
    kFont,
    8,
    186,
    150,
    kDialog,
    {
        Label(u"Select Printer Model", {7, 7, 172, 8}),
        {IDC_MODEL_LIST,
         ControlKind::ListBox,
         u"",
         {7, 18, 172, 104},
         kTab | WS_BORDER | WS_VSCROLL | LBS_SORT | WS_GROUP},
        DefButton(IDOK, u"OK", {75, 129, 50, 14}),
        Button(IDCANCEL, u"Cancel", {129, 129, 50, 14}),
    },
};

// Page 2: the three groups share one place; one at a time is shown.
const DialogTemplate kSetupSerialTemplate{
    IDD_SETUP_SERIAL,
    u"Quorel POS Printer Setup",
    kFont,
    8,
    250,
    140,
    WS_CHILD | WS_CAPTION | DS_SETFONT,
    {
        Label(u"Port:", {20, 17, 70, 8}, IDC_LABEL_PORT),
        Combo(IDC_SERIAL_PORT, {96, 15, 110, 100}, CBS_DROPDOWN),
        Label(u"BaudRate(bps):", {20, 35, 70, 8}, IDC_LABEL_BAUD),
        Combo(IDC_BAUD_RATE, {96, 33, 110, 100}, CBS_DROPDOWNLIST),
        Label(u"Data Bits:", {20, 53, 70, 8}, IDC_LABEL_DATA),
        Combo(IDC_DATA_BITS, {96, 51, 110, 60}, CBS_DROPDOWNLIST),
        Label(u"Parity:", {20, 71, 70, 8}, IDC_LABEL_PARITY),
        Combo(IDC_PARITY, {96, 69, 110, 60}, CBS_DROPDOWNLIST),
        Label(u"Stop Bit:", {20, 89, 70, 8}, IDC_LABEL_STOP),
        Combo(IDC_STOP_BITS, {96, 87, 110, 60}, CBS_DROPDOWNLIST),
        Label(u"Flow Control:", {20, 107, 70, 8}, IDC_LABEL_FLOW),
        Combo(IDC_FLOW_CONTROL, {96, 105, 110, 60}, CBS_DROPDOWNLIST),
        Label(u"IP:", {20, 17, 70, 8}, IDC_LABEL_IP),
        // An edit, not an IP address control: the printer may be given by host name or IPv6.
        Edit(IDC_IP_ADDRESS, {96, 15, 110, 13}, ES_AUTOHSCROLL),
        Label(u"Port:", {20, 35, 70, 8}, IDC_LABEL_IP_PORT),
        Edit(IDC_IP_PORT, {96, 33, 50, 13}),
        Label(u"Port:", {20, 17, 70, 8}, IDC_LABEL_USB),
        Combo(IDC_USB_PORT, {96, 15, 110, 60}, CBS_DROPDOWN),
    },
};

// A wizard page, so it is a child window without OK and Cancel, and has the same 250 by 140 as the
// other page. The three interface buttons form one group, which the WS_GROUP of the Bluetooth box
// ends; without it the arrow keys would run on into the box. Bluetooth stands beside Serial on
// screen but comes after Ethernet in the tab order, because the list decides that.
const DialogTemplate kSetupConnTemplate{
    IDD_SETUP_CONN,
    u"Quorel POS Printer Setup",
    kFont,
    8,
    250,
    140,
    WS_CHILD | WS_CAPTION | DS_SETFONT,
    {
        Label(u"Device Name:", {14, 16, 90, 8}),
        Edit(IDC_DEVICE_NAME, {108, 14, 120, 13}, ES_READONLY),
        Label(u"Local Device Name(LDN):", {14, 36, 90, 8}),
        Edit(IDC_LDN, {108, 34, 120, 13}),
        Group(u"Interface", {14, 56, 214, 48}),
        Radio(IDC_IF_SERIAL, u"Serial", {24, 70, 50, 10}, true),
        Radio(IDC_IF_USB, u"USB", {24, 86, 50, 10}, false),
        Radio(IDC_IF_ETHERNET, u"Ethernet (WLAN)", {120, 86, 100, 10}, false),
        {IDC_BLUETOOTH, ControlKind::CheckBox, u"Bluetooth", {120, 70, 100, 10}, kTab | WS_GROUP},
        Button(IDC_OPTIONS, u"Options", {178, 114, 50, 14}),
    },
};

const DialogTemplate kCDSelectTemplate = ChoiceTemplate(
    IDD_CD_SELECT, u"Add Cash Drawer", u"Select  Connected Printer", IDC_CD_PRINTER_LIST);

// The two pins form one radio group, closed by the group start on the ON time field. Device name
// and printer are read-only, so only the LDN and the configuration can be edited by the user.
const DialogTemplate kCDSetupTemplate{
    IDD_CD_SETUP,
    u"Quorel Cash Drawer Setup",
    kFont,
    8,
    230,
    176,
    kDialog,
    {
        Label(u"Device Name :", {10, 12, 90, 8}),
        Edit(IDC_DEVICE_NAME, {104, 10, 116, 13}, ES_READONLY),
        Label(u"Connected Printer :", {10, 30, 90, 8}),
        Edit(IDC_CONN_PRINTER, {104, 28, 116, 13}, ES_READONLY),
        Label(u"Local Device Name(LDN) :", {10, 48, 90, 8}),
        Edit(IDC_LDN, {104, 46, 116, 13}),
        Group(u"Configuration", {10, 66, 210, 80}),
        Label(u"Pin Number", {20, 82, 80, 8}),
        Radio(IDC_PIN2, u"Pin 2", {104, 81, 40, 10}, true),
        Radio(IDC_PIN5, u"Pin 5", {152, 81, 40, 10}, false),
        Label(u"Pulse ON Time (ms)", {20, 104, 80, 8}),
        {IDC_PULSE_ON, ControlKind::Edit, u"", {104, 102, 60, 13}, kGroupStart | WS_BORDER},
        Label(u"Pulse OFF Time (ms)", {20, 124, 80, 8}),
        Edit(IDC_PULSE_OFF, {104, 122, 60, 13}),
        DefButton(IDOK, u"OK", {116, 155, 50, 14}),
        Button(IDCANCEL, u"Cancel", {170, 155, 50, 14}),
    },
};

// Differs from the cash drawer's choice only in ids and caption; code that handles both must use
// the list id that belongs to each, 1007 there and 1013 here.
const DialogTemplate kMsrSelectTemplate =
    ChoiceTemplate(IDD_MSR_SELECT, u"Add MSR", u"Select  Connected Printer", IDC_MSR_PRINTER_LIST);

// Unlike in the cash drawer dialog, the two fixed fields are disabled, so they are greyed and
// cannot take the focus. ES_NUMBER blocks typed characters other than digits, but pasted text and
// an empty field still get through, so the reader of the field has to handle both. One time row
// instead of two makes the frame and the dialog 20 units shorter.
const DialogTemplate kMsrSetupTemplate{
    IDD_MSR_SETUP,
    u"Quorel MSR Setup",
    kFont,
    8,
    230,
    156,
    kDialog,
    {
        Label(u"Device Name :", {10, 12, 90, 8}),
        {IDC_DEVICE_NAME,
         ControlKind::Edit,
         u"",
         {104, 10, 116, 13},
         kTab | WS_BORDER | WS_DISABLED},
        Label(u"Connected Printer :", {10, 30, 90, 8}),
        {IDC_CONN_PRINTER,
         ControlKind::Edit,
         u"",
         {104, 28, 116, 13},
         kTab | WS_BORDER | WS_DISABLED},
        Label(u"Local Device Name(LDN) :", {10, 48, 90, 8}),
        Edit(IDC_LDN, {104, 46, 116, 13}),
        Group(u"Configuration", {10, 66, 210, 60}),
        Label(u"Device Track", {20, 82, 80, 8}),
        Radio(IDC_TRACK123, u"Track123", {104, 81, 50, 10}, true),
        Radio(IDC_TRACK23, u"Track23", {160, 81, 50, 10}, false),
        Label(u"Wait Time (ms)", {20, 104, 80, 8}),
        {IDC_WAIT_TIME,
         ControlKind::Edit,
         u"",
         {104, 102, 60, 13},
         kGroupStart | WS_BORDER | ES_NUMBER},
        DefButton(IDOK, u"OK", {116, 135, 50, 14}),
        Button(IDCANCEL, u"Cancel", {170, 135, 50, 14}),
    },
};

// The combo box reaches down to 110 in a dialog 62 high. That is no conflict, as the opened list
// is a window of its own and may extend past the dialog.
const DialogTemplate kPrinterOptionTemplate{
    IDD_PRINTER_OPTION,
    u"Printer Options",
    kFont,
    8,
    200,
    62,
    kDialog,
    {
        Label(u"Character Set:", {10, 12, 60, 8}),
        Combo(IDC_CHARACTER_SET, {74, 10, 116, 100}, CBS_DROPDOWNLIST | WS_GROUP),
        DefButton(IDOK, u"OK", {86, 41, 50, 14}),
        Button(IDCANCEL, u"Cancel", {140, 41, 50, 14}),
    },
};

const std::vector<const DialogTemplate*>& AllTemplates() {
    // Built on the first call and kept for the program's life. The pointers refer to the constants
    // above, so nothing is copied or freed; a new template has to be added here by hand.
    static const std::vector<const DialogTemplate*> all = {
        &kAboutTemplate,         &kMainTemplate,      &kPrinterSelectTemplate,
        &kSetupSerialTemplate,   &kSetupConnTemplate, &kCDSelectTemplate,
        &kCDSetupTemplate,       &kMsrSelectTemplate, &kMsrSetupTemplate,
        &kPrinterOptionTemplate,
    };
    return all;
}

namespace {

// A receipt printer with paper coming out, in the program's colours.
const char* const kProgramIcon[] = {
    "32 32 6 1",
    "  c None",
    ". c #1F3A5F",
    "+ c #3F6E9F",
    "@ c #FFFFFF",
    "# c #C8D3DF",
    "$ c #E0A030",
    "                                ",
    "                                ",
    "          @@@@@@@@@@@@          ",
    "          @##########@          ",
    "          @@@@@@@@@@@@          ",
    "          @##########@          ",
    "          @@@@@@@@@@@@          ",
    "          @#######@@@@          ",
    "          @@@@@@@@@@@@          ",
    "      ....................      ",
    "     .++++++++++++++++++++.     ",
    "    .++++++++++++++++++++++.    ",
    "    .++....................+.   ",
    "    .++.                  .+.   ",
    "    .++....................+.   ",
    "    .++++++++++++++++++++++.    ",
    "    .++++++++++++++++++$$++.    ",
    "    .++++++++++++++++++$$++.    ",
    "    .++++++++++++++++++++++.    ",
    "    .++++++++++++++++++++++.    ",
    "    .++++++++++++++++++++++.    ",
    "    ........................    ",
    "    .######################.    ",
    "    .######################.    ",
    "    ........................    ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};

}  // namespace

void RegisterProgramIcon() {
    // The picture is in XPM form: its first string gives 32 columns, 32 rows, 6 colours and 1
    // character per pixel, so 6 colour lines and 32 rows must follow. Change those counts together
    // with the drawing. "None" marks transparent pixels.
    RegisterIconResource(IDR_MAINFRAME, kProgramIcon);
}

}  // namespace setup
