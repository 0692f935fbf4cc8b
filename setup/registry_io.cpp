/*
 * Reads the device entries of the registry and works out the names that new or edited entries may
 * take. kDeviceClasses ties each device kind to its class key; EntryPath and ListDevices reach it
 * through ClassOf. Entries count as this maker's own only when their Company value equals
 * kCompany. The enumerating helpers collect all names before a caller acts on them, so opening
 * subkeys does not interleave with the enumeration. Nothing here writes to the registry.
 */
#include "setup/registry_io.h"

#include <algorithm>

#include "platform/registry/names.h"

namespace setup {

// ClassOf indexes this table with the enumerator's value, so the rows must stay in the order of
// DeviceKind: Printer 0, CashDrawer 1, Msr 2.
const DeviceClass kDeviceClasses[3] = {
    {DeviceKind::Printer, u"Printer", u"POSPrinter",
     u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter"},
    {DeviceKind::CashDrawer, u"Cash Drawer", u"CashDrawer",
     u"Software\\OLEforRetail\\ServiceOPOS\\CashDrawer"},
    {DeviceKind::Msr, u"MSR", u"MSR", u"Software\\OLEforRetail\\ServiceOPOS\\MSR"},
};

const DeviceClass& ClassOf(DeviceKind kind) {
    return kDeviceClasses[static_cast<int>(kind)];
}

const DeviceClass* ClassByCategory(WStringView text) {
    for (const DeviceClass& c : kDeviceClasses) {
        if (text == c.category)
            return &c;
    }
    return nullptr;
}

WString ReadRegString(HKEY key, LPCWSTR name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // Two bytes more than reported, so text without a terminator still ends in one.
    std::vector<BYTE> data(size + 2, 0);
    // The value can change between the two queries. If it has outgrown the buffer, this call fails
    // and the result is ""; if it has shrunk, size now holds the new length and the text follows
    // that.
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return {};
    // The division drops an odd last byte: 7 bytes give 3 characters.
    WString text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const size_t end = text.find(u'\0');
    if (end != WString::npos)
        text.resize(end);
    return text;
}

void ReadRegDword(HKEY key, LPCWSTR name, DWORD* value) {
    DWORD type = 0;
    // Read into a local first, so that a value of another type or size never reaches the caller's
    // variable, which can hold a default beforehand.
    DWORD read = 0;
    DWORD size = sizeof read;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof read)
        *value = read;
}

WString GetInstDir() {
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kInstallKey, KEY_READ) != ERROR_SUCCESS)
        return {};
    return ReadRegString(key.Get(), u"InstDir");
}

namespace {

bool SameName(WStringView a, WStringView b) {
    return qlpos::registry::FoldName(a) == qlpos::registry::FoldName(b);
}

// Names enumerated one index at a time. A name too long for the buffer is skipped; any other
// failure (no more items, a key deleted meanwhile) ends the loop, so none makes it spin.
template <typename Enumerate>
std::vector<WString> Enumerated(Enumerate enumerate) {
    std::vector<WString> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // Counts the terminator on the way in and excludes it on the way out, so it must be reset
        // for each name. Key names, at most 255 characters, fit; value names may be longer.
        DWORD length = 256;
        const LONG result = enumerate(index, name, &length);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<WString> SubKeys(HKEY key) {
    return Enumerated([&](DWORD index, WCHAR* name, DWORD* length) {
        return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<WString> ValueNames(HKEY key) {
    return Enumerated([&](DWORD index, WCHAR* name, DWORD* length) {
        return RegEnumValueW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

}  // namespace

bool IsLdnInUse(HKEY classKey, WStringView ldn, WStringView ownKey) {
    if (ldn.empty())
        return false;
    for (const WString& name : ValueNames(classKey)) {
        if (!name.empty() && SameName(name, ldn))
            return true;
    }
    // ownKey is exempt here so that an entry may use its own key name as its logical name. The
    // default empty ownKey matches no subkey, so then every key name counts.
    for (const WString& name : SubKeys(classKey)) {
        if (SameName(name, ldn) && !SameName(name, ownKey))
            return true;
    }
    return false;
}

WString NumberedName(WStringView name, unsigned counter) {
    const WString number = Utf8ToWide(std::to_string(counter));
    if (!name.empty() && name.back() == u')') {
        // "POS(1)" with counter 2 keeps "POS(" and becomes "POS(2)". A name ending in ")" without
        // any "(" falls through and gets the counter appended.
        const size_t open = name.rfind(u'(');
        if (open != WStringView::npos)
            return WString(name.substr(0, open + 1)) + number + u")";
    }
    return WString(name) + u"(" + number + u")";
}

WString MakeFreeKeyName(HKEY classKey, WStringView name) {
    WString candidate(name);
    for (unsigned counter = 1;; ++counter) {
        CRegKey existing;
        if (existing.Open(classKey, candidate.c_str(), KEY_READ) != ERROR_SUCCESS)
            return candidate;
        // The previous candidate is passed on, not name: "POS" gives "POS(1)", whose counter is
        // then replaced, giving "POS(2)" and not "POS(1)(2)".
        candidate = NumberedName(candidate, counter);
    }
}

bool IsUsableKeyName(WStringView name) {
    // A backslash would split the name into nested registry keys, and a "/" would make
    // SplitItemText cut the item text in the wrong place. 255 is the registry's limit for a key
    // name.
    return !name.empty() && name.size() <= 255 && name != u"." && name != u".." &&
           name.find_first_of(u"\\/") == WStringView::npos;
}

std::vector<DeviceItem> ListDevices(DeviceKind kind) {
    std::vector<DeviceItem> items;
    CRegKey classKey;
    if (classKey.Open(HKEY_LOCAL_MACHINE, ClassOf(kind).classKey, KEY_READ) != ERROR_SUCCESS)
        return items;
    for (const WString& name : SubKeys(classKey.Get())) {
        CRegKey entry;
        if (entry.Open(classKey.Get(), name.c_str(), KEY_READ) != ERROR_SUCCESS)
            continue;
        if (ReadRegString(entry.Get(), u"Company") == kCompany)
            items.push_back({name, ReadRegString(entry.Get(), u"LDN")});
    }
    return items;
}

bool HasOwnDevice(DeviceKind kind, WStringView key) {
    // Checked before the path is built: an empty key would otherwise lead to the class key itself,
    // and one with a backslash to a deeper key.
    if (!IsUsableKeyName(key))
        return false;
    CRegKey entry;
    return entry.Open(HKEY_LOCAL_MACHINE, EntryPath(kind, key).c_str(), KEY_READ) ==
               ERROR_SUCCESS &&
           ReadRegString(entry.Get(), u"Company") == kCompany;
}

WString ItemText(WStringView key, WStringView ldn) {
    return ldn.empty() ? WString(key) : WString(key) + u" / " + WString(ldn);
}

DeviceItem SplitItemText(WStringView text) {
    const size_t slash = text.find(u'/');
    if (slash == WStringView::npos)
        return {WString(text), {}};
    DeviceItem item;
    // Undoes ItemText: in "POS / P1" the slash is at 4, so the key is the 3 characters before the
    // blank and the LDN starts at 6. The tests on slash keep both cuts within range for texts such
    // as "/" or "POS /".
    item.key = WString(text.substr(0, slash > 0 ? slash - 1 : 0));
    item.ldn = slash + 2 <= text.size() ? WString(text.substr(slash + 2)) : WString();
    return item;
}

WString EntryPath(DeviceKind kind, WStringView key) {
    return WString(ClassOf(kind).classKey) + u"\\" + WString(key);
}

}  // namespace setup
