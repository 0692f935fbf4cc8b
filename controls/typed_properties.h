// Typed accessors for every standard property, expanded from the property table into the
// control object classes: for a number property Name, `Long Name()` reads it and
// `Long Name(Long value)` sets it; for a string property, `std::u16string Name()` and
// `std::string NameUtf8()` read it and `Long Name(text)` sets it from UTF-16 or UTF-8. A set
// returns the ResultCode it left (OPOS_E_CLOSED on a closed control object, OPOS_E_ILLEGAL
// without a call for ill-formed UTF-8). The control object forwards every property of its
// class by its index; which ones a service object lets be set is the service object's
// answer.
//
// A class body includes controls/typed_properties.inc with QLPOS_TYPED_TARGET defined as
// Common (CControlObject: the properties of every class), Printer, Drawer or Msr.
#pragma once

#include <string>
#include <string_view>

#include "platform/opos/opos.h"

namespace opos {

class CControlObject;

namespace typed {

// SetPropertyNumber / SetPropertyString, then the ResultCode the set left.
Long SetNumber(CControlObject& control, Long index, Long value);
Long SetString(CControlObject& control, Long index, std::u16string_view text);
// OPOS_E_ILLEGAL, with nothing sent, for ill-formed UTF-8.
Long SetStringUtf8(CControlObject& control, Long index, std::string_view text);
std::string GetStringUtf8(CControlObject& control, Long index);

}  // namespace typed
}  // namespace opos

#define QLPOS_TYPED_NUMBER(name, index)                       \
    Long name() {                                             \
        return GetPropertyNumber(index);                      \
    }                                                         \
    Long name(Long value) {                                   \
        return ::opos::typed::SetNumber(*this, index, value); \
    }
#define QLPOS_TYPED_STRING(name, index)                          \
    std::u16string name() {                                      \
        return GetPropertyString(index);                         \
    }                                                            \
    std::string name##Utf8() {                                   \
        return ::opos::typed::GetStringUtf8(*this, index);       \
    }                                                            \
    Long name(std::u16string_view text) {                        \
        return ::opos::typed::SetString(*this, index, text);     \
    }                                                            \
    Long name(std::string_view text) {                           \
        return ::opos::typed::SetStringUtf8(*this, index, text); \
    }

// Which groups of the table each target gets: QLPOS_TYPED_<target>_<group>.
#define QLPOS_TYPED_KEEP(accessors) accessors
#define QLPOS_TYPED_DROP(accessors)
#define QLPOS_TYPED_Common_All QLPOS_TYPED_KEEP
#define QLPOS_TYPED_Common_Input QLPOS_TYPED_DROP
#define QLPOS_TYPED_Common_Output QLPOS_TYPED_DROP
#define QLPOS_TYPED_Common_Ptr QLPOS_TYPED_DROP
#define QLPOS_TYPED_Common_Cash QLPOS_TYPED_DROP
#define QLPOS_TYPED_Common_Msr QLPOS_TYPED_DROP
#define QLPOS_TYPED_Printer_All QLPOS_TYPED_DROP
#define QLPOS_TYPED_Printer_Input QLPOS_TYPED_DROP
#define QLPOS_TYPED_Printer_Output QLPOS_TYPED_KEEP
#define QLPOS_TYPED_Printer_Ptr QLPOS_TYPED_KEEP
#define QLPOS_TYPED_Printer_Cash QLPOS_TYPED_DROP
#define QLPOS_TYPED_Printer_Msr QLPOS_TYPED_DROP
#define QLPOS_TYPED_Drawer_All QLPOS_TYPED_DROP
#define QLPOS_TYPED_Drawer_Input QLPOS_TYPED_DROP
#define QLPOS_TYPED_Drawer_Output QLPOS_TYPED_DROP
#define QLPOS_TYPED_Drawer_Ptr QLPOS_TYPED_DROP
#define QLPOS_TYPED_Drawer_Cash QLPOS_TYPED_KEEP
#define QLPOS_TYPED_Drawer_Msr QLPOS_TYPED_DROP
#define QLPOS_TYPED_Msr_All QLPOS_TYPED_DROP
#define QLPOS_TYPED_Msr_Input QLPOS_TYPED_KEEP
#define QLPOS_TYPED_Msr_Output QLPOS_TYPED_DROP
#define QLPOS_TYPED_Msr_Ptr QLPOS_TYPED_DROP
#define QLPOS_TYPED_Msr_Cash QLPOS_TYPED_DROP
#define QLPOS_TYPED_Msr_Msr QLPOS_TYPED_KEEP
#define QLPOS_TYPED_SELECT(target, group) QLPOS_TYPED_SELECT_(target, group)
#define QLPOS_TYPED_SELECT_(target, group) QLPOS_TYPED_##target##_##group
