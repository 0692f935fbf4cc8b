// The print path of one receipt, from the application's wide text to the bytes handed to the
// output engine: ConvertPrintText for code page 1252, TranslatePrintData and the reset bytes,
// run as PrintNormal runs them (a synchronous call on a printer with every capability) with an
// output engine that takes the bytes and does nothing. Also the translation alone, from the
// converted bytes. Counters: receipts per second, output bytes per second, and the heap
// allocations one receipt costs (a fixed number, whatever the receipt's length).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"
#include "service/printer/text/print_text.h"
#include "service/printer/translate/character_scale.h"
#include "service/printer/translate/print_call.h"
#include "tests/support/settable_print_context.h"

// Every heap allocation of the program, counted. GCC takes the replaced operators for a
// mismatched pair once it inlines them, so that warning is off for this file.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// The receipt in bench/data (by the folder the build names: a compiler run from the build
// folder, as ccache runs it, gives __FILE__ as a relative path).
WString ReadReceipt() {
    std::ifstream file(QLPOS_BENCH_DATA_DIR "/receipt.txt", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file || text.str().empty())
        std::abort();
    return Utf8ToWide(text.str());
}

const WString& Receipt() {
    static const WString receipt = ReadReceipt();
    return receipt;
}

// A claimed, enabled, synchronous printer with every capability and 4 lines to the cutter;
// the engine only counts.
class BenchContext : public qlpos::test::CSettablePrintContext {
  public:
    BenchContext() {
        settings.caps = ESCAPE_CAP_ALL;
        settings.recLinesToPaperCut = 4;
    }
    LONG SubmitOutput(const BYTE* data, DWORD count, bool) override {
        benchmark::DoNotOptimize(data);
        submitted += count;
        return OPOS_SUCCESS;
    }

    long long submitted = 0;
};

// PrintNormal's path as the service object runs it.
LONG PrintReceipt(BenchContext& context, const WString& text) {
    return RunPrintCall(context, PTR_S_RECEIPT, text, false);
}

void BM_ReceiptToEngine(benchmark::State& state) {
    BenchContext context;
    if (PrintReceipt(context, Receipt()) != OPOS_SUCCESS)  // warms the converter and buffer
        std::abort();
    context.submitted = 0;
    const long long allocationsBefore = g_allocations.load();
    for (auto _ : state) {
        if (PrintReceipt(context, Receipt()) != OPOS_SUCCESS)
            std::abort();
    }
    const auto receipts = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(context.submitted);
    state.counters["allocs/receipt"] =
        static_cast<double>(g_allocations.load() - allocationsBefore) / receipts;
    state.counters["bytes/receipt"] = static_cast<double>(context.submitted) / receipts;
}
BENCHMARK(BM_ReceiptToEngine);

void BM_TranslateConvertedReceipt(benchmark::State& state) {
    BenchContext context;
    const std::vector<BYTE> converted = *ConvertPrintText(Receipt(), 1252, OPOS_BC_NONE);
    const EscapeSettings settings = context.GetEscapeSettings();
    PrintDataSources sources;
    sources.images = &context.StoredImages();
    std::vector<BYTE> out;
    long long bytes = 0;
    const long long allocationsBefore = g_allocations.load();
    for (auto _ : state) {
        out.clear();
        if (!TranslatePrintData(converted.data(), converted.size(), settings, sources, out))
            std::abort();
        AppendReset(out);
        bytes += static_cast<long long>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
    state.counters["allocs/receipt"] =
        static_cast<double>(g_allocations.load() - allocationsBefore) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_TranslateConvertedReceipt);

}  // namespace

BENCHMARK_MAIN();
