// The in-process server the automation tests load by path: one creatable class, Calculator,
// with a dispatch interface. It registers nothing; the tests write its registry entries.
#pragma once

#include "platform/automation/guid.h"
#include "platform/automation/oleauto.h"

namespace qlpos::test {

inline constexpr const char* kTestServerFile = "libqlpos-test-server.so";
inline constexpr const char16_t* kCalculatorProgId = u"QLPOS.TestCalculator";
inline constexpr CLSID CLSID_Calculator = {
    0x5C1A7E20, 0x3B4D, 0x4E8F, {0x9A, 0x61, 0x2D, 0x0C, 0x7B, 0x44, 0x18, 0xE3}};
inline constexpr IID IID_ICalculator = {
    0x5C1A7E21, 0x3B4D, 0x4E8F, {0x9A, 0x61, 0x2D, 0x0C, 0x7B, 0x44, 0x18, 0xE3}};

// Add(long a, long b) returns a + b; Name (property get) returns "Calculator".
inline constexpr DISPID kDispidAdd = 1;
inline constexpr DISPID kDispidName = 2;

}  // namespace qlpos::test
