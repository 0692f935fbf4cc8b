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
// Methods and properties. Every standard method of the class is a typed member expanded from
// the method table (see controls/typed_methods.h): printer.PrintNormal(PTR_S_RECEIPT, "..."),
// control.DirectIO(command, data, text) with data and text given back. Every standard
// property has typed accessors (see controls/typed_properties.h): printer.AsyncMode(true),
// printer.RecLineChars(), msr.AccountNumberUtf8(); and every one can be read and set by name
// (GetProperty), every method called by name (Call).
//
// Threads and messages. The service objects are apartment-threaded: they create hidden
// windows on the thread that opens them, and status handling, error answers and MSR data
// arrive there as window messages, which that thread must dispatch. A control object is made
// in one of two modes (Threading, chosen at construction):
// - Threading::Hosted (the default): the service object is created, opened and called on the
//   package's host thread, which dispatches its messages by itself. The application calls
//   from any thread, and from several at once: each call is carried to the host thread and
//   waited for (a few microseconds), and calls run there one at a time in the order they
//   arrive. Nothing needs pumping; sleeping or blocking on the application's side is fine.
//   The host thread is one for the process, as COM's host apartment is: a call that blocks
//   (a synchronous print, WaitForDrawerClose) holds up other threads' calls to every hosted
//   device until it returns.
//   An application with a Qt loop of its own should not show the interactive check-health
//   dialog this way (the dialog then runs on the host thread): use CallerThread.
// - Threading::CallerThread: the service object lives on the thread that opens the device,
//   and the control object is used from that thread only, which must keep dispatching its
//   messages while the device is open: call PumpMessages() from its loop, wait with
//   PumpMessagesFor(ms) instead of sleeping, or fold MessageQueueFd() into the application's
//   own poll / Qt loop (see controls/message_pump.h). For applications that run such a loop.
// In both modes events are raised on the service object's delivery thread (see
// controls/events.h), which keeps running while the application thread is blocked; Close does
// not return while a callback is running on another thread.
#pragma once

#if __cplusplus < 202002L
#error "the QLPOS control objects need C++20 or later (-std=c++20, gnu++20, c++23...)"
#endif

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controls/events.h"
#include "controls/text.h"
#include "controls/typed_methods.h"
#include "controls/typed_properties.h"
#include "platform/opos/opos.h"
#include "platform/opos/properties.h"

namespace opos {

// Where a control object's service object lives and who may call it (see above).
enum class Threading {
    Hosted,        // on the package's host thread; calls from any thread
    CallerThread,  // on the thread that opens it, which pumps its messages
};

// A value a service object takes or gives: a number or text.
using Value = std::variant<Long, std::u16string>;
// A property's value: a number for the PropertyKind::Number properties, text for the others.
using PropertyValue = Value;
// A method's result: nothing (a method without result), a number or text.
using CallValue = std::variant<std::monostate, Long, std::u16string>;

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
    Value value;
};

struct CallResult {
    CallStatus status = CallStatus::Ok;
    std::u16string method;            // as the service object spells it, e.g. "ClaimDevice"
    CallValue result;                 // a VARIANT_BOOL result reads as its number (-1 or 0)
    std::vector<CallOutput> outputs;  // the by-reference parameters after the call, in order
    unsigned argument = 0;            // ArgumentType: the argument's position (0 = first)
    std::int32_t hr = 0;              // Failed: the failure (an HRESULT)
};

struct CControlObjectAccess;

class CControlObject {
  public:
    CControlObject(const CControlObject&) = delete;
    CControlObject& operator=(const CControlObject&) = delete;
    // Closes the device when it is still open.
    virtual ~CControlObject();

    DeviceClass Class() const { return m_class; }
    Threading Mode() const { return m_threading; }
    bool IsOpen() const;

    // Opens the device by device name or logical device name (results: see above).
    Long Open(const Text& deviceName);
    // CloseService, then the service object is let go; returns CloseService's result.
    Long Close();

    // The handlers raised from now on (also across later opens).
    void SetEvents(Events events);

