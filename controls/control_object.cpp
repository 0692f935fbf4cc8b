#include "controls/control_object.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <type_traits>

#include "controls/event_sink.h"
#include "controls/host_thread.h"
#include "controls/method_info.h"
#include "controls/service_object.h"
#include "platform/automation/com.h"
#include "platform/registry/registry.h"

namespace opos {
namespace {

// InvokeDispid steps through a CVariant array as VARIANTs, so an extra member in CVariant would
// misplace the elements after the first.
static_assert(sizeof(CVariant) == sizeof(VARIANT), "argument arrays are passed as VARIANT[]");

constexpr std::u16string_view kServiceOposKey = u"Software\\OLEforRetail\\ServiceOPOS\\";

// Changes only ASCII A to Z; the result is the key of m_methods, so spellings that differ in case
// share one entry.
std::u16string Lowered(std::u16string_view text) {
    std::u16string result(text);
    for (char16_t& c : result) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return result;
}

// A REG_SZ value read by its byte count and ended at its terminator (if it has one), so
// that data stored without a complete terminator still reads whole.
std::optional<WString> ReadString(HKEY key, const WString& name) {
    DWORD type = 0;
    // The first query asks for the type and byte count only, the second fetches the data. A value
    // of zero bytes skips the second and reads as "", not as nullopt.
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::vector<BYTE> bytes(size);
    if (size != 0 &&
        RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Whole characters only: 7 bytes give 3 characters and the odd byte is dropped.
    WString text(size / sizeof(WCHAR), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(WCHAR));
    // Without a terminator find returns npos, and min then keeps the full length.
    text.resize(std::min(text.find(u'\0'), text.size()));
    return text;
}

// A key name that opens exactly one direct subkey: "" would open the class key itself and a
// backslash would reach below it.
bool IsSingleKeyName(WStringView name) {
    return !name.empty() && name.find(u'\\') == WStringView::npos;
}

// Filled by FindDevice only when it returns OPOS_SUCCESS; both strings are then non-empty.
struct DeviceEntry {
    WString keyName;  // the device key's name under the class key
    WString progId;   // its default value
};

// A subkey wins over a value of the same name. The indirection is one step: a logical name must
// lead to a device key, not to another logical name.
Long FindDevice(DeviceClass cls, WStringView name, DeviceEntry* entry) {
    if (!IsSingleKeyName(name))
        return OPOS_E_NOEXIST;
    const WString classPath = WString(kServiceOposKey) + WString(DeviceClassName(cls));
    CRegKey classKey;
    if (classKey.Open(HKEY_LOCAL_MACHINE, classPath.c_str(), KEY_READ) != ERROR_SUCCESS)
        return OPOS_E_NOEXIST;

    WString keyName(name);
    CRegKey device;
    if (device.Open(classKey.Get(), keyName.c_str(), KEY_READ) != ERROR_SUCCESS) {
        // A logical device name: a value of the class key naming the device key.
        std::optional<WString> target = ReadString(classKey.Get(), keyName);
        // The value's data is held to the same rule as the caller's name, since it is opened below
        // the class key in the same way.
        if (!target || !IsSingleKeyName(*target))
            return OPOS_E_NOEXIST;
        keyName = std::move(*target);
        if (device.Open(classKey.Get(), keyName.c_str(), KEY_READ) != ERROR_SUCCESS)
            return OPOS_E_NOEXIST;
    }
    // The empty name reads the key's default value. From here the device is known to exist, so a
    // missing ProgID is OPOS_E_NOSERVICE, not OPOS_E_NOEXIST.
    std::optional<WString> progId = ReadString(device.Get(), WString());
    if (!progId || progId->empty())
        return OPOS_E_NOSERVICE;
    entry->keyName = std::move(keyName);
    entry->progId = std::move(*progId);
    return OPOS_SUCCESS;
}

// Frees the BSTRs by-reference parameters were given (and may have replaced).
struct FreeStrings {
    std::vector<BSTR>& list;
    ~FreeStrings() {
        for (BSTR s : list)
            SysFreeString(s);
    }
};

Long LongResult(HRESULT hr, VARIANT* result) {
    if (FAILED(hr) || FAILED(VariantChangeType(result, result, 0, VT_I4)))
        return OPOS_E_NOSERVICE;
    return result->lVal;
}

CVariant ToVariant(const Value& value) {
    if (const Long* number = std::get_if<Long>(&value))
        return CVariant::Long(*number);
    return CVariant::String(std::get<std::u16string>(value));
}

// What a call by name hands back: numbers as numbers, the rest as its text.
CallValue FromVariant(const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
            return std::monostate{};
        case VT_I4:
            return value.lVal;
        case VT_BOOL:
            return Long{value.boolVal};
        case VT_BSTR:
            return std::u16string(BstrView(value.bstrVal));
        default: {
            CVariant text;
            if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)))
                return std::u16string(BstrView(text.bstrVal));
            return std::monostate{};
        }
    }
}

}  // namespace

