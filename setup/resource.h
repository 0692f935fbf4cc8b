// The setup program's resource ids: its dialogs, their controls, its icon and strings.
#pragma once

#include "platform/ui/ui.h"

// Dialogs.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_QUORELPOSSETUP_DIALOG = 102;
constexpr UINT IDD_PRINTER_SELECT = 103;
constexpr UINT IDD_SETUP_SERIAL = 104;
constexpr UINT IDD_SETUP_CONN = 105;
constexpr UINT IDD_SETUP_SHEET = 106;  // the wizard around 105 and 104
constexpr UINT IDD_CD_SELECT = 107;
constexpr UINT IDD_CD_SETUP = 108;
constexpr UINT IDD_MSR_SELECT = 109;
constexpr UINT IDD_MSR_SETUP = 110;
constexpr UINT IDD_PRINTER_OPTION = 112;
// The program's icon, and the system menu's About item.
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDM_ABOUTBOX = 0x0010;

// Main window (102).
constexpr int IDC_TREE_DEVICES = 1006;
constexpr int IDC_ADD_PRINTER = 1002;
constexpr int IDC_ADD_CASH_DRAWER = 1004;
constexpr int IDC_ADD_MSR = 1007;
constexpr int IDC_EDIT_DEVICE = 1003;
constexpr int IDC_REMOVE_DEVICE = 1005;
constexpr int IDC_CHECK_HEALTH = 1013;

// Choice dialogs (103, 107, 109).
constexpr int IDC_MODEL_LIST = 1004;
constexpr int IDC_CD_PRINTER_LIST = 1007;
constexpr int IDC_MSR_PRINTER_LIST = 1013;

// Printer wizard page 1 (105).
constexpr int IDC_BLUETOOTH = 1005;
constexpr int IDC_DEVICE_NAME = 1006;
constexpr int IDC_LDN = 1008;
constexpr int IDC_IF_SERIAL = 1010;
constexpr int IDC_IF_USB = 1014;
constexpr int IDC_IF_ETHERNET = 1017;
constexpr int IDC_OPTIONS = 1020;

// Printer wizard page 2 (104).
constexpr int IDC_SERIAL_PORT = 1009;
constexpr int IDC_USB_PORT = 1011;
constexpr int IDC_BAUD_RATE = 1015;
constexpr int IDC_DATA_BITS = 1016;
constexpr int IDC_PARITY = 1018;
constexpr int IDC_STOP_BITS = 1019;
constexpr int IDC_FLOW_CONTROL = 1021;
constexpr int IDC_LABEL_PORT = 1022;
constexpr int IDC_LABEL_BAUD = 1023;
constexpr int IDC_LABEL_DATA = 1024;
constexpr int IDC_LABEL_PARITY = 1025;
constexpr int IDC_LABEL_STOP = 1026;
constexpr int IDC_LABEL_FLOW = 1027;
constexpr int IDC_LABEL_IP = 1028;
constexpr int IDC_IP_ADDRESS = 1029;
constexpr int IDC_LABEL_IP_PORT = 1030;
constexpr int IDC_IP_PORT = 1031;
constexpr int IDC_LABEL_USB = 1032;

// Printer options (112).
constexpr int IDC_CHARACTER_SET = 1018;

// Cash drawer setup (108) and MSR setup (110); 1006 to 1008 as on page 1.
constexpr int IDC_CONN_PRINTER = 1007;
constexpr int IDC_PIN2 = 1009;
constexpr int IDC_PIN5 = 1010;
constexpr int IDC_PULSE_ON = 1011;
constexpr int IDC_PULSE_OFF = 1012;
constexpr int IDC_WAIT_TIME = 1009;
constexpr int IDC_TRACK123 = 1016;
constexpr int IDC_TRACK23 = 1017;
