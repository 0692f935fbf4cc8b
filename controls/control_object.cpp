#include "controls/control_object.h"

#include <algorithm>
#include <cstring>

#include "platform/automation/com.h"
#include "platform/registry/registry.h"

namespace opos {
namespace {

static_assert(sizeof(CVariant) == sizeof(VARIANT), "argument arrays are passed as VARIANT[]");

constexpr std::u16string_view kServiceOposKey = u"Software\\OLEforRetail\\ServiceOPOS\\";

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
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::vector<BYTE> bytes(size);
    if (size != 0 &&
        RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    WString text(size / sizeof(WCHAR), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(WCHAR));
    text.resize(std::min(text.find(u'\0'), text.size()));
    return text;
}

// A key name that opens exactly one direct subkey: "" would open the class key itself and a
// backslash would reach below it.
bool IsSingleKeyName(WStringView name) {
    return !name.empty() && name.find(u'\\') == WStringView::npos;
}

struct DeviceEntry {
    WString keyName;  // the device key's name under the class key
    WString progId;   // its default value
};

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
        if (!target || !IsSingleKeyName(*target))
            return OPOS_E_NOEXIST;
        keyName = std::move(*target);
        if (device.Open(classKey.Get(), keyName.c_str(), KEY_READ) != ERROR_SUCCESS)
            return OPOS_E_NOEXIST;
    }
    std::optional<WString> progId = ReadString(device.Get(), WString());
    if (!progId || progId->empty())
        return OPOS_E_NOSERVICE;
    entry->keyName = std::move(keyName);
    entry->progId = std::move(*progId);
    return OPOS_SUCCESS;
}

// A by-reference string argument: owns the BSTR the service object may replace.
class OutString {
  public:
    explicit OutString(std::u16string_view text) : m_text(SysAllocStringView(text)) {}
    ~OutString() { SysFreeString(m_text); }
    OutString(const OutString&) = delete;
    OutString& operator=(const OutString&) = delete;
    BSTR* Slot() { return &m_text; }
    std::u16string Text() const { return std::u16string(BstrView(m_text)); }

  private:
    BSTR m_text;
};

}  // namespace

CControlObject::CControlObject(DeviceClass cls)
    : m_class(cls), m_events(std::make_shared<const Events>()) {}

CControlObject::~CControlObject() {
    if (IsOpen())
        Close();
}

Long CControlObject::Open(const Text& deviceName) {
    if (IsOpen()) {
        m_openResult = OPOS_OR_ALREADYOPEN;
        return OPOS_E_ILLEGAL;
    }
    DeviceEntry entry;
    const Long found =
        deviceName.Valid() ? FindDevice(m_class, deviceName.View(), &entry) : OPOS_E_NOEXIST;
    if (found != OPOS_SUCCESS) {
        m_openResult = found == OPOS_E_NOEXIST ? OPOS_OR_REGBADNAME : OPOS_OR_REGPROGID;
        return found;
    }
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(entry.progId.c_str(), &clsid))) {
        m_openResult = OPOS_OR_REGPROGID;
        return OPOS_E_NOSERVICE;
    }
    ComPtr<IDispatch> service;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(service.ReleaseAndGetAddressOf()))) ||
        !service) {
        m_openResult = OPOS_OR_CREATE;
        return OPOS_E_NOSERVICE;
    }
    return OpenServiceObject(service.Get(), entry.keyName);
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

Long CControlObject::OpenServiceObject(IDispatch* service, std::u16string_view deviceKey) {
    if (IsOpen()) {
        m_openResult = OPOS_OR_ALREADYOPEN;
        return OPOS_E_ILLEGAL;
    }
    if (!service) {
        m_openResult = OPOS_OR_CREATE;
        return OPOS_E_NOSERVICE;
    }
    m_service = ComPtr<IDispatch>(service);
    for (std::u16string_view method : kRequiredMethods) {
        if (Dispid(method) == DISPID_UNKNOWN) {
            ReleaseService();
            m_openResult = OPOS_OR_BADIF;
            return OPOS_E_NOSERVICE;
        }
    }
    m_sink = CEventDispatch::Create(m_events);

    CVariant result;
    const HRESULT hr = CallRaw(u"OpenService", &result, DeviceClassName(m_class), deviceKey,
                               CVariant::Dispatch(m_sink.Get()));
    const Long rc = LongResult(hr, &result);
    if (rc != OPOS_SUCCESS) {
        ReleaseService();
        m_openResult = IsServiceOpenResult(rc) ? rc : OPOS_OR_FAILEDOPEN;
        return rc;
    }
    m_getNumber = Dispid(u"GetPropertyNumber");
    m_getString = Dispid(u"GetPropertyString");
    // Properties and methods are what this control object's major version defines; a
    // service object of another one is let go again.
    if (GetPropertyNumber(PIDX_ServiceObjectVersion) / 1000000 != kControlObjectVersion / 1000000) {
        CallLong(u"CloseService");
        ReleaseService();
        m_openResult = OPOS_OR_BADVERSION;
        return OPOS_E_NOSERVICE;
    }
    m_openResult = OPOS_SUCCESS;
    return OPOS_SUCCESS;
}

