// The way to a printer that prints, and back: OpenService, ClaimDevice, DeviceEnabled TRUE and
// Close, through the POSPrinter control object against the virtual printer on loopback, in both
// threading modes. BM_OpenClaimEnableCloseLoading lets the automation layer unload the service
// library after each Close (CoFreeUnusedLibraries), so that each round loads it again as a
// process's first open does; its counter reloaded_share says what share of the rounds really
// loaded it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/demo_store.h"
#include "controls/controls.h"
#include "platform/automation/com.h"
#include "platform/registry/registry.h"
#include "sim/virtual_printer.h"

namespace {

constexpr const char* kLibrary = QLPOS_BIN_DIR "/libQLPOSPrinter.so";

// A store of its own with the demo's devices, the printer entry pointed at a virtual printer;
// removed at exit.
class Setup {
  public:
    Setup() {
        m_folder = std::filesystem::temp_directory_path() /
                   ("qlpos-open-bench-" + std::to_string(getpid()));
        if (!m_printer.StartTcp() || !qlpos::bench::MakeDemoStore(m_folder, m_printer.TcpPort()))
            std::abort();
    }
    ~Setup() {
        RegResetStore();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

  private:
    std::filesystem::path m_folder;
    qlpos::sim::CVirtualPrinter m_printer;
};

Setup& Environment() {
    static Setup setup;
    return setup;
}

bool OpenClaimEnableClose(opos::Threading threading) {
    opos::POSPrinter printer(threading);
    const bool ok = printer.Open(u"ReceiptPrinter") == OPOS_SUCCESS &&
                    printer.ClaimDevice(1000) == OPOS_SUCCESS &&
                    printer.DeviceEnabled(true) == OPOS_SUCCESS;
    printer.Close();
    return ok;
}

void RunRounds(benchmark::State& state, opos::Threading threading, bool unload) {
    Environment();
    long long reloaded = 0;
    for (auto _ : state) {
        if (!OpenClaimEnableClose(threading)) {
            state.SkipWithError("the printer did not open, claim and enable");
            return;
        }
        if (unload) {
            CoFreeUnusedLibraries();
            if (void* still = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD)) {
                dlclose(still);
            } else {
                ++reloaded;
            }
        }
    }
    if (unload && state.iterations() > 0)
        state.counters["reloaded_share"] =
            static_cast<double>(reloaded) / static_cast<double>(state.iterations());
}

void BM_OpenClaimEnableClose(benchmark::State& state) {
    RunRounds(state, opos::Threading::CallerThread, false);
}
void BM_HostedOpenClaimEnableClose(benchmark::State& state) {
    RunRounds(state, opos::Threading::Hosted, false);
}
void BM_OpenClaimEnableCloseLoading(benchmark::State& state) {
    RunRounds(state, opos::Threading::Hosted, true);
}

BENCHMARK(BM_OpenClaimEnableClose)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostedOpenClaimEnableClose)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenClaimEnableCloseLoading)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
