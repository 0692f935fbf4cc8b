// Table-driven IDispatch: a dispatch interface is declared once as an array of DispMember
// entries (name, DISPID, parameter names, and the C++ method that implements it). The
// parameter and result types are read off the method's C++ signature, so the table cannot
// disagree with the code. The same table drives GetIDsOfNames, Invoke (argument count and
// types checked, by-value arguments coerced as oleaut32 coerces them, by-reference arguments
// passed through untouched) and the type information.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/automation/comptr.h"
#include "platform/automation/typeinfo.h"
#include "platform/base/secure_memory.h"

// How one C++ parameter type travels in a VARIANT. `From` reads the prepared argument.
template <class T>
struct DispArg;
template <>
struct DispArg<LONG> {
    static constexpr VARTYPE vt = VT_I4;
    static LONG From(VARIANT& v) { return v.lVal; }
};
template <>
struct DispArg<VARIANT_BOOL> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL From(VARIANT& v) { return v.boolVal; }
};
template <>
struct DispArg<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR From(VARIANT& v) { return v.bstrVal; }
};
template <>
struct DispArg<IDispatch*> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    static IDispatch* From(VARIANT& v) { return v.pdispVal; }
};
template <>
struct DispArg<LONG*> {
    static constexpr VARTYPE vt = VT_I4 | VT_BYREF;
    static LONG* From(VARIANT& v) { return v.plVal; }
};
template <>
struct DispArg<BSTR*> {
    static constexpr VARTYPE vt = VT_BSTR | VT_BYREF;
    static BSTR* From(VARIANT& v) { return v.pbstrVal; }
};
template <>
struct DispArg<const VARIANT&> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static const VARIANT& From(VARIANT& v) { return v; }
};

// How a C++ result travels back. Store returns S_OK or E_OUTOFMEMORY.
template <class R>
struct DispResult;
template <>
struct DispResult<LONG> {
    static constexpr VARTYPE vt = VT_I4;
    static HRESULT Store(LONG value, VARIANT* out) {
        if (out) {
            out->vt = VT_I4;
            out->lVal = value;
        }
        return S_OK;
    }
};
// The method's text is taken over and wiped once copied into the BSTR: a string property may
// be card data, and no freed copy of it is to stay behind.
template <>
struct DispResult<WString> {
    static constexpr VARTYPE vt = VT_BSTR;
    static HRESULT Store(WString value, VARIANT* out) {
        HRESULT hr = S_OK;
        if (out) {
            BSTR text = SysAllocStringView(value);
            if (text) {
                out->vt = VT_BSTR;
                out->bstrVal = text;
            } else {
                hr = E_OUTOFMEMORY;
            }
        }
        SecureWipe(&value);
        return hr;
    }
};
template <>
struct DispResult<void> {
    static constexpr VARTYPE vt = VT_VOID;
};

constexpr std::size_t kMaxDispParams = 8;

// One member of a dispatch interface implemented by the C++ interface I.
template <class I>
struct DispMember {
    const OLECHAR* name;
    DISPID dispid;
    UINT paramCount;
    std::array<const OLECHAR*, kMaxDispParams> paramNames;
    std::array<VARTYPE, kMaxDispParams> paramTypes;
    VARTYPE resultType;
    // Calls the method with the prepared arguments (first argument first).
    HRESULT (*call)(I& self, VARIANT* args, VARIANT* result);
};

template <auto Method>
struct DispMethodTraits;
template <class C, class R, class... A, R (C::*Method)(A...)>
struct DispMethodTraits<Method> {
    using Class = C;
    static constexpr UINT count = sizeof...(A);
    static_assert(count <= kMaxDispParams);
    static constexpr std::array<VARTYPE, kMaxDispParams> types = {DispArg<A>::vt...};
    static constexpr VARTYPE result = DispResult<R>::vt;

    template <class I>
    static HRESULT Call(I& self, VARIANT* args, VARIANT* out) {
        return Expand(static_cast<C&>(self), args, out, std::index_sequence_for<A...>{});
    }

  private:
    template <std::size_t... N>
    static HRESULT Expand(C& self, [[maybe_unused]] VARIANT* args, [[maybe_unused]] VARIANT* out,
                          std::index_sequence<N...>) {
        if constexpr (std::is_void_v<R>) {
            (self.*Method)(DispArg<A>::From(args[N])...);
            return S_OK;
        } else {
            return DispResult<R>::Store((self.*Method)(DispArg<A>::From(args[N])...), out);
        }
    }
};

