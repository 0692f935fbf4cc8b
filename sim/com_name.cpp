/*
 * Writes or deletes one value under the serial port map key, converting the UTF-8 names to wide
 * text and returning the first registry error it meets.
 */
#include "sim/com_name.h"

#include "platform/registry/registry.h"

namespace qlpos::sim {
namespace {

constexpr WCHAR kSerialComm[] = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";

}  // namespace

LONG EnterComName(std::string_view devicePath, std::string_view comName) {
    CRegKey key;
    if (const LONG result = key.Create(HKEY_LOCAL_MACHINE, kSerialComm); result != ERROR_SUCCESS)
        return result;
    return key.SetStringValue(Utf8ToWide(devicePath).c_str(), Utf8ToWide(comName));
}

LONG RemoveComName(std::string_view devicePath) {
    CRegKey key;
    // Opens the key instead of creating it, so removal fails with the open error when the key is
    // absent.
    if (const LONG result = key.Open(HKEY_LOCAL_MACHINE, kSerialComm, KEY_SET_VALUE);
        result != ERROR_SUCCESS)
        return result;
    return key.DeleteValue(Utf8ToWide(devicePath).c_str());
}

}  // namespace qlpos::sim