Long CControlObject::Close() {
    if (!IsOpen())
        return OPOS_E_CLOSED;
    const Long rc = CallLong(u"CloseService");
    ReleaseService();
    return rc;
}

void CControlObject::ReleaseService() {
    // The service object has stopped calling the sink (CloseService has returned, or
    // OpenService failed); a callback of its may still be running and is waited for.
    if (m_sink)
        m_sink->Disconnect();
    m_sink.Reset();
    m_service.Reset();
    m_getNumber = DISPID_UNKNOWN;
    m_getString = DISPID_UNKNOWN;
    m_dispids.clear();
    m_methods.clear();
}

void CControlObject::SetEvents(Events events) {
    m_events = std::make_shared<const Events>(std::move(events));
    if (m_sink)
        m_sink->SetHandlers(m_events);
}

void CControlObject::PutArg(VARIANT& slot, Long value) {
    slot.vt = VT_I4;
    slot.lVal = value;
}

void CControlObject::PutArg(VARIANT& slot, std::u16string_view text) {
    slot.vt = VT_BSTR;
    slot.bstrVal = SysAllocStringView(text);
}

void CControlObject::PutArg(VARIANT& slot, LONG* target) {
    slot.vt = VT_BYREF | VT_I4;
    slot.plVal = target;
}

void CControlObject::PutArg(VARIANT& slot, BSTR* target) {
    slot.vt = VT_BYREF | VT_BSTR;
    slot.pbstrVal = target;
}

void CControlObject::PutArg(VARIANT& slot, const VARIANT& value) {
    VariantCopy(&slot, &value);
}

Long CControlObject::LongResult(HRESULT hr, VARIANT* result) {
    if (FAILED(hr) || FAILED(VariantChangeType(result, result, 0, VT_I4)))
        return OPOS_E_NOSERVICE;
    return result->lVal;
}

DISPID CControlObject::Dispid(std::u16string_view method) {
    if (auto found = m_dispids.find(method); found != m_dispids.end())
        return found->second;
    std::u16string name(method);
    LPOLESTR names[] = {name.data()};
    DISPID dispid = DISPID_UNKNOWN;
    if (FAILED(m_service->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid)))
        dispid = DISPID_UNKNOWN;
    m_dispids.emplace(std::move(name), dispid);
    return dispid;
}

HRESULT CControlObject::InvokeMethod(std::u16string_view method, VARIANT* reversedArgs, UINT count,
                                     VARIANT* result) {
    if (!IsOpen())
        return E_UNEXPECTED;
    const DISPID dispid = Dispid(method);
    if (dispid == DISPID_UNKNOWN)
        return DISP_E_MEMBERNOTFOUND;
    return InvokeDispid(dispid, reversedArgs, count, result);
}

HRESULT CControlObject::InvokeDispid(DISPID dispid, VARIANT* reversedArgs, UINT count,
                                     VARIANT* result) {
    DISPPARAMS params{count ? reversedArgs : nullptr, nullptr, count, 0};
    return m_service->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                             result, nullptr, nullptr);
}

// ---- Methods every class has ----

Long CControlObject::COFreezeEvents(bool freeze) {
    return CallLong(u"COFreezeEvents", CVariant::Bool(freeze));
}

Long CControlObject::GetPropertyNumber(Long index) {
    if (!IsOpen()) {
        if (index == PIDX_State)
            return OPOS_S_CLOSED;
        return index == PIDX_ResultCode ? OPOS_E_CLOSED : 0;
    }
    if (m_getNumber == DISPID_UNKNOWN)
        return 0;
    CVariant arg = CVariant::Long(index);
    CVariant result;
    if (FAILED(InvokeDispid(m_getNumber, &arg, 1, &result)) ||
        FAILED(VariantChangeType(&result, &result, 0, VT_I4)))
        return 0;
    return result.lVal;
}

void CControlObject::SetPropertyNumber(Long index, Long number) {
    if (IsOpen())
        CallRaw(u"SetPropertyNumber", nullptr, index, number);
}

std::u16string CControlObject::GetPropertyString(Long index) {
    if (!IsOpen() || m_getString == DISPID_UNKNOWN)
        return {};
    CVariant arg = CVariant::Long(index);
    CVariant result;
    if (FAILED(InvokeDispid(m_getString, &arg, 1, &result)) ||
        FAILED(VariantChangeType(&result, &result, 0, VT_BSTR)))
        return {};
    return std::u16string(BstrView(result.bstrVal));
}