// Everything about the open service object. In the hosted mode it is touched on the host
// thread only (every public call is carried there), so the application's threads never share
// it; in the caller-thread mode, on the one thread that uses the control object.
struct CControlObject::Impl {
    Impl(DeviceClass cls, Threading threading, std::atomic<Long>& openResult)
        : cls(cls),
          host(threading == Threading::Hosted ? &CHostThread::Instance() : nullptr),
          openResult(openResult),
          events(std::make_shared<const Events>()) {}

    // Runs work where the service object lives and returns what it returns. Should the host
    // thread be gone (the process is ending), the work runs on the calling thread.
    template <class Work>
    auto Run(Work&& work) -> decltype(work()) {
        using Result = decltype(work());
        if constexpr (std::is_void_v<Result>) {
            if (!host || !host->Run(work))
                work();
        } else {
            std::optional<Result> result;
            auto keep = [&] { result.emplace(work()); };
            if (!host || !host->Run(keep))
                keep();
            return std::move(*result);
        }
    }

    bool IsOpen() const { return static_cast<bool>(service); }
    Long Open(const Text& deviceName);
    Long OpenServiceObject(IDispatch* object, std::u16string_view deviceKey);
    Long Close();
    void ReleaseService();
    HRESULT Invoke(std::u16string_view method, std::span<const Argument> args, VARIANT* result);
    HRESULT InvokeMethod(std::u16string_view method, VARIANT* reversedArgs, UINT count,
                         VARIANT* result);
    HRESULT InvokeDispid(DISPID dispid, VARIANT* reversedArgs, UINT count, VARIANT* result);
    DISPID Dispid(std::u16string_view method);
    const MethodInfo* Describe(std::u16string_view method, HRESULT* hr);
    Long GetPropertyNumber(Long index);
    std::u16string GetPropertyString(Long index);
    CallResult Call(std::u16string_view method, const std::vector<Value>& args);

    const DeviceClass cls;                 // fixed at construction
    CHostThread* const host;               // null in the caller-thread mode
    std::atomic<Long>& openResult;         // the control object's OpenResult
    std::shared_ptr<const Events> events;  // the application's handlers
    ComPtr<IDispatch> service;             // the open service object; null when closed
    ComPtr<CEventDispatch> sink;           // this open's event sink; null when closed
    DISPID getNumber = DISPID_UNKNOWN;     // GetPropertyNumber, looked up at open
    DISPID getString = DISPID_UNKNOWN;     // GetPropertyString, looked up at open
    std::map<std::u16string, DISPID, std::less<>> dispids;      // methods called so far
    std::map<std::u16string, MethodInfo, std::less<>> methods;  // by lower-case name
};

// The package's own way in (OpenServiceObject), past the public surface.
struct CControlObjectAccess {
    using Impl = CControlObject::Impl;
    static Impl& Of(CControlObject& control) { return *control.m_impl; }
};

CControlObject::CControlObject(DeviceClass cls, Threading threading)
    : m_class(cls),
      m_threading(threading),
      m_impl(std::make_unique<Impl>(cls, threading, m_openResult)) {}

CControlObject::~CControlObject() {
    m_impl->Run([this] {
        if (m_impl->IsOpen())
            m_impl->Close();
    });
}

bool CControlObject::IsOpen() const {
    return m_impl->Run([this] { return m_impl->IsOpen(); });
}

Long CControlObject::Open(const Text& deviceName) {
    return m_impl->Run([&] { return m_impl->Open(deviceName); });
}

Long OpenServiceObject(CControlObject& control, IDispatch* service, std::u16string_view deviceKey) {
    CControlObjectAccess::Impl& impl = CControlObjectAccess::Of(control);
    return impl.Run([&] { return impl.OpenServiceObject(service, deviceKey); });
}

Long CControlObject::Close() {
    return m_impl->Run([this] { return m_impl->Close(); });
}

