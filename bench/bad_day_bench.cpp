// A bad day at the till, timed with the real limits: the printer, its drawer and card reader on
// the virtual printer over TCP/IP, one asynchronous job sent into each fault, the application
// answering every ErrorEvent with retry. Each benchmark is one run of its fault (Iterations(1)):
// - first_error_ms: from the job's PrintNormal to its first ErrorEvent (0 when none came);
// - errors_per_min: ErrorEvents while the fault lasted, per minute;
// - back_ms: from the fault's end (the printer answering or accepting connections again) to
//   the job's OutputCompleteEvent;
// - copies: how many times the job reached the printer (1 is right).
// The faults last kFaultMs unless their row says otherwise; the stall comes during a 3 MB job.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controls/controls.h"
#include "controls/service_object.h"
#include "platform/opos/opos.h"
#include "platform/registry/registry.h"
#include "service/drawer/cash_drawer_so.h"
#include "service/msr/msr_so.h"
#include "service/printer/service_object.h"
#include "sim/virtual_printer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFaultMs = 6000;
const std::u16string kJob = u"bad day job\n";

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A registry store of its own in a temporary folder, removed at the end.
class CScratchStore {
  public:
    CScratchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlpos-bench-XXXXXX");
        m_dir = mkdtemp(pattern.data());
        setenv("QLPOS_REGISTRY", (m_dir / "registry.db").c_str(), 1);
        RegResetStore();
    }
    ~CScratchStore() {
        RegResetStore();
        unsetenv("QLPOS_REGISTRY");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

  private:
    std::filesystem::path m_dir;
};

CRegKey Entry(const char16_t* deviceClass, const char16_t* name, const char16_t* progId) {
    CRegKey key;
    const WString path =
        WString(u"Software\\OLEforRetail\\ServiceOPOS\\") + deviceClass + u"\\" + name;
    key.Create(HKEY_LOCAL_MACHINE, path.c_str());
    key.SetStringValue(u"", progId);
    return key;
}

// What the application saw, from the event callbacks (the delivery thread).
struct CSeen {
    CMutex lock;
    std::vector<Clock::time_point> errors GUARDED_BY(lock);
    Clock::time_point completed GUARDED_BY(lock){};
    bool done GUARDED_BY(lock) = false;
};

// The fault: put in before the job, taken away after kFaultMs. restart: the printer was switched
// off; a new one must listen on the same port (the scene does that).
struct Fault {
    std::function<void(qlpos::sim::CVirtualPrinter&)> apply;
    std::function<void(qlpos::sim::CVirtualPrinter&)> lift;
    bool restart = false;
    int lastsMs = kFaultMs;
    std::size_t jobBytes = 0;  // lines of filler before the job's own line: a long job
};

// The job: filler lines up to about bytes, then its own line, which counts the copies.
std::u16string Job(std::size_t bytes) {
    std::u16string job;
    const std::u16string filler(47, u'=');
    while (job.size() < bytes)
        job += filler + u"\n";
    return job + kJob;
}