void CControlObject::SetPropertyString(Long index, std::u16string_view text) {
    if (IsOpen())
        CallRaw(u"SetPropertyString", nullptr, index, text);
}

Long CControlObject::CheckHealth(Long level) {
    return CallLong(u"CheckHealth", level);
}

Long CControlObject::ClaimDevice(Long timeout) {
    return CallLong(u"ClaimDevice", timeout);
}

Long CControlObject::ReleaseDevice() {
    return CallLong(u"ReleaseDevice");
}

Long CControlObject::DirectIO(Long command, Long& data, std::u16string& text) {
    if (!IsOpen())
        return OPOS_E_CLOSED;
    LONG number = data;
    OutString string(text);
    const Long rc = CallLong(u"DirectIO", command, &number, string.Slot());
    data = number;
    text = string.Text();
    return rc;
}

Long CControlObject::DirectIO(Long command, Long& data, std::string& text) {
    return WithUtf8(text, [&](std::u16string& wide) { return DirectIO(command, data, wide); });
}

Long CControlObject::ResetStatistics(const Text& statisticsBuffer) {
    return CallLong(u"ResetStatistics", statisticsBuffer);
}

Long CControlObject::RetrieveStatistics(std::u16string& statisticsBuffer) {
    if (!IsOpen())
        return OPOS_E_CLOSED;
    OutString buffer(statisticsBuffer);
    const Long rc = CallLong(u"RetrieveStatistics", buffer.Slot());
    statisticsBuffer = buffer.Text();
    return rc;
}

Long CControlObject::RetrieveStatistics(std::string& statisticsBuffer) {
    return WithUtf8(statisticsBuffer,
                    [&](std::u16string& wide) { return RetrieveStatistics(wide); });
}

Long CControlObject::UpdateStatistics(const Text& statisticsBuffer) {
    return CallLong(u"UpdateStatistics", statisticsBuffer);
}

Long CControlObject::CompareFirmwareVersion(const Text& firmwareFileName, Long& result) {
    if (!IsOpen())
        return OPOS_E_CLOSED;
    LONG value = result;
    const Long rc = CallLong(u"CompareFirmwareVersion", firmwareFileName, &value);
    result = value;
    return rc;
}

Long CControlObject::UpdateFirmware(const Text& firmwareFileName) {
    return CallLong(u"UpdateFirmware", firmwareFileName);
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

const MethodInfo* CControlObject::Describe(std::u16string_view method, HRESULT* hr) {
    std::u16string key = Lowered(method);
    if (auto found = m_methods.find(key); found != m_methods.end())
        return &found->second;
    MethodInfo info;
    *hr = DescribeMethod(m_service.Get(), method, &info);
    if (FAILED(*hr))
        return nullptr;
    return &m_methods.emplace(std::move(key), std::move(info)).first->second;
}

namespace {

// Fills a by-value argument slot for a parameter of type `type` from what the caller gave.
bool ConvertArgument(VARTYPE type, const VARIANT& given, VARIANT* slot) {
    const VARTYPE givenType = given.vt & ~VT_BYREF;
    switch (type) {
        case VT_I4:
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

CallResult CControlObject::Call(std::u16string_view method, std::span<const CVariant> args) {
    CallResult call;
    call.method = method;
    if (!IsOpen()) {
        call.status = CallStatus::Closed;
        call.result = CVariant::Long(OPOS_E_CLOSED);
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
    struct FreeStrings {
        std::vector<BSTR>& list;
        ~FreeStrings() {
            for (BSTR s : list)
                SysFreeString(s);
        }
    } freeStrings{strings};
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
            PutArg(slot, &longs[i]);
        } else if (param.type == VT_BSTR) {
            fits = !given || (given->vt & ~VT_BYREF) == VT_BSTR;
            CVariant initial;
            if (fits && given)
                fits = SUCCEEDED(VariantCopyInd(&initial, given));
            strings[i] =
                SysAllocStringView(fits && given ? BstrView(initial.bstrVal) : WStringView());
            PutArg(slot, &strings[i]);
        } else {
            fits = false;
        }
        if (!fits) {
            call.status = CallStatus::ArgumentType;
            call.argument = static_cast<UINT>(i);
            return call;
        }
    }

    hr = InvokeDispid(info->dispid, argv.data(), static_cast<UINT>(n), &call.result);
    if (FAILED(hr)) {
        call.status = CallStatus::Failed;
        call.hr = hr;
        VariantClear(&call.result);
        return call;
    }
    if (info->result == VT_VOID || info->result == VT_EMPTY)
        VariantClear(&call.result);
    for (std::size_t i = 0; i < n; ++i) {
        if (!params[i].byRef)
            continue;
        call.outputs.push_back(CallOutput{
            params[i].name, params[i].type == VT_I4 ? CVariant::Long(longs[i])
                                                    : CVariant::String(BstrView(strings[i]))});
    }
    return call;
}

}  // namespace opos
