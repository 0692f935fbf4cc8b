// The control objects: what a point-of-sale application links against to use a POSPrinter,
// CashDrawer or MSR. CControlObject does the work common to the three classes (POSPrinter,
// CashDrawer and MSR in their own headers add their class's methods):
//
// Opening. Open(name) looks the name up under HKEY_LOCAL_MACHINE
// "Software\OLEforRetail\ServiceOPOS\<class>": a subkey of that name is the device; failing
// that, a string value of the class key with that name is a logical device name whose data
// names the device key. The device key's default value is the ProgID of the service object,
// which is created in process (CLSIDFromProgID, CoCreateInstance) and opened with
// OpenService(class, device key name, this control object's event sink).
//
// Results. Every method returns what the service object returns, unchanged. Besides:
// OPOS_E_CLOSED for any call on a closed control object (GetPropertyNumber then reads State
// as OPOS_S_CLOSED, ResultCode as OPOS_E_CLOSED and everything else as 0, GetPropertyString
// reads ""); OPOS_E_ILLEGAL for Open on an open one, and for text given as ill-formed UTF-8;
// OPOS_E_NOEXIST when the name resolves to no device; OPOS_E_NOSERVICE when the service
// object cannot be created, lacks a method the control object needs, has another major
// version, or does not answer a method (unknown name, or a failing Invoke). Nothing throws.
// OpenResult tells how the last Open went (OPOS_OR_* for the control object's own reasons,
// or the OPOS_ORS_* code the service object's OpenService gave).
//
// Properties. Every standard property of the class has typed accessors (see
// controls/typed_properties.h): printer.AsyncMode(true), printer.RecLineChars(),
// msr.AccountNumberUtf8(); and every one can be read and set by name (GetProperty).
//
// Threads and messages. A control object is used from one thread, the one that opened it:
// the service objects are apartment-threaded and create hidden windows on that thread, and
// status handling, error answers and MSR data arrive there as window messages. So while a
// device is open that thread must keep dispatching its messages: call PumpMessages() from
// its loop, wait with PumpMessagesFor(ms) instead of sleeping, or fold GetMessageQueueFd()
// into the application's own poll / Qt loop and call PumpMessages() whenever it turns
// readable (see controls/message_pump.h). Events are raised on the service object's
// delivery thread (see controls/events.h), which keeps running while the application
// thread is blocked; Close does not return while a callback is running on another thread.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controls/events.h"
#include "controls/method_info.h"
#include "controls/text.h"
#include "controls/typed_properties.h"
#include "platform/automation/comptr.h"
#include "platform/opos/opos.h"
#include "platform/opos/properties.h"

namespace opos {

// A property's value: a number for the PropertyKind::Number properties, text for the others.
using PropertyValue = std::variant<Long, std::u16string>;

// How a call by name went. Only Ok and Closed reached the service object.
enum class CallStatus {
    Ok,             // the service object answered; result and outputs hold its answer
    Closed,         // the control object is closed; result is OPOS_E_CLOSED
    UnknownMethod,  // the service object has no such method (or it is OpenService /
                    // CloseService, which belong to Open and Close)
    ArgumentCount,  // too many or too few arguments
    ArgumentType,   // argument number `argument` does not fit its parameter
    Failed,         // Invoke or the type information failed with `hr`
};

struct CallOutput {
    std::u16string name;  // the parameter's name, e.g. "pData"
    CVariant value;       // VT_I4 or VT_BSTR
};

struct CallResult {
    CallStatus status = CallStatus::Ok;
    std::u16string method;            // as the service object spells it, e.g. "ClaimDevice"
    CVariant result;                  // VT_I4 / VT_BSTR; VT_EMPTY for a method without result
    std::vector<CallOutput> outputs;  // the by-reference parameters after the call, in order
    UINT argument = 0;                // ArgumentType: the argument's position (0 = first)
    HRESULT hr = S_OK;                // Failed: the failure
};

class CControlObject {
  public:
    CControlObject(const CControlObject&) = delete;
    CControlObject& operator=(const CControlObject&) = delete;
    // Closes the device when it is still open.
    virtual ~CControlObject();

    DeviceClass Class() const { return m_class; }
    bool IsOpen() const { return static_cast<bool>(m_service); }

    // Opens the device by device name or logical device name (results: see above).
    Long Open(const Text& deviceName);
    // Like Open, with a service object the caller has created itself (a host that loads
    // service objects its own way; tests). deviceKey is passed to OpenService unchanged.
    Long OpenServiceObject(IDispatch* service, std::u16string_view deviceKey);
    // CloseService, then the service object is let go; returns CloseService's result.
    Long Close();

    // The handlers raised from now on (also across later opens).
    void SetEvents(Events events);

