/*
 * Moves the settings of printers, cash drawers and MSRs between their structs and the registry.
 * The three Save functions share SaveEntry, which picks the key and settles the LDN, then calls
 * back a lambda for the values of that kind. An LDN is mapped by a value in the class key, named
 * after the LDN and holding the entry's key name, and is repeated inside the entry. The Save
 * functions do not run the Check functions, so a caller has to do that first. A printer's
 * character set lives in its model's .ini file, which is written only after the registry part
 * succeeded.
 */
#include "setup/devices.h"

#include <algorithm>

#include "platform/profile/profile.h"
#include "setup/connection_text.h"
#include "setup/model_table.h"

namespace setup {

namespace {

constexpr int kMaxNameChars = 20;
constexpr int kMaxPortChars = 10;
constexpr const char16_t* kSection = u"POSPRINTER";

// long long holds LONG, int and DWORD alike, so error codes and limits print with their value
// unchanged.
WString Number(long long value) {
    return Utf8ToWide(std::to_string(value));
}

// A registry failure, shown instead of looking like success.
WString WriteFailed(LONG error) {
    return u"The device settings could not be written to the registry (error " + Number(error) +
           u").";
}

// One value after another, the first failure kept and every later write skipped.
class CEntryWriter {
  public:
    // The key is only borrowed: the writer never closes it, so the CRegKey that owns it must
    // outlive the writer.
    explicit CEntryWriter(HKEY key) : m_key(key) {}
    void String(LPCWSTR name, WStringView text) {
        if (m_error != ERROR_SUCCESS)
            return;
        // The view need not end in a NUL, but REG_SZ data has to include one. The copy supplies
        // it, and the size counts it in bytes: "POS1" is written as (4 + 1) * 2 = 10 bytes.
        const WString owned(text);
        m_error =
            RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(owned.c_str()),
                           static_cast<DWORD>((owned.size() + 1) * sizeof(char16_t)));
    }
    void Dword(LPCWSTR name, DWORD value) {
        if (m_error == ERROR_SUCCESS)
            m_error = RegSetValueExW(m_key, name, 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    LONG Error() const { return m_error; }

  private:
    HKEY m_key;
    // Values written before the first failure stay in the registry; nothing is rolled back.
    LONG m_error = ERROR_SUCCESS;
};

// What the saves of the three classes share: the class key, the key name, the LDN mapping;
// then writeValues puts the entry's own values; then the refresh rule and the messages.
template <typename WriteValues>
SaveResult SaveEntry(DeviceKind kind, WString keyName, WString& ldn, bool isNew,
                     WStringView previousLdn, WriteValues writeValues) {
    SaveResult result;
    // Refused before a key is opened, so a bad name changes nothing.
    if (!IsUsableKeyName(keyName)) {
        result.message = u"\"" + keyName + u"\" cannot be the name of a device entry.";
        return result;
    }
    CRegKey classKey;
    LONG error = classKey.Create(HKEY_LOCAL_MACHINE, ClassOf(kind).classKey,
                                 KEY_WRITE | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
    if (error != ERROR_SUCCESS) {
        result.message = WriteFailed(error);
        return result;
    }
    CRegKey entry;
    if (isNew) {
        // The free name can differ from the one asked for. From here on keyName alone identifies
        // the entry, and the caller learns it from result.key, not from its settings.
        keyName = MakeFreeKeyName(classKey.Get(), keyName);
    } else if (entry.Open(classKey.Get(), keyName.c_str(), KEY_READ) != ERROR_SUCCESS) {
        // Removed since it was shown: saving would leave a broken entry behind, and the tree
        // must no longer show it.
        result.message = u"The device \"" + keyName + u"\" no longer exists.";
        result.refreshTree = true;
        return result;
    }
    // An edited entry is known to exist by now and was opened for reading only, so this gets write
    // access to it. Only a new entry has its key made here.
    error = entry.Create(classKey.Get(), keyName.c_str(), KEY_WRITE | KEY_QUERY_VALUE);
    if (error != ERROR_SUCCESS) {
        result.message = WriteFailed(error);
        return result;
    }
    CEntryWriter mapping(classKey.Get());
    if (isNew) {
        // A taken LDN does not stop a new device: the entry is saved with an empty LDN and no
        // mapping, and the conflict is reported next to the success.
        if (!ldn.empty() && IsLdnInUse(classKey.Get(), ldn, keyName)) {
            result.ldnConflict = true;
            ldn.clear();
        } else if (!ldn.empty()) {
            mapping.String(ldn.c_str(), keyName);
        }
    } else if (ldn != previousLdn) {
        if (IsLdnInUse(classKey.Get(), ldn, keyName)) {
            result.ldnConflict = true;
            // The entry keeps its old LDN while its other values are still saved. Changing "POS1"
            // to a taken "POS2" leaves the mapping of "POS1" untouched and writes "POS1" into the
            // entry again.
            ldn = WString(previousLdn);
        } else {
            if (!previousLdn.empty()) {
                const WString previous(previousLdn);
                // The old mapping goes before the new one is written, otherwise both LDNs would
                // lead to this entry. A mapping that is already gone counts as removed.
                const LONG removed = classKey.DeleteValue(previous.c_str());
                if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
                    error = removed;
            }
            if (!ldn.empty())
                mapping.String(ldn.c_str(), keyName);
        }
    }
    CEntryWriter values(entry.Get());
    // Runs after the LDN is settled, because ldn may have been cleared or set back above and the
    // entry must hold the same LDN as the mapping.
    writeValues(values, ldn);
    // The earliest failure is the one reported: removing the old mapping, then writing the new
    // one, then the entry's values.
    error = error != ERROR_SUCCESS ? error : mapping.Error();
    error = error != ERROR_SUCCESS ? error : values.Error();
    result.key = keyName;
    result.saved = error == ERROR_SUCCESS;
    // Compares the settled ldn, so an edit whose LDN was set back after a conflict asks for no
    // refresh.
    result.refreshTree = isNew || ldn != previousLdn;
    // A write failure outranks the conflict in the message; ldnConflict stays set either way.
    if (!result.saved)
        result.message = WriteFailed(error);
    else if (result.ldnConflict)
        result.message = kLdnInUseMessage;
    return result;
}

// An empty result means the text fits. The limit itself is allowed: with 20, a text of 20
// characters passes and one of 21 gives the prompt.
WString CheckLength(WStringView text, int limit) {
    return text.size() > static_cast<size_t>(limit) ? MaxCharsPrompt(limit) : WString();
}

// The prompts are all worked out before the call, so their order in the list decides only which
// one the user sees first.
WString FirstOf(std::initializer_list<WString> prompts) {
    for (const WString& prompt : prompts) {
        if (!prompt.empty())
            return prompt;
    }
    return {};
}

}  // namespace

WString MaxCharsPrompt(int limit) {
    return u"Enter no more than " + Number(limit) + u" characters.";
}

// Both fields start as the model name. deviceName is the key asked for, which SaveEntry may
// replace by a free one, while model goes on naming the .ini file.
PrinterSettings NewPrinter(WStringView model) {
    PrinterSettings settings;
    settings.deviceName = WString(model);
    settings.model = WString(model);
    return settings;
}

DrawerSettings NewDrawer(WStringView printerKey) {
    DrawerSettings settings;
    settings.connPrinter = WString(printerKey);
    return settings;
}

MsrSettings NewMsr(WStringView printerKey) {
    MsrSettings settings;
    // HasMsrEntry looks for this same suffix; changing it in one place only would make
    // PrintersForMsr offer printers that already have their MSR.
    settings.deviceName = WString(printerKey) + u"_MSR";
    settings.connPrinter = WString(printerKey);
    return settings;
}

namespace {

// The name is checked before a path is built from it. A missing entry and one that cannot be
// opened both give false, which the Load functions turn into nullopt.
bool OpenEntry(DeviceKind kind, WStringView key, CRegKey* entry) {
    return IsUsableKeyName(key) &&
           entry->Open(HKEY_LOCAL_MACHINE, EntryPath(kind, key).c_str(), KEY_READ) == ERROR_SUCCESS;
}

}  // namespace

std::optional<PrinterSettings> LoadPrinter(WStringView key) {
    CRegKey entry;
    if (!OpenEntry(DeviceKind::Printer, key, &entry))
        return std::nullopt;
    const HKEY k = entry.Get();
    PrinterSettings s;
    s.deviceName = WString(key);
    // The model is the entry's DeviceName: a second printer of a model has a numbered key.
    s.model = ReadRegString(k, u"DeviceName");
    // An entry without a DeviceName is taken to be named after its model.
    if (s.model.empty())
        s.model = s.deviceName;
    s.ldn = ReadRegString(k, u"LDN");
    DWORD number = 0;
    ReadRegDword(k, u"Interface", &number);
    s.interface = static_cast<int>(number);
    // Reset before the next read, so that a read which leaves number alone cannot pass the
    // previous value on to another field.
    number = 0;
    ReadRegDword(k, u"Bluetooth", &number);
    s.bluetooth = static_cast<int>(number);
    s.port = ReadRegString(k, u"Port");
    s.baudRate = ReadRegString(k, u"BaudRate");
    s.dataBits = ReadRegString(k, u"DataBit");
    s.parity = ReadRegString(k, u"Parity");
    s.stopBits = ReadRegString(k, u"StopBit");
    s.flowControl = ReadRegString(k, u"FlowControl");
    s.usbPort = ReadRegString(k, u"UsbPort");
    s.usbProductId = ReadRegString(k, u"UsbPID");
    s.usbSerialNumber = ReadRegString(k, u"UsbSN");
    s.ipAddress = ReadRegString(k, u"IPAddr");
    number = 0;
    ReadRegDword(k, u"IPPort", &number);
    s.ipPort = static_cast<int>(number);
    return s;
}

std::optional<DrawerSettings> LoadDrawer(WStringView key) {
    CRegKey entry;
    if (!OpenEntry(DeviceKind::CashDrawer, key, &entry))
        return std::nullopt;
    DrawerSettings s;
    s.deviceName = WString(key);
    s.connPrinter = ReadRegString(entry.Get(), u"ConnPrinter");
    s.ldn = ReadRegString(entry.Get(), u"LDN");
    // Starts from the struct's own default, so a read that leaves pin alone keeps it. The detour
    // through a DWORD is needed because the field is an int.
    DWORD pin = static_cast<DWORD>(s.pinNumber);
    ReadRegDword(entry.Get(), u"PinNo", &pin);
    s.pinNumber = static_cast<int>(pin);
    ReadRegDword(entry.Get(), u"PulseOnTime", &s.pulseOnTime);
    ReadRegDword(entry.Get(), u"PulseOffTime", &s.pulseOffTime);
    return s;
}

std::optional<MsrSettings> LoadMsr(WStringView key) {
    CRegKey entry;
    if (!OpenEntry(DeviceKind::Msr, key, &entry))
        return std::nullopt;
    MsrSettings s;
    s.deviceName = WString(key);
    s.connPrinter = ReadRegString(entry.Get(), u"ConnPrinter");
    s.ldn = ReadRegString(entry.Get(), u"LDN");
    // Seeded from the default in the same way as the drawer's pin.
    DWORD track = static_cast<DWORD>(s.deviceTrack);
    ReadRegDword(entry.Get(), u"DeviceTrack", &track);
    s.deviceTrack = static_cast<int>(track);
    ReadRegDword(entry.Get(), u"WaitTime", &s.waitTime);
    return s;
}

WString CheckPrinter(const PrinterSettings& s) {
    // A COM name has at most 10 characters; a device path is taken whole.
    const WString port = IsDevicePath(s.port) ? WString() : CheckLength(s.port, kMaxPortChars);
    // The address and port matter only to a TCP/IP printer: a serial entry may keep an address
    // that was never set.
    const bool tcp = s.interface == 2;
    const WString address = tcp && !IsPrinterAddress(s.ipAddress) ? kPromptAddress : u"";
    // An ipPort of 0, which LoadPrinter starts from, passes for other interfaces and is refused
    // once the interface is TCP/IP.
    const WString tcpPort = tcp && (s.ipPort < 1 || s.ipPort > 65535) ? kPromptPortNumber : u"";
    return FirstOf({CheckLength(s.deviceName, kMaxNameChars), CheckLength(s.ldn, kMaxNameChars),
                    port, address, tcpPort});
}

WString CheckDrawer(const DrawerSettings& s) {
    return FirstOf({CheckLength(s.deviceName, kMaxNameChars),
                    CheckLength(s.connPrinter, kMaxNameChars), CheckLength(s.ldn, kMaxNameChars)});
}

// The name is not measured here: NewMsr adds four characters to the printer's key, so a key of 17
// characters already makes 21, above kMaxNameChars.
WString CheckMsr(const MsrSettings& s) {
    return CheckLength(s.ldn, kMaxNameChars);
}

// Empty when there is no installation folder. Callers test for that before using the path, since a
// file name without its folder would point elsewhere.
WString ModelFilePath(WStringView model) {
    const WString folder = GetInstDir();
    if (folder.empty())
        return {};
    return folder + u"\\" + WString(model) + u".ini";
}

std::vector<WString> CharacterSetList(WStringView model) {
    const WString path = ModelFilePath(model);
    // Preset to the same fallback the profile call uses, so the list is "437" without an
    // installation folder too.
    WCHAR buffer[512] = u"437";
    if (!path.empty())
        GetPrivateProfileStringW(kSection, u"CharacterSetList", u"437", buffer, 512, path.c_str());
    WStringView list(buffer);
    std::vector<WString> items;
    for (;;) {
        const size_t comma = list.find(u',');
        // With no comma left, substr takes the rest, so "437,850" gives "437" and "850", and a
        // list without a comma gives one item.
        items.emplace_back(list.substr(0, comma));
        if (comma == WStringView::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

// An unset folder, a missing file and a missing value all come back as an empty string; a caller
// cannot tell them apart.
WString CurrentCharacterSet(WStringView model) {
    const WString path = ModelFilePath(model);
    if (path.empty())
        return {};
    WCHAR buffer[512] = {};
    GetPrivateProfileStringW(kSection, u"CharacterSet", u"", buffer, 512, path.c_str());
    return buffer;
}

// Cuts an item before its bracket: "437(USA)" gives "437". Without a bracket find returns npos and
// the whole item is kept.
WString CharacterSetCode(WStringView item) {
    return WString(item.substr(0, item.find(u'(')));
}

namespace {

// Writes the character set into the model file when it differs from the one there; the
// message to show, or "".
WString SaveCharacterSet(WStringView model, const WString& characterSet) {
    // Empty means that no character set was chosen, so the model file is left as it is.
    if (characterSet.empty())
        return {};
    const WString path = ModelFilePath(model);
    if (path.empty())
        return u"The character set was not saved: the installation folder of the model files "
               u"is not set.";
    // The path depends on the model alone, so printers of one model share this setting and a write
    // here changes it for them all. An unchanged value needs no write access to the file.
    if (CurrentCharacterSet(model) == characterSet)
        return {};
    if (!WritePrivateProfileStringW(kSection, u"CharacterSet", characterSet.c_str(), path.c_str()))
        return u"The character set could not be written to " + path + u" (error " +
               Number(GetLastError()) + u").";
    return {};
}

}  // namespace

// s is taken by value because SaveEntry changes s.ldn when the LDN is taken; the caller's settings
// keep what was entered.
SaveResult SavePrinter(PrinterSettings s, bool isNew, WStringView previousLdn) {
    const WString folder = GetInstDir();
    // Without an installation folder the entry names no model file: the printer then takes
    // the model defaults, instead of a file at the root of the file system.
    const WString iniPath = folder.empty() ? WString() : folder + u"\\" + s.model + u".ini";
    SaveResult result =
        SaveEntry(DeviceKind::Printer, s.deviceName, s.ldn, isNew, previousLdn,
                  [&](CEntryWriter& w, const WString& ldn) {
                      // Written once, when the entry is made. An edit leaves these values alone,
                      // so DeviceName and IniPath keep pointing to the model the printer was added
                      // with.
                      if (isNew) {
                          w.String(u"", u"QLPOSPrinter.ServiceObject");
                          w.String(u"Description", u"Quorel OPOS Printer Service Object");
                          w.String(u"Service", u"QLPOSPrinter.dll");
                          // OfferedPrinters compares this value with kCompany; a printer entry
                          // without it is never offered for a drawer or an MSR.
                          w.String(u"Company", kCompany);
                          // This is the name asked for, not the key: a second printer of a model
                          // gets another key but the same DeviceName, which LoadPrinter reads back
                          // as the model.
                          w.String(u"DeviceName", s.deviceName);
                          w.String(u"IniPath", iniPath);
                          w.Dword(u"StatusPollTime", 1000);
                      }
                      w.String(u"Version", u"1.13.11");
                      // Uses the lambda's parameter, which is the LDN as SaveEntry settled it.
                      w.String(u"LDN", ldn);
                      w.Dword(u"Interface", static_cast<DWORD>(s.interface));
                      w.Dword(u"Bluetooth", static_cast<DWORD>(s.bluetooth));
                      w.String(u"BaudRate", s.baudRate);
                      w.String(u"DataBit", s.dataBits);
                      w.String(u"FlowControl", s.flowControl);
                      w.String(u"Parity", s.parity);
                      w.String(u"Port", s.port);
                      w.String(u"StopBit", s.stopBits);
                      w.String(u"UsbPort", s.usbPort);
                      w.String(u"UsbPID", s.usbProductId);
                      w.String(u"UsbSN", s.usbSerialNumber);
                      w.String(u"IPAddr", s.ipAddress);
                      w.Dword(u"IPPort", static_cast<DWORD>(s.ipPort));
                  });
    // After a failed registry save the model file is not touched. A character set that cannot be
    // written leaves saved true and shows only in the message, ahead of an LDN conflict if there
    // is one.
    if (result.saved) {
        const WString problem = SaveCharacterSet(s.model, s.characterSet);
        if (!problem.empty())
            result.message = result.message.empty() ? problem : problem + u"\n" + result.message;
    }
    return result;
}

SaveResult SaveDrawer(DrawerSettings s, bool isNew, WStringView previousLdn) {
    return SaveEntry(DeviceKind::CashDrawer, s.deviceName, s.ldn, isNew, previousLdn,
                     [&](CEntryWriter& w, const WString& ldn) {
                         if (isNew) {
                             w.String(u"", u"QLPOSPrinter.CashDrawerSO");
                             w.String(u"Description", u"Quorel OPOS Cash Drawer Service Object");
                             w.String(u"Company", kCompany);
                             w.String(u"DeviceName", s.deviceName);
                             // Set only when the entry is made, so saving an edit never moves a
                             // drawer to another printer, whatever connPrinter holds.
                             w.String(u"ConnPrinter", s.connPrinter);
                         }
                         w.String(u"Version", u"1.13.1");
                         w.String(u"LDN", ldn);
                         w.Dword(u"PinNo", static_cast<DWORD>(s.pinNumber));
                         w.Dword(u"PulseOnTime", s.pulseOnTime);
                         w.Dword(u"PulseOffTime", s.pulseOffTime);
                     });
}

SaveResult SaveMsr(MsrSettings s, bool isNew, WStringView previousLdn) {
    return SaveEntry(DeviceKind::Msr, s.deviceName, s.ldn, isNew, previousLdn,
                     [&](CEntryWriter& w, const WString& ldn) {
                         if (isNew) {
                             w.String(u"", u"QLPOSPrinter.MsrSO");
                             w.String(u"Description", u"Quorel OPOS MSR Service Object");
                             w.String(u"Company", kCompany);
                             w.String(u"DeviceName", s.deviceName);
                             // As with the drawer, the printer is fixed when the entry is made; an
                             // edit rewrites only the values below.
                             w.String(u"ConnPrinter", s.connPrinter);
                         }
                         w.String(u"Version", u"1.13.2");
                         w.String(u"LDN", ldn);
                         w.Dword(u"DeviceTrack", static_cast<DWORD>(s.deviceTrack));
                         w.Dword(u"WaitTime", s.waitTime);
                     });
}

// Returns the message to show, or an empty string when done. An empty ldn or key skips its half,
// so a mapping can be removed without an entry and an entry without a mapping.
WString RemoveDevice(DeviceKind kind, WStringView key, WStringView ldn) {
    CRegKey classKey;
    LONG error = classKey.Create(HKEY_LOCAL_MACHINE, ClassOf(kind).classKey,
                                 KEY_WRITE | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
    if (error != ERROR_SUCCESS)
        return WriteFailed(error);
    if (!ldn.empty()) {
        const WString name(ldn);
        // The mapping goes first, and a failure stops before the entry is touched, so this call
        // never leaves an LDN leading to an entry it has deleted.
        error = classKey.DeleteValue(name.c_str());
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return WriteFailed(error);
    }
    if (!key.empty()) {
        // The delete below takes the whole subtree under the name, so an unusable name must not
        // reach it.
        if (!IsUsableKeyName(key))
            return u"\"" + WString(key) + u"\" cannot be the name of a device entry.";
        const WString name(key);
        error = classKey.RecurseDeleteKey(name.c_str());
        // An entry that is already gone counts as removed, so repeating the call does no harm.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return WriteFailed(error);
    }
    return {};
}

// Looks for the key name NewMsr asks for. If the class key cannot be opened, the answer is that
// there is no such entry.
bool HasMsrEntry(WStringView printerKey) {
    CRegKey classKey;
    if (classKey.Open(HKEY_LOCAL_MACHINE, ClassOf(DeviceKind::Msr).classKey, KEY_READ) !=
        ERROR_SUCCESS)
        return false;
    const WString wanted = WString(printerKey) + u"_MSR";
    const std::vector<WString> names = classKey.SubKeyNames();
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

namespace {

template <typename Offered>
std::vector<WString> OfferedPrinters(Offered offered) {
    std::vector<WString> keys;
    CRegKey classKey;
    // Opened, not created as in the saves, so listing leaves the registry unchanged; a missing
    // class key gives an empty list.
    if (classKey.Open(HKEY_LOCAL_MACHINE, ClassOf(DeviceKind::Printer).classKey, KEY_READ) !=
        ERROR_SUCCESS)
        return keys;
    for (const WString& name : classKey.SubKeyNames()) {
        CRegKey entry;
        // One unreadable entry is passed over and does not end the list.
        if (entry.Open(classKey.Get(), name.c_str(), KEY_READ) != ERROR_SUCCESS)
            continue;
        if (ReadRegString(entry.Get(), u"Company") == kCompany &&
            offered(name, ReadRegString(entry.Get(), u"DeviceName")))
            keys.push_back(name);
    }
    return keys;
}

}  // namespace

std::vector<WString> PrintersForDrawer() {
    return OfferedPrinters(
        [](const WString&, const WString& model) { return ModelHasDrawerPort(model); });
}

std::vector<WString> PrintersForMsr() {
    return OfferedPrinters([](const WString& key, const WString& model) {
        // The model decides whether the printer has an MSR, the key whether one is already set up.
        // Two printers of one model are therefore offered independently.
        return ModelHasMsr(model) && !HasMsrEntry(key);
    });
}

DWORD ParseIpAddress(WStringView text) {
    auto leading = [](WStringView part) {
        DWORD value = 0;
        for (const char16_t c : part) {
            // Reading stops at the first character that is no digit, so a part without leading
            // digits counts as 0, and "4.5" left after the third dot counts as 4.
            if (c < u'0' || c > u'9')
                break;
            value = value * 10 + static_cast<DWORD>(c - u'0');
        }
        return value & 0xFF;
    };
    DWORD address = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t dot = text.find(u'.');
        if (dot == WStringView::npos)
            return 0;
        address = (address << 8) | leading(text.substr(0, dot));
        text.remove_prefix(dot + 1);
    }
    return (address << 8) | leading(text);
}

}  // namespace setup