void RunFault(benchmark::State& state, const Fault& fault) {
    for (auto _ : state) {
        CScratchStore store;
        auto sim = std::make_unique<qlpos::sim::CVirtualPrinter>();
        if (!sim->StartTcp()) {
            state.SkipWithError(sim->LastError().c_str());
            return;
        }
        const std::uint16_t port = sim->TcpPort();
        {
            CRegKey printer = Entry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
            printer.SetDWORDValue(u"Interface", 2);
            printer.SetStringValue(u"IPAddr", u"127.0.0.1");
            printer.SetDWORDValue(u"IPPort", port);
        }
        auto* so = new ServiceObject;
        opos::POSPrinter printer;
        auto seen = std::make_shared<CSeen>();
        opos::Events events;
        events.ErrorEvent = [seen](opos::Long, opos::Long, opos::Long, opos::Long& response) {
            CLock lock(seen->lock);
            seen->errors.push_back(Clock::now());
            response = OPOS_ER_RETRY;
        };
        events.OutputCompleteEvent = [seen](opos::Long) {
            CLock lock(seen->lock);
            seen->completed = Clock::now();
            seen->done = true;
        };
        printer.SetEvents(events);
        if (opos::OpenServiceObject(printer, so, u"QL-80") != OPOS_SUCCESS ||
            printer.ClaimDevice(1000) != OPOS_SUCCESS) {
            so->Release();
            state.SkipWithError("the printer could not be opened and claimed");
            return;
        }
        printer.DeviceEnabled(true);
        printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);

        fault.apply(*sim);
        const auto sent = Clock::now();
        printer.PrintNormal(PTR_S_RECEIPT, Job(fault.jobBytes));
        opos::PumpMessagesFor(static_cast<DWORD>(fault.lastsMs));
        if (fault.restart) {
            sim = std::make_unique<qlpos::sim::CVirtualPrinter>();
            sim->StartTcp(port);
        } else {
            fault.lift(*sim);
        }
        const auto lifted = Clock::now();
        for (int waited = 0; waited < 20000; waited += 10) {
            {
                CLock lock(seen->lock);
                if (seen->done)
                    break;
            }
            opos::PumpMessagesFor(10);
        }
        printer.Close();
        so->Release();

        CLock lock(seen->lock);
        const auto during = std::count_if(seen->errors.begin(), seen->errors.end(),
                                          [&](Clock::time_point t) { return t <= lifted; });
        state.counters["first_error_ms"] =
            seen->errors.empty() ? 0.0 : MsBetween(sent, seen->errors.front());
        state.counters["errors_per_min"] =
            static_cast<double>(during) * 60000.0 / MsBetween(sent, lifted);
        state.counters["back_ms"] = seen->done ? MsBetween(lifted, seen->completed) : -1.0;
        const std::vector<BYTE> received = sim->Received();
        const std::string text = "bad day job\n";
        double copies = 0;
        for (auto at = received.begin();
             (at = std::search(at, received.end(), text.begin(), text.end())) != received.end();
             ++at) {
            ++copies;
        }
        state.counters["copies"] = copies;
    }
}

void Sensors(qlpos::sim::CVirtualPrinter& sim, bool coverOpen, bool paperEmpty) {
    qlpos::sim::SensorState sensors;
    sensors.coverOpen = coverOpen;
    sensors.paperEmpty = paperEmpty;
    sim.SetSensors(sensors);
}

void BM_CoverOpen(benchmark::State& state) {
    RunFault(state, {[](auto& sim) { Sensors(sim, true, false); },
                     [](auto& sim) { Sensors(sim, false, false); }});
}
void BM_PaperEmpty(benchmark::State& state) {
    RunFault(state, {[](auto& sim) { Sensors(sim, false, true); },
                     [](auto& sim) { Sensors(sim, false, false); }});
}
void BM_PrinterSwitchedOff(benchmark::State& state) {
    RunFault(state, {[](auto& sim) { sim.Stop(); }, [](auto&) {}, true});
}
void BM_PrinterStopsAnswering(benchmark::State& state) {
    RunFault(state, {[](auto& sim) { sim.SetMuted(true); }, [](auto& sim) { sim.SetMuted(false); },
                     false, 12000});
}
void BM_ReplyAfter6s(benchmark::State& state) {
    RunFault(state, {[](auto& sim) { sim.SetReplyDelay(6s); },
                     [](auto& sim) { sim.SetReplyDelay(0ms); }, false, 7000});
}
void BM_ReplyAfter15s(benchmark::State& state) {
    RunFault(state, {[](auto& sim) { sim.SetReplyDelay(15s); },
                     [](auto& sim) { sim.SetReplyDelay(0ms); }, false, 16000});
}
void BM_StallOf13s(benchmark::State& state) {
    RunFault(state, {[](auto& sim) { sim.StallAfter(1u << 20, 13s); },
                     [](auto& sim) { sim.StallAfter(0, 0ms); }, false, 14000, 3u << 20});
}
void BM_StrayBytes(benchmark::State& state) {
    RunFault(state, {[](auto& sim) {
                         const BYTE stray[] = {0x02, 0x02, 0x02, 0x1B, 0x4D,
                                               0x31, 0x02, 0x46, 0x31};
                         sim.Send(std::span<const BYTE>(stray));
                         sim.WaitUntilSent(1s);
                     },
                     [](auto&) {}, false, 1000});
}

BENCHMARK(BM_CoverOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperEmpty)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrinterSwitchedOff)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrinterStopsAnswering)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyAfter6s)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyAfter15s)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallOf13s)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrayBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