    // The methods every class has, as the service objects define them.
    Long COFreezeEvents(bool freeze);
    Long GetPropertyNumber(Long index);
    void SetPropertyNumber(Long index, Long number);
    std::u16string GetPropertyString(Long index);
    void SetPropertyString(Long index, std::u16string_view text);
    Long CheckHealth(Long level);
    Long ClaimDevice(Long timeout);
    Long ReleaseDevice();
    Long DirectIO(Long command, Long& data, std::u16string& text);
    Long DirectIO(Long command, Long& data, std::string& text);
    Long ResetStatistics(const Text& statisticsBuffer);
    Long RetrieveStatistics(std::u16string& statisticsBuffer);
    Long RetrieveStatistics(std::string& statisticsBuffer);
    Long UpdateStatistics(const Text& statisticsBuffer);
    Long CompareFirmwareVersion(const Text& firmwareFileName, Long& result);
    Long UpdateFirmware(const Text& firmwareFileName);

    // Properties by OPOS name (case-insensitive, see platform/opos/properties.h), the
    // control object's own ones included. nullopt / false when this class has no such
    // property, the value's kind does not fit it, or it is one of the control object's own
    // (which cannot be set); a set reports the service object's answer through ResultCode.
    std::optional<PropertyValue> GetProperty(std::string_view name);
    bool SetProperty(std::string_view name, const PropertyValue& value);

    // Any method of the service object by name (case-insensitive), with arguments first to
    // last; parameter types and names come from the service object's type information.
    // Integers fit long and VARIANT_BOOL parameters (the number passed unchanged), strings
    // BSTR parameters, anything VARIANT ones. A by-reference parameter takes its argument as
    // initial value; trailing ones may be left out (0 or ""). On a closed control object the
    // method is not looked up: the result is OPOS_E_CLOSED.
    CallResult Call(std::u16string_view method, std::span<const CVariant> args);

    // The control object's own properties, answered open or closed.
    std::u16string ControlObjectDescription() const;
    std::string ControlObjectDescriptionUtf8() const;
    Long ControlObjectVersion() const { return kControlObjectVersion; }
    // The outcome of the last Open (OPOS_SUCCESS before the first).
    Long OpenResult() const { return m_openResult.load(); }

    // 1.14.0, as major * 1000000 + minor * 1000 + build; a service object of another major
    // version is not opened.
    static constexpr Long kControlObjectVersion = 1014000;

    // The typed accessors of the properties every class has.
#define QLPOS_TYPED_TARGET Common
#include "controls/typed_properties.inc"

  protected:
    explicit CControlObject(DeviceClass cls);

    // Invokes method with the given arguments (Long, std::u16string_view, const VARIANT&, and
    // LONG* / BSTR* for by-reference parameters) and returns its long result: OPOS_E_CLOSED
    // when closed, OPOS_E_NOSERVICE when the service object does not answer the call.
    template <class... Args>
    Long CallLong(std::u16string_view method, const Args&... args) {
        if (!IsOpen())
            return OPOS_E_CLOSED;
        if (!(Usable(args) && ...))
            return OPOS_E_ILLEGAL;
        CVariant result;
        return LongResult(CallRaw(method, &result, args...), &result);
    }
    // The same, with the service object's result and HRESULT as they are.
    template <class... Args>
    HRESULT CallRaw(std::u16string_view method, VARIANT* result, const Args&... args) {
        std::array<CVariant, sizeof...(Args)> argv;
        // COM passes arguments last first.
        [[maybe_unused]] std::size_t slot = sizeof...(Args);
        (PutArg(argv[--slot], args), ...);
        return InvokeMethod(method, argv.data(), static_cast<UINT>(argv.size()), result);
    }

  private:
    template <class T>
    static bool Usable(const T&) {
        return true;
    }
    static bool Usable(const Text& text) {
        return text.Valid();
    }
    static void PutArg(VARIANT& slot, const Text& text) {
        PutArg(slot, text.View());
    }
    static void PutArg(VARIANT& slot, Long value);
    static void PutArg(VARIANT& slot, std::u16string_view text);
    static void PutArg(VARIANT& slot, LONG* target);
    static void PutArg(VARIANT& slot, BSTR* target);
    static void PutArg(VARIANT& slot, const VARIANT& value);

    static Long LongResult(HRESULT hr, VARIANT* result);
    HRESULT InvokeMethod(std::u16string_view method, VARIANT* reversedArgs, UINT count,
                         VARIANT* result);
    HRESULT InvokeDispid(DISPID dispid, VARIANT* reversedArgs, UINT count, VARIANT* result);
    DISPID Dispid(std::u16string_view method);
    const MethodInfo* Describe(std::u16string_view method, HRESULT* hr);
    void ReleaseService();

    const DeviceClass m_class;               // fixed at construction
    std::shared_ptr<const Events> m_events;  // the application's handlers
    ComPtr<IDispatch> m_service;             // the open service object; null when closed
    ComPtr<CEventDispatch> m_sink;           // this open's event sink; null when closed
    DISPID m_getNumber = DISPID_UNKNOWN;     // GetPropertyNumber, looked up at open
    DISPID m_getString = DISPID_UNKNOWN;     // GetPropertyString, looked up at open
    std::map<std::u16string, DISPID, std::less<>> m_dispids;      // methods called so far
    std::map<std::u16string, MethodInfo, std::less<>> m_methods;  // by lower-case name
    std::atomic<Long> m_openResult{OPOS_SUCCESS};                 // how the last Open went
};

}  // namespace opos
