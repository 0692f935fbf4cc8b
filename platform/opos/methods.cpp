/*
 * Expands the rows of method_table.inc twice: first into a parameter array and a count per method,
 * then into kMethods, whose entries hold spans over those arrays. Both are constants of static
 * storage, so the spans and entry pointers handed out stay valid while the program runs.
 */
#include "platform/opos/methods.h"

#include <algorithm>

namespace opos {
namespace {

// A row's group word is pasted onto kGroup, so a group without a constant here does not compile.
constexpr unsigned kGroupAll = kClassAll;
constexpr unsigned kGroupPtr = kClassPOSPrinter;
constexpr unsigned kGroupCash = kClassCashDrawer;
constexpr unsigned kGroupMsr = kClassMSR;

constexpr bool kPassIn = false;
constexpr bool kPassRef = true;

// Each row's parameters as an array of their own, named after the method (with an unused
// last element, so that a method without parameters has an array too).
#define QLPOS_PARAM(type, passing, name)        \
    MethodParam {                               \
#name, MethodType::type, kPass##passing \
    }
// The count leaves out the extra element: two parameters give an array of three and a span of two.
#define QLPOS_PARAMS(group, result, name, ...)                                                \
    constexpr MethodParam kParams##name[] = {                                                 \
        QLPOS_PP_MAP(QLPOS_PARAM, QLPOS_PP_COMMA, __VA_ARGS__) __VA_OPT__(, ) MethodParam{}}; \
    constexpr std::size_t kCount##name = QLPOS_PP_COUNT(__VA_ARGS__);
#define QLPOS_METHOD QLPOS_PARAMS
#define QLPOS_OWN_METHOD QLPOS_PARAMS
#include "platform/opos/method_table.inc"
#undef QLPOS_METHOD
#undef QLPOS_OWN_METHOD

#define QLPOS_ENTRY(group, result, name, own) \
    MethodEntry{#name, kGroup##group, MethodType::result, {kParams##name, kCount##name}, own},
#define QLPOS_METHOD(group, result, name, ...) QLPOS_ENTRY(group, result, name, false)
#define QLPOS_OWN_METHOD(group, result, name, ...) QLPOS_ENTRY(group, result, name, true)
constexpr MethodEntry kMethods[] = {
#include "platform/opos/method_table.inc"
};
#undef QLPOS_METHOD
#undef QLPOS_OWN_METHOD

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Lengths must match too, so a prefix of a name is not found.
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::span<const MethodEntry> AllMethods() {
    return kMethods;
}

const MethodEntry* FindMethod(DeviceClass cls, std::string_view name) {
    // The enumerator's value is the bit's position: 2 gives mask 4, which must agree with the
    // kClass* bits.
    const unsigned bit = 1u << static_cast<unsigned>(cls);
    for (const MethodEntry& entry : kMethods) {
        if ((entry.classes & bit) && EqualNoCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

}  // namespace opos
