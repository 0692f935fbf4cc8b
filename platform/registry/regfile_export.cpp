/*
 * Turns a key and everything below it into .reg text. RegExportText finds the starting key, and
 * ExportTree walks down from it and has RegFormatValue write each value, all in one read
 * transaction. The text is built in a local string and handed over only on success, so a failed
 * export leaves the caller's string as it was.
 */
#include "platform/registry/names.h"
#include "platform/registry/regfile_parse.h"
#include "platform/registry/store.h"
#include "platform/registry/tree.h"

using namespace qlpos::registry;

namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// Writes "[path]", the key's values and a blank line, then the subkeys' sections, depth
// first in enumeration order, as regedit does. An explicit stack keeps deep trees off the
// call stack.
LONG ExportTree(CRegStore& store, std::int64_t top, const WString& topPath, std::string* text) {
    std::vector<std::pair<std::int64_t, WString>> pending{{top, topPath}};
    std::string line;
    while (!pending.empty()) {
        auto [key, path] = std::move(pending.back());
        pending.pop_back();
        if (path.find_first_of(u"\r\n") != WString::npos)
            return ERROR_INVALID_DATA;  // a key name with a line break has no .reg form
        *text += '[';
        *text += WideToUtf8(path);
        *text += "]\r\n";
        for (const CValue& value : Values(store, key)) {
            // One name the format cannot carry ends the whole export; the value is not silently
            // left out.
            if (!RegFormatValue(value.name, value.type, value.data.data(), value.data.size(),
                                &line))
                return ERROR_INVALID_DATA;
            *text += line;
            *text += "\r\n";
        }
        *text += "\r\n";
        const auto subKeys = SubKeys(store, key);
        // The stack pops the last entry first, so subkeys a, b, c are pushed as c, b, a. Then a
        // and its whole subtree are written before b.
        for (auto it = subKeys.rbegin(); it != subKeys.rend(); ++it)
            pending.emplace_back(it->id, path + u'\\' + it->name);
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegExportText(HKEY root, LPCWSTR subKey, std::string* text) {
    if (!text || (root != HKEY_LOCAL_MACHINE && root != HKEY_CLASSES_ROOT))
        return ERROR_INVALID_PARAMETER;
    std::vector<WString> names;
    if (!SplitKeyPath(subKey ? WStringView(subKey) : WStringView(), &names))
        return ERROR_INVALID_PARAMETER;
    CRegStore& store = CRegStore::Instance();
    std::string result = kHeader;
    const LONG rc = store.Transact(TxKind::Read, [&] {
        const bool classes = root == HKEY_CLASSES_ROOT;
        const std::int64_t base = classes ? ClassesRootKey(store, false) : kMachineKeyId;
        WString storedPath;
        const std::int64_t key = base == 0 ? 0 : FindPath(store, base, names, &storedPath);
        if (key == 0)
            return ERROR_FILE_NOT_FOUND;
        // The section names use the path FindPath gave back, not the caller's text. It is empty
        // for the root itself, which then gets no trailing '\'.
        WString path = classes ? u"HKEY_CLASSES_ROOT" : u"HKEY_LOCAL_MACHINE";
        if (!storedPath.empty())
            path += u'\\' + storedPath;
        return ExportTree(store, key, path, &result);
    });
    if (rc == ERROR_SUCCESS)
        *text = std::move(result);
    return rc;
}
