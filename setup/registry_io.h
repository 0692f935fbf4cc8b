// The device entries as the setup program sees them: the three device classes with their
// class keys, reading and writing values, the installation folder, logical device names and
// free key names, the tree's item texts. Toolkit-free; shared by the window and the command
// line. Every function opens its keys under HKEY_LOCAL_MACHINE and may be called from any
// thread.
#pragma once

#include <vector>

#include "platform/registry/registry.h"

namespace setup {

enum class DeviceKind { Printer, CashDrawer, Msr };

struct DeviceClass {
    DeviceKind kind;
    const char16_t* category;  // the tree's category item, "Printer"
    const char16_t* oposName;  // the OPOS device class, "POSPrinter"
    const char16_t* classKey;  // under HKEY_LOCAL_MACHINE
};

// In the tree's order: Printer, Cash Drawer, MSR.
extern const DeviceClass kDeviceClasses[3];
const DeviceClass& ClassOf(DeviceKind kind);
// The class whose category item text is text (exact), or null.
const DeviceClass* ClassByCategory(WStringView text);

constexpr const char16_t* kCompany = u"Quorel";
constexpr const char16_t* kInstallKey = u"Software\\OLEforRetail\\ServiceInfo\\Quorel OPOS";

// A REG_SZ value's text, ended at the last complete character or an earlier terminator; ""
// when the value is missing, of another type or unreadable.
WString ReadRegString(HKEY key, LPCWSTR name);
// A REG_DWORD value into *value; *value keeps what it held when the value is missing.
void ReadRegDword(HKEY key, LPCWSTR name, DWORD* value);
// The installation folder (InstDir), "" when not set.
WString GetInstDir();

// Whether ldn may not be given to the entry ownKey of the class key: another logical device
// name of the class, or another entry's key name, equals it ignoring case (registry names are
// compared that way, and the control object would open that other device instead). "" is
// never in use.
bool IsLdnInUse(HKEY classKey, WStringView ldn, WStringView ownKey = {});
// name, or its first numbered form ("name(1)", "name(2)"...) that no subkey has.
WString MakeFreeKeyName(HKEY classKey, WStringView name);
// The numbered form of name for counter: a name ending with ")" has the text after its last
// "(" replaced by the counter and ")"; any other gets "(counter)" appended.
WString NumberedName(WStringView name, unsigned counter);
// A name that can be a device key: not empty, at most 255 characters, no "\" or "/", not
// "." or "..".
bool IsUsableKeyName(WStringView name);

// The entries of a class whose Company is "Quorel", in enumeration order.
struct DeviceItem {
    WString key;
    WString ldn;
};
std::vector<DeviceItem> ListDevices(DeviceKind kind);
// Whether the class has an entry of this maker named key (exact key lookup).
bool HasOwnDevice(DeviceKind kind, WStringView key);

// Tree item texts: "key / LDN", or the key alone without an LDN.
WString ItemText(WStringView key, WStringView ldn);
// The key is the text before the blank ahead of the first "/", the LDN the text after "/ ".
DeviceItem SplitItemText(WStringView text);

// The full path of an entry's key.
WString EntryPath(DeviceKind kind, WStringView key);

}  // namespace setup
