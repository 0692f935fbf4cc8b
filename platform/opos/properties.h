// The OPOS property names of the POSPrinter, CashDrawer and MSR classes as data: each name
// with its PIDX index, its kind (number or string, as GetPropertyNumber or GetPropertyString
// reads it) and the device classes that have it, expanded from property_table.inc. Control
// objects resolve property names through this table; tools and tests enumerate it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/opos/opos.h"

namespace opos {

// The three device classes of the package, under their OPOS class names.
enum class DeviceClass { POSPrinter, CashDrawer, MSR };

// "POSPrinter", "CashDrawer" or "MSR": the class key name under ServiceOPOS and the class
// name a service object receives at OpenService.
std::u16string_view DeviceClassName(DeviceClass cls);
std::string_view DeviceClassNameUtf8(DeviceClass cls);
// The class of an OPOS class name (case-insensitive); nullopt for any other name.
std::optional<DeviceClass> DeviceClassFromName(std::string_view name);

enum class PropertyKind { Number, String };

// Bit masks of classes, so one entry can serve several classes.
constexpr unsigned kClassPOSPrinter = 1u << static_cast<unsigned>(DeviceClass::POSPrinter);
constexpr unsigned kClassCashDrawer = 1u << static_cast<unsigned>(DeviceClass::CashDrawer);
constexpr unsigned kClassMSR = 1u << static_cast<unsigned>(DeviceClass::MSR);
constexpr unsigned kClassAll = kClassPOSPrinter | kClassCashDrawer | kClassMSR;

struct PropertyInfo {
    std::string_view name;       // the OPOS name, e.g. "RecLineChars"
    Long index;                  // its PIDX value
    PropertyKind kind;           // Number below PIDX_STRING, String from there on
    unsigned classes;            // kClass* bits of the classes that have it
    bool controlObject = false;  // answered by the control object itself (index 0)
};

// Every standard property, common properties first: each one a service object answers.
std::span<const PropertyInfo> AllProperties();
// The properties every control object answers itself, without the service object:
// ControlObjectDescription, ControlObjectVersion and OpenResult.
std::span<const PropertyInfo> ControlObjectProperties();
// The property of that name (case-insensitive) in that class, a standard one or a control
// object's own; nullptr when the class has none.
const PropertyInfo* FindProperty(DeviceClass cls, std::string_view name);
// The standard property of that index in that class; nullptr when the class has none.
const PropertyInfo* FindPropertyByIndex(DeviceClass cls, Long index);

}  // namespace opos
