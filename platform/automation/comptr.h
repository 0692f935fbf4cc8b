// RAII owners for automation values: ComPtr (one reference on an interface, as CComPtr),
// CBstr (one BSTR, as CComBSTR) and CVariant (one VARIANT, cleared on destruction).
#pragma once

#include <utility>

#include "platform/automation/interfaces.h"

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on p.
    explicit ComPtr(T* p) : m_p(p) {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Adopts p without adding a reference (p already carries one for us).
    static ComPtr Attach(T* p) {
        ComPtr result;
        result.m_p = p;
        return result;
    }
    // Gives up the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // For out parameters: releases what is held and returns the slot.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &m_p;
    }
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(iid, reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

  private:
    T* m_p = nullptr;
};

class CBstr {
  public:
    CBstr() = default;
    explicit CBstr(WStringView text) : m_str(SysAllocStringView(text)) {}
    CBstr(const CBstr& other)
        : m_str(other.m_str ? SysAllocStringLen(other.m_str, other.Length()) : nullptr) {}
    CBstr(CBstr&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CBstr() { SysFreeString(m_str); }
    CBstr& operator=(CBstr other) noexcept {
        std::swap(m_str, other.m_str);
        return *this;
    }
    static CBstr Attach(BSTR s) {
        CBstr result;
        result.m_str = s;
        return result;
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    BSTR* ReleaseAndGetAddressOf() {
        SysFreeString(std::exchange(m_str, nullptr));
        return &m_str;
    }
    BSTR Get() const { return m_str; }
    UINT Length() const { return SysStringLen(m_str); }
    WStringView View() const { return BstrView(m_str); }
    WString Str() const { return WString(View()); }

  private:
    BSTR m_str = nullptr;
};

class CVariant : public VARIANT {
  public:
    CVariant() { VariantInit(this); }
    CVariant(const CVariant& other) : CVariant() { VariantCopy(this, &other); }
    CVariant& operator=(const CVariant& other) {
        if (this != &other)
            VariantCopy(this, &other);
        return *this;
    }
    ~CVariant() { VariantClear(this); }

    static CVariant Long(LONG value) {
        CVariant v;
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }
    static CVariant Bool(bool value) {
        CVariant v;
        v.vt = VT_BOOL;
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static CVariant String(WStringView text) {
        CVariant v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringView(text);
        return v;
    }
    // A VT_BYREF reference to a value the caller keeps alive.
    static CVariant RefLong(LONG* target) {
        CVariant v;
        v.vt = VT_I4 | VT_BYREF;
        v.plVal = target;
        return v;
    }
    static CVariant RefString(BSTR* target) {
        CVariant v;
        v.vt = VT_BSTR | VT_BYREF;
        v.pbstrVal = target;
        return v;
    }
    // Holds its own reference on p.
    static CVariant Dispatch(IDispatch* p) {
        CVariant v;
        v.vt = VT_DISPATCH;
        v.pdispVal = p;
        if (p)
            p->AddRef();
        return v;
    }
};
