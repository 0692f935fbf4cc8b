#include "controls/result_text.h"

#include <string_view>

namespace opos {
namespace {

struct NamedCode {
    Long code;
    std::string_view name;
    std::string_view meaning;
};

#define QLPOS_CODE(name, meaning) \
    NamedCode {                   \
        name, #name, meaning      \
    }

// Codes of different kinds do not share a value, so one table serves them all.
constexpr NamedCode kCodes[] = {
    QLPOS_CODE(OPOS_SUCCESS, "the call succeeded"),
    QLPOS_CODE(OPOS_E_CLOSED, "the control object is not open"),
    QLPOS_CODE(OPOS_E_CLAIMED, "another application has claimed the device"),
    QLPOS_CODE(OPOS_E_NOTCLAIMED, "the device must be claimed first"),
    QLPOS_CODE(OPOS_E_NOSERVICE, "the service object could not be created or reached"),
    QLPOS_CODE(OPOS_E_DISABLED, "the device must be enabled first"),
    QLPOS_CODE(OPOS_E_ILLEGAL,
               "not supported, or an argument or property value that is not allowed"),
    QLPOS_CODE(OPOS_E_NOHARDWARE, "the device is not connected or not switched on"),
    QLPOS_CODE(OPOS_E_OFFLINE, "the device is off line"),
    QLPOS_CODE(OPOS_E_NOEXIST, "no such device, file or item"),
    QLPOS_CODE(OPOS_E_EXISTS, "the item already exists"),
    QLPOS_CODE(OPOS_E_FAILURE, "the device could not do it"),
    QLPOS_CODE(OPOS_E_TIMEOUT, "the device did not answer in time"),
    QLPOS_CODE(OPOS_E_BUSY, "the device is busy"),
    QLPOS_CODE(OPOS_E_EXTENDED, "the reason is in ResultCodeExtended"),
    QLPOS_CODE(OPOS_EPTR_COVER_OPEN, "the printer's cover is open"),
    QLPOS_CODE(OPOS_EPTR_REC_EMPTY, "the receipt paper has run out"),
    QLPOS_CODE(OPOS_EPTR_TOOBIG, "the image is too big to print"),
    QLPOS_CODE(OPOS_EPTR_BADFORMAT, "the image file's format is not supported"),
    QLPOS_CODE(OPOS_OR_ALREADYOPEN, "the control object is already open"),
    QLPOS_CODE(OPOS_OR_REGBADNAME, "no device entry or logical name of that name"),
    QLPOS_CODE(OPOS_OR_REGPROGID, "the device entry's ProgID cannot be read or resolved"),
    QLPOS_CODE(OPOS_OR_CREATE, "the service object cannot be created"),
    QLPOS_CODE(OPOS_OR_BADIF, "the service object lacks a method the control object needs"),
    QLPOS_CODE(OPOS_OR_FAILEDOPEN, "the service object's OpenService failed"),
    QLPOS_CODE(OPOS_OR_BADVERSION,
               "the service object's major version differs from the control object's"),
    QLPOS_CODE(OPOS_ORS_NOPORT, "a port the service object needs is not available"),
    QLPOS_CODE(OPOS_ORS_NOTSUPPORTED, "the service object does not support the device"),
    QLPOS_CODE(OPOS_ORS_CONFIG, "the device's configuration is wrong"),
};

#undef QLPOS_CODE

}  // namespace

std::string ResultText(Long code) {
    for (const NamedCode& entry : kCodes) {
        if (entry.code == code)
            return std::string(entry.name) + " (" + std::to_string(code) +
                   "): " + std::string(entry.meaning);
    }
    if (code >= OPOS_ORS_SPECIFIC && code < OPOS_ORS_SPECIFIC + 50)
        return "OPOS_ORS_SPECIFIC (" + std::to_string(code) +
               "): the service object could not open, for a reason of its own";
    return "unknown result code " + std::to_string(code);
}

}  // namespace opos
