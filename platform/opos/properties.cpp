/*
 * Answers lookups of OPOS properties and device class names from tables fixed at compile time. A
 * property lookup scans the entries in table order and takes the first whose class mask holds the
 * requested class and whose name or index matches. The spans, views and pointers handed out refer
 * to static storage, so they stay valid and callers release nothing.
 */
#include "platform/opos/properties.h"

#include <algorithm>
#include <array>

namespace opos {
namespace {

// The classes of each group of the table.
constexpr unsigned kGroupAll = kClassAll;
// The macros paste a table entry's group word onto kGroup, so a new group word needs a constant of
// that name here.
constexpr unsigned kGroupInput = kClassMSR;
constexpr unsigned kGroupOutput = kClassPOSPrinter;
constexpr unsigned kGroupPtr = kClassPOSPrinter;
constexpr unsigned kGroupCash = kClassCashDrawer;
constexpr unsigned kGroupMsr = kClassMSR;

// The name and the index are both taken from the constant, so an entry cannot name one
// property and carry the index of another.
#define QLPOS_NUMBER(group, prefix, name, index) \
    PropertyInfo{#name, prefix##name, PropertyKind::Number, kGroup##group},
#define QLPOS_STRING(group, prefix, name, index) \
    PropertyInfo{#name, prefix##name, PropertyKind::String, kGroup##group},

constexpr PropertyInfo kProperties[] = {
#include "platform/opos/property_table.inc"
};

#undef QLPOS_NUMBER
#undef QLPOS_STRING

// Answered by the control object itself: they have no index.
constexpr PropertyInfo kControlObjectProperties[] = {
    {"ControlObjectDescription", 0, PropertyKind::String, kClassAll, true},
    {"ControlObjectVersion", 0, PropertyKind::Number, kClassAll, true},
    {"OpenResult", 0, PropertyKind::Number, kClassAll, true},
};

// Must give the same bits as the kClass constants: MSR is 2, so 1u << 2 is 4, which is set in
// kClassAll (7) but not in kClassCashDrawer (2).
constexpr unsigned Bit(DeviceClass cls) {
    return 1u << static_cast<unsigned>(cls);
}

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Texts of different length are unequal, so "POS" does not match "POSPrinter". Only ASCII letters
// fold, whatever the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

struct ClassName {
    DeviceClass cls;
    std::u16string_view wide;
    std::string_view narrow;
};
// Indexed by the enumerator's value, so the rows must stay in the order of DeviceClass.
constexpr std::array<ClassName, 3> kClassNames = {{
    {DeviceClass::POSPrinter, u"POSPrinter", "POSPrinter"},
    {DeviceClass::CashDrawer, u"CashDrawer", "CashDrawer"},
    {DeviceClass::MSR, u"MSR", "MSR"},
}};

}  // namespace

std::u16string_view DeviceClassName(DeviceClass cls) {
    return kClassNames[static_cast<unsigned>(cls)].wide;
}

std::string_view DeviceClassNameUtf8(DeviceClass cls) {
    return kClassNames[static_cast<unsigned>(cls)].narrow;
}

std::optional<DeviceClass> DeviceClassFromName(std::string_view name) {
    for (const ClassName& entry : kClassNames) {
        if (EqualNoCase(entry.narrow, name))
            return entry.cls;
    }
    return std::nullopt;
}

std::span<const PropertyInfo> AllProperties() {
    return kProperties;
}

std::span<const PropertyInfo> ControlObjectProperties() {
    return kControlObjectProperties;
}

const PropertyInfo* FindProperty(DeviceClass cls, std::string_view name) {
    for (std::span<const PropertyInfo> table : {AllProperties(), ControlObjectProperties()}) {
        for (const PropertyInfo& info : table) {
            if ((info.classes & Bit(cls)) && EqualNoCase(info.name, name))
                return &info;
        }
    }
    return nullptr;
}

const PropertyInfo* FindPropertyByIndex(DeviceClass cls, Long index) {
    // The control object's entries are not searched: they all carry index 0, so a lookup of 0
    // could otherwise return one.
    for (const PropertyInfo& info : kProperties) {
        if ((info.classes & Bit(cls)) && info.index == index)
            return &info;
    }
    return nullptr;
}

}  // namespace opos
