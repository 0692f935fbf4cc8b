// Text values read the way COM reads its registrations: by byte count, not by terminator.
#include "platform/automation/internal.h"

namespace qlpos::automation {

LONG ReadTextValue(HKEY parent, LPCWSTR subKey, LPCWSTR valueName, WString* text) {
    CRegKey key;
    LONG error = key.Open(parent, subKey, KEY_QUERY_VALUE);
    if (error != ERROR_SUCCESS)
        return error;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    error = key.QueryValue(valueName ? valueName : u"", &type, &data);
    if (error != ERROR_SUCCESS)
        return error;
    // A value of another type is treated as absent, so callers need no case of their own for it.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_FILE_NOT_FOUND;
    // Whole code units only: seven bytes give three units and the odd byte is dropped.
    WString result(data.size() / sizeof(OLECHAR), u'\0');
    // Bytes are joined low byte first whatever the host order, so 41 00 gives "A".
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<OLECHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    // Strips all trailing terminators; a zero inside the text stays.
    while (!result.empty() && result.back() == u'\0')
        result.pop_back();
    *text = std::move(result);
    return ERROR_SUCCESS;
}

}  // namespace qlpos::automation
