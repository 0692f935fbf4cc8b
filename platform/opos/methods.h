// The OPOS method names of the POSPrinter, CashDrawer and MSR classes as data, expanded from
// method_table.inc: each method with its classes, its result and its parameters (name, type,
// by reference or not) first to last. Tools, the Python module and the tests enumerate it; the
// control objects' typed methods are expanded from the same rows. Also the preprocessor
// helpers that walk a row's parameters.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/opos/properties.h"

namespace opos {

// What a parameter or a result carries.
enum class MethodType {
    Void,      // a result: nothing
    Long,      // a 32-bit number
    Boolean,   // VARIANT_BOOL
    Text,      // BSTR
    Tracks,    // a VARIANT holding the four tracks' texts as an array
    Dispatch,  // an IDispatch (OpenService's event sink)
};

struct MethodParam {
    std::string_view name;  // as the type information gives it, e.g. "pData"
    MethodType type;
    bool byRef;  // read and written back by the method
};

struct MethodEntry {
    std::string_view name;  // the OPOS name, e.g. "PrintNormal"
    unsigned classes;       // kClass* bits of the classes that have it
    MethodType result;
    std::span<const MethodParam> params;  // first to last
    bool own;  // called by the control object itself (opening, closing, properties), not
               // offered to the application as a method
};

// Every standard method, the common ones first, in the table's order.
std::span<const MethodEntry> AllMethods();
// The method of that name (case-insensitive) in that class; nullptr when the class has none.
const MethodEntry* FindMethod(DeviceClass cls, std::string_view name);

}  // namespace opos

// QLPOS_PP_MAP(m, sep, p1, p2, ...) expands to `m p1 sep() m p2 ...` for up to eight
// parenthesized parameters (none gives nothing): the table's rows are walked with it.
#define QLPOS_PP_CAT(a, b) QLPOS_PP_CAT_(a, b)
#define QLPOS_PP_CAT_(a, b) a##b
#define QLPOS_PP_COUNT(...) QLPOS_PP_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define QLPOS_PP_COUNT_(a1, a2, a3, a4, a5, a6, a7, a8, n, ...) n
#define QLPOS_PP_COMMA() ,
#define QLPOS_PP_NONE()
#define QLPOS_PP_MAP(m, sep, ...) \
    QLPOS_PP_CAT(QLPOS_PP_MAP_, QLPOS_PP_COUNT(__VA_ARGS__))(m, sep __VA_OPT__(, ) __VA_ARGS__)
#define QLPOS_PP_MAP_0(m, sep)
#define QLPOS_PP_MAP_1(m, sep, a) m a
#define QLPOS_PP_MAP_2(m, sep, a, ...) m a sep() QLPOS_PP_MAP_1(m, sep, __VA_ARGS__)
#define QLPOS_PP_MAP_3(m, sep, a, ...) m a sep() QLPOS_PP_MAP_2(m, sep, __VA_ARGS__)
#define QLPOS_PP_MAP_4(m, sep, a, ...) m a sep() QLPOS_PP_MAP_3(m, sep, __VA_ARGS__)
#define QLPOS_PP_MAP_5(m, sep, a, ...) m a sep() QLPOS_PP_MAP_4(m, sep, __VA_ARGS__)
#define QLPOS_PP_MAP_6(m, sep, a, ...) m a sep() QLPOS_PP_MAP_5(m, sep, __VA_ARGS__)
#define QLPOS_PP_MAP_7(m, sep, a, ...) m a sep() QLPOS_PP_MAP_6(m, sep, __VA_ARGS__)
#define QLPOS_PP_MAP_8(m, sep, a, ...) m a sep() QLPOS_PP_MAP_7(m, sep, __VA_ARGS__)