void CControlObject::SetEvents(Events events) {
    m_impl->Run([&] {
        m_impl->events = std::make_shared<const Events>(std::move(events));
        if (m_impl->sink)
            m_impl->sink->SetHandlers(m_impl->events);
    });
}

Long CControlObject::CallArguments(std::u16string_view method, const Argument* args,
                                   std::size_t count) {
    return m_impl->Run([&] {
        if (!m_impl->IsOpen())
            return OPOS_E_CLOSED;
        CVariant result;
        const HRESULT hr = m_impl->Invoke(method, std::span(args, count), &result);
        return LongResult(hr, &result);
    });
}

Long CControlObject::Impl::Open(const Text& deviceName) {
    if (IsOpen()) {
        openResult = OPOS_OR_ALREADYOPEN;
        return OPOS_E_ILLEGAL;
    }
    DeviceEntry entry;
    const Long found =
        deviceName.Valid() ? FindDevice(cls, deviceName.View(), &entry) : OPOS_E_NOEXIST;
    if (found != OPOS_SUCCESS) {
        openResult = found == OPOS_E_NOEXIST ? OPOS_OR_REGBADNAME : OPOS_OR_REGPROGID;
        return found;
    }
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(entry.progId.c_str(), &clsid))) {
        openResult = OPOS_OR_REGPROGID;
        return OPOS_E_NOSERVICE;
    }
    ComPtr<IDispatch> created;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(created.ReleaseAndGetAddressOf()))) ||
        !created) {
        openResult = OPOS_OR_CREATE;
        return OPOS_E_NOSERVICE;
    }
    return OpenServiceObject(created.Get(), entry.keyName);
}

namespace {

// What the control object itself calls besides the class's own methods; a service object
// without one of them is not opened.
constexpr std::u16string_view kRequiredMethods[] = {
    u"OpenService",       u"CloseService",      u"GetPropertyNumber",
    u"SetPropertyNumber", u"GetPropertyString", u"SetPropertyString",
};

// An OpenService failure a control object passes on as its OpenResult; any other gives
// OPOS_OR_FAILEDOPEN.
bool IsServiceOpenResult(Long rc) {
    return (rc >= OPOS_ORS_NOPORT && rc <= OPOS_ORS_CONFIG) || rc >= OPOS_ORS_SPECIFIC;
}

}  // namespace

Long CControlObject::Impl::OpenServiceObject(IDispatch* object, std::u16string_view deviceKey) {
    if (IsOpen()) {
        openResult = OPOS_OR_ALREADYOPEN;
        return OPOS_E_ILLEGAL;
    }
    if (!object) {
        openResult = OPOS_OR_CREATE;
        return OPOS_E_NOSERVICE;
    }
    service = ComPtr<IDispatch>(object);
    for (std::u16string_view method : kRequiredMethods) {
        if (Dispid(method) == DISPID_UNKNOWN) {
            ReleaseService();
            openResult = OPOS_OR_BADIF;
            return OPOS_E_NOSERVICE;
        }
    }
    sink = CEventDispatch::Create(events);

    // COM passes arguments last first.
    CVariant argv[] = {CVariant::Dispatch(sink.Get()), CVariant::String(deviceKey),
                       CVariant::String(DeviceClassName(cls))};
    CVariant result;
    const HRESULT hr = InvokeMethod(u"OpenService", argv, 3, &result);
    const Long rc = LongResult(hr, &result);
    if (rc != OPOS_SUCCESS) {
        ReleaseService();
        openResult = IsServiceOpenResult(rc) ? rc : OPOS_OR_FAILEDOPEN;
        return rc;
    }
    getNumber = Dispid(u"GetPropertyNumber");
    getString = Dispid(u"GetPropertyString");
    // Properties and methods are what this control object's major version defines; a
    // service object of another one is let go again.
    if (GetPropertyNumber(PIDX_ServiceObjectVersion) / 1000000 != kControlObjectVersion / 1000000) {
        Close();
        openResult = OPOS_OR_BADVERSION;
        return OPOS_E_NOSERVICE;
    }
    openResult = OPOS_SUCCESS;
    return OPOS_SUCCESS;
}

Long CControlObject::Impl::Close() {
    if (!IsOpen())
        return OPOS_E_CLOSED;
    CVariant result;
    const Long rc = LongResult(InvokeMethod(u"CloseService", nullptr, 0, &result), &result);
    ReleaseService();
    return rc;
}