    // The property access every class has (the typed accessors below are built on it).
    Long GetPropertyNumber(Long index);
    void SetPropertyNumber(Long index, Long number);
    std::u16string GetPropertyString(Long index);
    void SetPropertyString(Long index, std::u16string_view text);

    // Properties by OPOS name (case-insensitive, see platform/opos/properties.h), the
    // control object's own ones included. nullopt / false when this class has no such
    // property, the value's kind does not fit it, or it is one of the control object's own
    // (which cannot be set); a set reports the service object's answer through ResultCode.
    std::optional<PropertyValue> GetProperty(std::string_view name);
    bool SetProperty(std::string_view name, const PropertyValue& value);

    // Any method of the service object by name (case-insensitive), with arguments first to
    // last; parameter types and names come from the service object's type information.
    // Numbers fit long and VARIANT_BOOL parameters (the number passed unchanged), text BSTR
    // parameters, either VARIANT ones. A by-reference parameter takes its argument as
    // initial value; trailing ones may be left out (0 or ""). On a closed control object the
    // method is not looked up: the result is OPOS_E_CLOSED.
    CallResult Call(std::u16string_view method, const std::vector<Value>& args);

    // The control object's own properties, answered open or closed.
    std::u16string ControlObjectDescription() const;
    std::string ControlObjectDescriptionUtf8() const;
    Long ControlObjectVersion() const { return kControlObjectVersion; }
    // The outcome of the last Open (OPOS_SUCCESS before the first).
    Long OpenResult() const { return m_openResult.load(); }

    // 1.14.0, as major * 1000000 + minor * 1000 + build; a service object of another major
    // version is not opened.
    static constexpr Long kControlObjectVersion = 1014000;

    // The typed accessors of the properties every class has, and its typed methods
    // (COFreezeEvents, CheckHealth, ClaimDevice, DirectIO, RetrieveStatistics...).
#define QLPOS_TYPED_TARGET Common
#include "controls/typed_properties.inc"
#define QLPOS_TYPED_TARGET Common
#include "controls/typed_methods.inc"

  protected:
    CControlObject(DeviceClass cls, Threading threading);

    // An argument of a typed call: a value, or the caller's variable a by-reference
    // parameter reads and writes back.
    using Argument =
        std::variant<Long, bool, std::u16string_view, Long*, std::u16string*, const Tracks*>;

    // Invokes method with the given arguments and returns its long result: OPOS_E_CLOSED
    // when closed, OPOS_E_NOSERVICE when the service object does not answer the call. A
    // TextOut gets the answer once the call has returned.
    template <class... Args>
    Long CallLong(std::u16string_view method, Args&&... args) {
        if (!(Usable(args) && ...))
            return IsOpen() ? OPOS_E_ILLEGAL : OPOS_E_CLOSED;
        const std::array<Argument, sizeof...(Args)> argv{ToArgument(args)...};
        const Long result = CallArguments(method, argv.data(), argv.size());
        (Commit(args), ...);
        return result;
    }

  private:
    friend struct CControlObjectAccess;

    template <class T>
    static bool Usable(const T&) {
        return true;
    }
    static bool Usable(const Text& text) {
        return text.Valid();
    }
    static bool Usable(const TextOut& text) {
        return text.Valid();
    }
    static bool Usable(const Tracks& tracks) {
        return tracks.Valid();
    }
    template <class T>
    static Argument ToArgument(const T& value) {
        return Argument(value);
    }
    static Argument ToArgument(const Text& text) {
        return text.View();
    }
    static Argument ToArgument(TextOut& text) {
        return text.Wide();
    }
    static Argument ToArgument(const Tracks& tracks) {
        return &tracks;
    }
    template <class T>
    static void Commit(const T&) {}
    static void Commit(TextOut& text) {
        text.Commit();
    }

    Long CallArguments(std::u16string_view method, const Argument* args, std::size_t count);

    struct Impl;
    const DeviceClass m_class;                     // fixed at construction
    const Threading m_threading;                   // fixed at construction
    std::atomic<Long> m_openResult{OPOS_SUCCESS};  // how the last Open went
    std::unique_ptr<Impl> m_impl;                  // the service object and what is known of it
};

}  // namespace opos
