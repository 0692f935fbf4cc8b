// A registered libQLPOSPrinter.so in a temporary registry store, and calls into its objects
// the way a control object makes them: by name through IDispatch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/automation/com.h"
#include "platform/automation/comptr.h"
#include "platform/registry/registry.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {

class RegisteredServer : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto result = RunCommand("'" + (BinDir() / "qlpos-regsvr").string() + "' '" +
                                           ServiceLibraryPath().string() + "'",
                                       true);
        ASSERT_EQ(result.status, 0) << result.output;
    }
    void TearDown() override { CoFreeUnusedLibraries(); }

    // A new object of the class registered under progId.
    ComPtr<IDispatch> Create(const OLECHAR* progId) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        ComPtr<IDispatch> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
                  S_OK);
        return object;
    }

    // Creates a device entry whose default value is progId.
    static void AddDevice(const OLECHAR* deviceClass, const OLECHAR* name, const OLECHAR* progId) {
        CRegKey key;
        const WString path =
            WString(u"Software\\OLEforRetail\\ServiceOPOS\\") + deviceClass + u"\\" + name;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(u"", progId), ERROR_SUCCESS);
    }

    TempRegistry m_registry;
};

// Invokes method name with the arguments given first to last; the result lands in *result.
inline HRESULT CallByName(IDispatch* object, const OLECHAR* name,
                          std::initializer_list<VARIANT> args, VARIANT* result,
                          UINT* argErr = nullptr) {
    DISPID dispid = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    if (FAILED(hr))
        return hr;
    std::vector<VARIANT> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT ignored = 0;
    return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                          nullptr, argErr ? argErr : &ignored);
}

// A method that returns a long, called with long arguments.
inline LONG CallLong(IDispatch* object, const OLECHAR* name,
                     std::initializer_list<VARIANT> args = {}) {
    CVariant result;
    const HRESULT hr = CallByName(object, name, args, &result);
    EXPECT_EQ(hr, S_OK) << "calling " << WideToUtf8(name);
    return result.vt == VT_I4 ? result.lVal : -1;
}

inline VARIANT Long(LONG value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

}  // namespace qlpos::test