void CControlObject::Impl::ReleaseService() {
    // Closed from here on: a handler's call taken while the wait below runs is answered as on
    // a closed control object.
    const ComPtr<IDispatch> released = std::move(service);
    const ComPtr<CEventDispatch> releasedSink = std::move(sink);
    getNumber = DISPID_UNKNOWN;
    getString = DISPID_UNKNOWN;
    dispids.clear();
    methods.clear();
    // The service object has stopped calling the sink (CloseService has returned, or
    // OpenService failed); a callback of its may still be running and is waited for.
    if (releasedSink)
        releasedSink->Disconnect();
}

HRESULT CControlObject::Impl::Invoke(std::u16string_view method, std::span<const Argument> args,
                                     VARIANT* result) {
    const std::size_t n = args.size();
    std::vector<CVariant> argv(n);
    // By-reference targets live here for the duration of the call, then go back to the
    // caller's variables.
    std::vector<LONG> longs(n, 0);
    std::vector<BSTR> strings(n, nullptr);
    const FreeStrings freeStrings{strings};
    for (std::size_t i = 0; i < n; ++i) {
        VARIANT& slot = argv[n - 1 - i];  // COM passes arguments last first
        std::visit(
            [&](const auto& arg) {
                using T = std::decay_t<decltype(arg)>;
                if constexpr (std::is_same_v<T, Long>) {
                    slot.vt = VT_I4;
                    slot.lVal = arg;
                } else if constexpr (std::is_same_v<T, bool>) {
                    slot.vt = VT_BOOL;
                    slot.boolVal = arg ? VARIANT_TRUE : VARIANT_FALSE;
                } else if constexpr (std::is_same_v<T, std::u16string_view>) {
                    slot.vt = VT_BSTR;
                    slot.bstrVal = SysAllocStringView(arg);
                } else if constexpr (std::is_same_v<T, const Tracks*>) {
                    // The standard's form: the tracks' texts as an array of four BSTRs.
                    slot.parray = SafeArrayCreateVector(VT_BSTR, 0, Tracks::kCount);
                    if (!slot.parray)
                        return;
                    slot.vt = VT_ARRAY | VT_BSTR;
                    for (LONG track = 0; track < static_cast<LONG>(Tracks::kCount); ++track) {
                        const CBstr text(arg->Data()[track]);
                        SafeArrayPutElement(slot.parray, &track, text.Get());
                    }
                } else if constexpr (std::is_same_v<T, Long*>) {
                    longs[i] = *arg;
                    slot.vt = VT_BYREF | VT_I4;
                    slot.plVal = &longs[i];
                } else {
                    strings[i] = SysAllocStringView(*arg);
                    slot.vt = VT_BYREF | VT_BSTR;
                    slot.pbstrVal = &strings[i];
                }
            },
            args[i]);
    }
    const HRESULT hr = InvokeMethod(method, argv.data(), static_cast<UINT>(n), result);
    for (std::size_t i = 0; i < n; ++i) {
        if (Long* const* number = std::get_if<Long*>(&args[i]))
            **number = longs[i];
        else if (std::u16string* const* text = std::get_if<std::u16string*>(&args[i]))
            **text = std::u16string(BstrView(strings[i]));
    }
    return hr;
}

DISPID CControlObject::Impl::Dispid(std::u16string_view method) {
    if (auto found = dispids.find(method); found != dispids.end())
        return found->second;
    std::u16string name(method);
    LPOLESTR names[] = {name.data()};
    DISPID dispid = DISPID_UNKNOWN;
    if (FAILED(service->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid)))
        dispid = DISPID_UNKNOWN;
    dispids.emplace(std::move(name), dispid);
    return dispid;
}

HRESULT CControlObject::Impl::InvokeMethod(std::u16string_view method, VARIANT* reversedArgs,
                                           UINT count, VARIANT* result) {
    if (!IsOpen())
        return E_UNEXPECTED;
    const DISPID dispid = Dispid(method);
    if (dispid == DISPID_UNKNOWN)
        return DISP_E_MEMBERNOTFOUND;
    return InvokeDispid(dispid, reversedArgs, count, result);
}

HRESULT CControlObject::Impl::InvokeDispid(DISPID dispid, VARIANT* reversedArgs, UINT count,
                                           VARIANT* result) {
    DISPPARAMS params{count ? reversedArgs : nullptr, nullptr, count, 0};
    return service->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                           nullptr, nullptr);
}

