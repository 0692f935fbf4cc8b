// The three kinds of device entry as the setup program writes them: the settings a setup
// dialog (or a command) holds, with their defaults; loading them from an entry; checking them
// as the dialogs' fields do; saving them by the shared rules (key naming, logical device
// names, the values in their order and types); removing an entry. Toolkit-free: the window and
// the command line both save through here, so both write exactly the same.
#pragma once

#include <optional>

#include "setup/registry_io.h"

namespace setup {

// Texts the program shows.
constexpr const char16_t* kLdnInUseMessage =
    u"Assigned LDN can't be applied because it was already exist.";
constexpr const char16_t* kUsbNotReadyMessage = u"Assigned Quorel USB printer is not ready.";
constexpr const char16_t* kPromptPositiveInteger = u"Enter a positive integer.";
constexpr const char16_t* kPromptInteger = u"Enter an integer.";

// "Enter no more than %1 characters." for limit.
WString MaxCharsPrompt(int limit);

struct PrinterSettings {
    WString deviceName;  // the key name; the model for a new printer
    WString model;       // the entry's DeviceName: its model file and model table row
    WString ldn;
    int interface = 0;  // 0 serial, 1 USB, 2 Ethernet
    int bluetooth = 0;
    WString characterSet;  // "" leaves the model file alone
    WString port = u"COM1";
    WString baudRate = u"57600";
    WString dataBits = u"8";
    WString parity = u"None";
    WString stopBits = u"1";
    WString flowControl = u"XON/XOFF";
    WString usbPort = u"USB1";
    WString usbProductId;
    WString usbSerialNumber;
    WString ipAddress = u"192.168.0.1";
    int ipPort = 1470;
};

struct DrawerSettings {
    WString deviceName = u"QLStdCD";
    WString connPrinter;
    WString ldn;
    int pinNumber = 0;  // 0 pin 2, 1 pin 5
    UINT pulseOnTime = 100;
    UINT pulseOffTime = 100;
};

struct MsrSettings {
    WString deviceName;  // the printer's key name + "_MSR"
    WString connPrinter;
    WString ldn;
    int deviceTrack = 0;  // 0 tracks 1, 2 and 3; 1 tracks 2 and 3
    UINT waitTime = 100;
};

// The settings of a new device on printer (drawer, MSR) or of model (printer).
PrinterSettings NewPrinter(WStringView model);
DrawerSettings NewDrawer(WStringView printerKey);
MsrSettings NewMsr(WStringView printerKey);

// The entry's settings; nullopt when it cannot be opened (removed meanwhile).
std::optional<PrinterSettings> LoadPrinter(WStringView key);
std::optional<DrawerSettings> LoadDrawer(WStringView key);
std::optional<MsrSettings> LoadMsr(WStringView key);

// The first prompt the dialogs would show for these settings, or "" when they pass.
WString CheckPrinter(const PrinterSettings& settings);
WString CheckDrawer(const DrawerSettings& settings);
WString CheckMsr(const MsrSettings& settings);

// How a save went. saved: the entry was written (key names it); ldnConflict: the LDN was in
// use and the entry was saved without it (new) or with its previous one (edit);
// refreshTree: the tree must be filled again; message: what to show afterwards ("" for
// nothing), the LDN message included.
struct SaveResult {
    bool saved = false;
    WString key;
    bool ldnConflict = false;
    bool refreshTree = false;
    WString message;
};

// Saves settings as a new entry, or over the entry settings.deviceName (previousLdn: the LDN
// it had). A printer's character set goes to its model file when it differs from the one
// there.
SaveResult SavePrinter(PrinterSettings settings, bool isNew, WStringView previousLdn);
SaveResult SaveDrawer(DrawerSettings settings, bool isNew, WStringView previousLdn);
SaveResult SaveMsr(MsrSettings settings, bool isNew, WStringView previousLdn);

// Removes the entry key of its class and its LDN mapping. "" on success, else the message.
WString RemoveDevice(DeviceKind kind, WStringView key, WStringView ldn);

// The printers offered for a new drawer / MSR: this maker's, of a suitable model, and (MSR)
// without an MSR entry yet; their key names in enumeration order.
std::vector<WString> PrintersForDrawer();
std::vector<WString> PrintersForMsr();
bool HasMsrEntry(WStringView printerKey);

// The model file of a model: InstDir + "\" + model + ".ini"; "" when InstDir is not set.
WString ModelFilePath(WStringView model);
// The character set choices of a model file, "437" when it lists none.
std::vector<WString> CharacterSetList(WStringView model);
// The model file's current character set ("" when none).
WString CurrentCharacterSet(WStringView model);
// The code of a character set item: its text before the first "(", or the whole item.
WString CharacterSetCode(WStringView item);

// The IP address control's value of a dotted text (first number in the highest byte); 0 for
// a text with fewer than three dots; each part keeps its low 8 bits.
DWORD ParseIpAddress(WStringView text);

}  // namespace setup