// A table entry for method Method of interface I, named name, with its parameters' names.
template <class I, auto Method, class... Names>
constexpr DispMember<I> MakeDispMember(const OLECHAR* name, DISPID dispid, Names... paramNames) {
    using Traits = DispMethodTraits<Method>;
    static_assert(sizeof...(Names) == Traits::count, "one name per parameter");
    return DispMember<I>{name,
                         dispid,
                         Traits::count,
                         {paramNames...},
                         Traits::types,
                         Traits::result,
                         &Traits::template Call<I>};
}

// DISP_MEMBER(IMsrSO, ClaimDevice, 8, u"Timeout"): the member's name is the C++ name.
#define DISP_MEMBER(Iface, Method, Dispid, ...) \
    MakeDispMember<Iface, &Iface::Method>(u"" #Method, Dispid __VA_OPT__(, ) __VA_ARGS__)

// Coerces one positional argument into what the method receives. by-reference parameters
// take the caller's reference as it is (or the value inside a by-reference VARIANT, as script
// hosts pass them); by-value ones are coerced. On a mismatch *argErr is the rgvarg index.
HRESULT PrepareDispArg(const DISPPARAMS* params, UINT position, VARTYPE type, VARIANT* arg,
                       UINT* argErr);

// The dispatch machinery of one interface.
template <class I>
class CDispatchTable {
  public:
    CDispatchTable(const OLECHAR* name, const IID& iid, std::span<const DispMember<I>> members)
        : m_name(name), m_iid(iid), m_members(members) {}

    const IID& Iid() const { return m_iid; }
    const OLECHAR* Name() const { return m_name; }
    std::span<const DispMember<I>> Members() const { return m_members; }

    // The interface's type information, built on first use; the caller gets a reference.
    HRESULT GetTypeInfo(ITypeInfo** out) const {
        if (!out)
            return E_POINTER;
        std::call_once(m_buildOnce, [this] { Build(); });
        *out = m_typeInfo.Get();
        if (!*out)
            return E_OUTOFMEMORY;
        (*out)->AddRef();
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
        ComPtr<ITypeInfo> info;
        HRESULT hr = GetTypeInfo(info.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            return hr;
        return DispGetIDsOfNames(info.Get(), names, count, ids);
    }

    HRESULT Invoke(I& self, DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   UINT* argErr) const {
        const DispMember<I>* member = Find(dispid);
        if (!member || !(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        const UINT given = params ? params->cArgs : 0;
        if (params && params->cNamedArgs > 0)
            return DISP_E_NONAMEDARGS;
        if (given != member->paramCount)
            return DISP_E_BADPARAMCOUNT;
        std::array<VARIANT, kMaxDispParams> args;
        UINT prepared = 0;
        HRESULT hr = S_OK;
        for (; prepared < member->paramCount; ++prepared) {
            VariantInit(&args[prepared]);
            hr = PrepareDispArg(params, prepared, member->paramTypes[prepared], &args[prepared],
                                argErr);
            if (FAILED(hr))
                break;
        }
        if (SUCCEEDED(hr)) {
            if (result)
                VariantInit(result);
            hr = member->call(self, args.data(), result);
        }
        for (UINT i = 0; i <= prepared && i < member->paramCount; ++i) {
            // By-reference arguments borrow the caller's storage: never clear through them.
            if (!(args[i].vt & VT_BYREF))
                VariantClear(&args[i]);
        }
        return hr;
    }

  private:
    const DispMember<I>* Find(DISPID dispid) const {
        for (const auto& member : m_members) {
            if (member.dispid == dispid)
                return &member;
        }
        return nullptr;
    }

    void Build() const {
        m_params.resize(m_members.size());
        m_methods.resize(m_members.size());
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            const auto& member = m_members[i];
            for (UINT p = 0; p < member.paramCount; ++p) {
                m_params[i][p] = PARAMDATA{member.paramNames[p], member.paramTypes[p]};
            }
            m_methods[i] =
                METHODDATA{member.name, m_params[i].data(), member.dispid,   static_cast<UINT>(i),
                           CC_STDCALL,  member.paramCount,  DISPATCH_METHOD, member.resultType};
        }
        m_data = INTERFACEDATA{m_methods.data(), static_cast<UINT>(m_methods.size())};
        CreateDispatchTypeInfo(m_name, m_iid, &m_data, LOCALE_SYSTEM_DEFAULT,
                               m_typeInfo.ReleaseAndGetAddressOf());
    }

    const OLECHAR* m_name;
    IID m_iid;
    std::span<const DispMember<I>> m_members;
    mutable std::once_flag m_buildOnce;
    // Built once under m_buildOnce and read-only afterwards.
    mutable std::vector<std::array<PARAMDATA, kMaxDispParams>> m_params;
    mutable std::vector<METHODDATA> m_methods;
    mutable INTERFACEDATA m_data{};
    mutable ComPtr<ITypeInfo> m_typeInfo;
};