// ---- Property access ----

Long CControlObject::Impl::GetPropertyNumber(Long index) {
    if (!IsOpen()) {
        if (index == PIDX_State)
            return OPOS_S_CLOSED;
        return index == PIDX_ResultCode ? OPOS_E_CLOSED : 0;
    }
    if (getNumber == DISPID_UNKNOWN)
        return 0;
    CVariant arg = CVariant::Long(index);
    CVariant result;
    if (FAILED(InvokeDispid(getNumber, &arg, 1, &result)) ||
        FAILED(VariantChangeType(&result, &result, 0, VT_I4)))
        return 0;
    return result.lVal;
}

Long CControlObject::GetPropertyNumber(Long index) {
    return m_impl->Run([&] { return m_impl->GetPropertyNumber(index); });
}

void CControlObject::SetPropertyNumber(Long index, Long number) {
    CallLong(u"SetPropertyNumber", index, number);
}

std::u16string CControlObject::Impl::GetPropertyString(Long index) {
    if (!IsOpen() || getString == DISPID_UNKNOWN)
        return {};
    CVariant arg = CVariant::Long(index);
    CVariant result;
    if (FAILED(InvokeDispid(getString, &arg, 1, &result)) ||
        FAILED(VariantChangeType(&result, &result, 0, VT_BSTR)))
        return {};
    return std::u16string(BstrView(result.bstrVal));
}

std::u16string CControlObject::GetPropertyString(Long index) {
    return m_impl->Run([&] { return m_impl->GetPropertyString(index); });
}

void CControlObject::SetPropertyString(Long index, std::u16string_view text) {
    CallLong(u"SetPropertyString", index, text);
}

// ---- Properties by name ----

std::optional<PropertyValue> CControlObject::GetProperty(std::string_view name) {
    const PropertyInfo* info = FindProperty(m_class, name);
    if (!info)
        return std::nullopt;
    if (info->controlObject) {
        if (info->name == "ControlObjectDescription")
            return PropertyValue(ControlObjectDescription());
        return PropertyValue(info->name == "OpenResult" ? OpenResult() : ControlObjectVersion());
    }
    if (info->kind == PropertyKind::Number)
        return PropertyValue(GetPropertyNumber(info->index));
    return PropertyValue(GetPropertyString(info->index));
}

bool CControlObject::SetProperty(std::string_view name, const PropertyValue& value) {
    const PropertyInfo* info = FindProperty(m_class, name);
    if (!info || info->controlObject)
        return false;
    if (info->kind == PropertyKind::Number) {
        const Long* number = std::get_if<Long>(&value);
        if (!number)
            return false;
        SetPropertyNumber(info->index, *number);
    } else {
        const std::u16string* text = std::get_if<std::u16string>(&value);
        if (!text)
            return false;
        SetPropertyString(info->index, *text);
    }
    return true;
}

// ---- The control object's own properties ----

std::u16string CControlObject::ControlObjectDescription() const {
    return u"QLPOS " + std::u16string(DeviceClassName(m_class)) + u" control object";
}

std::string CControlObject::ControlObjectDescriptionUtf8() const {
    return ToUtf8(ControlObjectDescription());
}

// ---- Calls by name ----

const MethodInfo* CControlObject::Impl::Describe(std::u16string_view method, HRESULT* hr) {
    std::u16string key = Lowered(method);
    if (auto found = methods.find(key); found != methods.end())
        return &found->second;
    MethodInfo info;
    *hr = DescribeMethod(service.Get(), method, &info);
    if (FAILED(*hr))
        return nullptr;
    return &methods.emplace(std::move(key), std::move(info)).first->second;
}

