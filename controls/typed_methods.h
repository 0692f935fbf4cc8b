// Typed methods for every standard method of the application, expanded from the method table
// (platform/opos/method_table.inc) into the control object classes: each method a member of
// its name with the table's parameters first to last. A number is a Long, a VARIANT_BOOL a
// bool, a text a const Text& (UTF-16 or UTF-8), the MSR's tracks a const Tracks&; a number the
// method gives back is a Long& and a text it gives back a TextOut (the caller's std::u16string
// or std::string), both read as the initial value and written with the answer. Each returns
// the service object's result (OPOS_E_CLOSED on a closed control object, OPOS_E_ILLEGAL
// without a call for ill-formed UTF-8).
//
// A class body includes controls/typed_methods.inc with QLPOS_TYPED_TARGET defined as Common
// (CControlObject: the methods of every class), Printer, Drawer or Msr.
#pragma once

#include "controls/text.h"
#include "controls/typed_properties.h"
#include "platform/opos/methods.h"

// One parameter (type, passing, name) as declared and as handed to CallLong.
#define QLPOS_TYPED_DECL(type, passing, name) QLPOS_TYPED_DECL_##type##_##passing(name)
#define QLPOS_TYPED_DECL_Long_In(name) ::opos::Long name
#define QLPOS_TYPED_DECL_Boolean_In(name) bool name
#define QLPOS_TYPED_DECL_Text_In(name) const ::opos::Text& name
#define QLPOS_TYPED_DECL_Tracks_In(name) const ::opos::Tracks& name
#define QLPOS_TYPED_DECL_Long_Ref(name) ::opos::Long& name
#define QLPOS_TYPED_DECL_Text_Ref(name) ::opos::TextOut name
#define QLPOS_TYPED_ARG(type, passing, name) QLPOS_TYPED_ARG_##type##_##passing(name)
#define QLPOS_TYPED_ARG_Long_In(name) name
#define QLPOS_TYPED_ARG_Boolean_In(name) name
#define QLPOS_TYPED_ARG_Text_In(name) name
#define QLPOS_TYPED_ARG_Tracks_In(name) name
#define QLPOS_TYPED_ARG_Long_Ref(name) &name
#define QLPOS_TYPED_ARG_Text_Ref(name) name
#define QLPOS_TYPED_METHOD(name, ...)                                                    \
    ::opos::Long name(QLPOS_PP_MAP(QLPOS_TYPED_DECL, QLPOS_PP_COMMA, __VA_ARGS__)) {     \
        return CallLong(u"" #name __VA_OPT__(, )                                         \
                            QLPOS_PP_MAP(QLPOS_TYPED_ARG, QLPOS_PP_COMMA, __VA_ARGS__)); \
    }
