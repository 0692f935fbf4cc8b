// The cost of reading one property through a control object, next to the cost of the same
// read as a bare IDispatch::Invoke on a service object, both against the real service
// library with a cash drawer entry in a temporary registry store. The control object's reads
// are timed in both threading modes: on the calling thread, and hosted, where every call is
// carried to the host thread and waited for (the hop's cost is the difference).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls/controls.h"
#include "controls/event_sink.h"
#include "platform/automation/com.h"
#include "platform/registry/registry.h"

namespace {

// A temporary store with the library registered and a drawer on a TCP/IP printer entry;
// removed at exit.
class Setup {
  public:
    Setup() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
        // afterwards it holds the name of the folder created.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qlpos-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        // Set before the registration and the keys below, so that they land in the temporary
        // store.
        setenv("QLPOS_REGISTRY", (m_folder / "registry.db").c_str(), 1);
        RegResetStore();

        void* library = dlopen(QLPOS_BIN_DIR "/libQLPOSPrinter.so", RTLD_NOW);
        // A library that did not load leaves this null, as does a missing symbol, so the one test
        // below covers both as well as a failed registration.
        auto registerServer =
            library ? reinterpret_cast<PFN_DllRegisterServer>(dlsym(library, "DllRegisterServer"))
                    : nullptr;
        if (!registerServer || FAILED(registerServer()))
            std::abort();

        CRegKey printer;
        printer.Create(HKEY_LOCAL_MACHINE,
                       u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QL-80");
        printer.SetStringValue(u"", u"QLPOSPrinter.ServiceObject");
        printer.SetDWORDValue(u"Interface", 2);
        printer.SetStringValue(u"IPAddr", u"127.0.0.1");
        printer.SetDWORDValue(u"IPPort", 9000);
        CRegKey drawer;
        drawer.Create(HKEY_LOCAL_MACHINE,
                      u"Software\\OLEforRetail\\ServiceOPOS\\CashDrawer\\QLStdCD");
        drawer.SetStringValue(u"", u"QLPOSPrinter.CashDrawerSO");
        // Has to equal the last part of the printer's key above, which is how the drawer entry
        // names its printer.
        drawer.SetStringValue(u"ConnPrinter", u"QL-80");
        drawer.SetDWORDValue(u"PinNo", 0);
        drawer.SetDWORDValue(u"PulseOnTime", 100);
        drawer.SetDWORDValue(u"PulseOffTime", 100);
    }
    ~Setup() {
        RegResetStore();
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

  private:
    std::filesystem::path m_folder;
};

// The local static is built on the first call and shared by later ones, so every benchmark here
// can call this first without registering twice.
Setup& Environment() {
    static Setup setup;
    return setup;
}

// Times read on a drawer opened through its control object in the given mode.
template <class Read>
void ReadFromOpenDrawer(benchmark::State& state, Read read,
                        opos::Threading threading = opos::Threading::CallerThread) {
    Environment();
    opos::CashDrawer drawer(threading);
    if (drawer.Open(u"QLStdCD") != OPOS_SUCCESS) {
        state.SkipWithError("the drawer did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read(drawer));
    drawer.Close();
}

void BM_ControlObjectGetPropertyNumber(benchmark::State& state) {
    ReadFromOpenDrawer(
        state, [](opos::CashDrawer& drawer) { return drawer.GetPropertyNumber(PIDX_State); });
}
BENCHMARK(BM_ControlObjectGetPropertyNumber);

void BM_HostedControlObjectGetPropertyNumber(benchmark::State& state) {
    ReadFromOpenDrawer(
        state, [](opos::CashDrawer& drawer) { return drawer.GetPropertyNumber(PIDX_State); },
        opos::Threading::Hosted);
}
BENCHMARK(BM_HostedControlObjectGetPropertyNumber);

// Two application threads reading at once from one hosted drawer: each read waits its turn on
// the host thread.
void BM_HostedControlObjectGetPropertyNumberFromTwoThreads(benchmark::State& state) {
    static opos::CashDrawer* shared = nullptr;
    if (state.thread_index() == 0) {
        Environment();
        shared = new opos::CashDrawer(opos::Threading::Hosted);
        if (shared->Open(u"QLStdCD") != OPOS_SUCCESS)
            state.SkipWithError("the drawer did not open");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(shared->GetPropertyNumber(PIDX_State));
    if (state.thread_index() == 0) {
        delete shared;
        shared = nullptr;
    }
}
BENCHMARK(BM_HostedControlObjectGetPropertyNumberFromTwoThreads)->Threads(2)->UseRealTime();

void BM_ControlObjectGetPropertyByName(benchmark::State& state) {
    ReadFromOpenDrawer(state, [](opos::CashDrawer& drawer) { return drawer.GetProperty("State"); });
}
BENCHMARK(BM_ControlObjectGetPropertyByName);

void BM_ControlObjectCallByName(benchmark::State& state) {
    const std::vector<opos::Value> args = {PIDX_State};
    ReadFromOpenDrawer(state, [&args](opos::CashDrawer& drawer) {
        return drawer.Call(u"GetPropertyNumber", args);
    });
}
BENCHMARK(BM_ControlObjectCallByName);

// The floor: the service object's own Invoke, with the DISPID looked up once.
void BM_ServiceObjectInvoke(benchmark::State& state) {
    // Must come first: the ProgID lookup below depends on the registration done there.
    Environment();
    CLSID clsid;
    ComPtr<IDispatch> service;
    if (FAILED(CLSIDFromProgID(u"QLPOSPrinter.CashDrawerSO", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(service.ReleaseAndGetAddressOf())))) {
        state.SkipWithError("the service object was not created");
        return;
    }
    const ComPtr<opos::CEventDispatch> sink =
        opos::CEventDispatch::Create(std::make_shared<const opos::Events>());
    // The name is taken by value because GetIDsOfNames wants a non-const string pointer. The id
    // starts as DISPID_UNKNOWN, so it is never uninitialized.
    auto dispid = [&](std::u16string name) {
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        service->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
        return id;
    };
    // DISPPARAMS carries arguments last to first, so this is OpenService("CashDrawer", "QLStdCD",
    // sink).
    CVariant open[] = {CVariant::Dispatch(sink.Get()), CVariant::String(u"QLStdCD"),
                       CVariant::String(u"CashDrawer")};
    DISPPARAMS openParams{open, nullptr, 3, 0};
    CVariant opened;
    service->Invoke(dispid(u"OpenService"), GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                    &openParams, &opened, nullptr, nullptr);

    const DISPID getNumber = dispid(u"GetPropertyNumber");
    CVariant index = CVariant::Long(PIDX_State);
    DISPPARAMS params{&index, nullptr, 1, 0};
    for (auto _ : state) {
        // A new variant on each pass gives Invoke an empty result to fill; constructing and
        // destroying it is part of the measured time.
        CVariant result;
        service->Invoke(getNumber, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                        &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CVariant closed;
    service->Invoke(dispid(u"CloseService"), GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                    &closed, nullptr, nullptr);
    // Done after CloseService, so the sink stays connected for as long as the service is open.
    sink->Disconnect();
}
BENCHMARK(BM_ServiceObjectInvoke);

}  // namespace

BENCHMARK_MAIN();