namespace {

// Fills a by-value argument slot for a parameter of type `type` from what the caller gave.
bool ConvertArgument(VARTYPE type, const VARIANT& given, VARIANT* slot) {
    // Without the flag, a reference to a long is judged like a long; the copying and converting
    // calls below follow the reference.
    const VARTYPE givenType = given.vt & ~VT_BYREF;
    switch (type) {
        case VT_I4:
            // Strings are refused first, because VariantChangeType would otherwise turn "12" into
            // 12.
            return givenType != VT_BSTR && SUCCEEDED(VariantChangeType(slot, &given, 0, VT_I4));
        case VT_BOOL: {
            if (givenType == VT_BOOL)
                return SUCCEEDED(VariantCopyInd(slot, &given));
            // The number goes through as it is: what a service object makes of a
            // VARIANT_BOOL other than 0 and -1 is part of what a script may want to see.
            CVariant number;
            if (givenType == VT_BSTR || FAILED(VariantChangeType(&number, &given, 0, VT_I4)))
                return false;
            slot->vt = VT_BOOL;
            // A 2 arrives as 2, where converting to VT_BOOL would have made it -1.
            slot->boolVal = static_cast<VARIANT_BOOL>(number.lVal);
            return true;
        }
        case VT_BSTR:
            return givenType == VT_BSTR && SUCCEEDED(VariantCopyInd(slot, &given));
        case VT_VARIANT:
            return SUCCEEDED(VariantCopyInd(slot, &given));
        default:
            return false;
    }
}

}  // namespace

CallResult CControlObject::Call(std::u16string_view method, const std::vector<Value>& args) {
    return m_impl->Run([&] { return m_impl->Call(method, args); });
}

CallResult CControlObject::Impl::Call(std::u16string_view method,
                                      const std::vector<Value>& values) {
    std::vector<CVariant> args;
    args.reserve(values.size());
    for (const Value& value : values)
        args.push_back(ToVariant(value));
    CallResult call;
    call.method = method;
    if (!IsOpen()) {
        call.status = CallStatus::Closed;
        call.result = OPOS_E_CLOSED;
        return call;
    }
    HRESULT hr = S_OK;
    const MethodInfo* info = Describe(method, &hr);
    if (!info) {
        call.status = hr == DISP_E_UNKNOWNNAME ? CallStatus::UnknownMethod : CallStatus::Failed;
        call.hr = hr;
        return call;
    }
    call.method = info->name;
    const std::u16string lowered = Lowered(info->name);
    if (lowered == u"openservice" || lowered == u"closeservice") {
        call.status = CallStatus::UnknownMethod;
        return call;
    }

    const std::vector<ParamInfo>& params = info->params;
    std::size_t required = params.size();
    while (required > 0 && params[required - 1].byRef)
        --required;
    if (args.size() < required || args.size() > params.size()) {
        call.status = CallStatus::ArgumentCount;
        return call;
    }

    // By-reference targets live here for the duration of the call.
    const std::size_t n = params.size();
    std::vector<LONG> longs(n, 0);
    std::vector<BSTR> strings(n, nullptr);
    const FreeStrings freeStrings{strings};
    std::vector<CVariant> argv(n);

    for (std::size_t i = 0; i < n; ++i) {
        const ParamInfo& param = params[i];
        VARIANT& slot = argv[n - 1 - i];
        const VARIANT* given = i < args.size() ? &args[i] : nullptr;
        bool fits = true;
        if (!param.byRef) {
            fits = ConvertArgument(param.type, *given, &slot);
        } else if (param.type == VT_I4) {
            CVariant initial;
            if (given)
                fits = ConvertArgument(VT_I4, *given, &initial);
            longs[i] = fits && given ? initial.lVal : 0;
            slot.vt = VT_BYREF | VT_I4;
            slot.plVal = &longs[i];
        } else if (param.type == VT_BSTR) {
            fits = !given || (given->vt & ~VT_BYREF) == VT_BSTR;
            CVariant initial;
            if (fits && given)
                fits = SUCCEEDED(VariantCopyInd(&initial, given));
            strings[i] =
                SysAllocStringView(fits && given ? BstrView(initial.bstrVal) : WStringView());
            slot.vt = VT_BYREF | VT_BSTR;
            slot.pbstrVal = &strings[i];
        } else {
            fits = false;
        }
        if (!fits) {
            call.status = CallStatus::ArgumentType;
            call.argument = static_cast<unsigned>(i);
            return call;
        }
    }

    CVariant result;
    hr = InvokeDispid(info->dispid, argv.data(), static_cast<UINT>(n), &result);
    if (FAILED(hr)) {
        call.status = CallStatus::Failed;
        call.hr = hr;
        return call;
    }
    if (info->result != VT_VOID && info->result != VT_EMPTY)
        call.result = FromVariant(result);
    for (std::size_t i = 0; i < n; ++i) {
        if (!params[i].byRef)
            continue;
        call.outputs.push_back(CallOutput{
            params[i].name, params[i].type == VT_I4 ? Value(longs[i])
                                                    : Value(std::u16string(BstrView(strings[i])))});
    }
    return call;
}

}  // namespace opos
