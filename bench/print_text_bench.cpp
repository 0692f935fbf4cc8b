// The cost of turning a receipt's print text into printer bytes (ConvertPrintText): the
// receipt as a point-of-sale application sends it, in the Western code page 1252 and in the
// Japanese double-byte code page 932, the same receipt with Japanese and with Arabic item
// names, and two threads converting at once (each thread has its own converters).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/opos/opos.h"
#include "service/printer/text/print_text.h"

namespace {

WString ReadReceipt() {
    std::ifstream file(QLPOS_BENCH_DATA_DIR "/receipt.txt", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file || text.str().empty())
        std::abort();
    return Utf8ToWide(text.str());
}

// The receipt with every item name replaced.
WString WithItemName(WString receipt, WStringView name) {
    const WStringView item = u"Widget deluxe";
    for (std::size_t at = receipt.find(item); at != WString::npos;
         at = receipt.find(item, at + name.size()))
        receipt.replace(at, item.size(), name);
    return receipt;
}

const WString& Receipt() {
    static const WString receipt = ReadReceipt();
    return receipt;
}

void Convert(benchmark::State& state, const WString& text, LONG characterSet) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto converted = ConvertPrintText(text, characterSet, OPOS_BC_NONE);
        if (!converted)
            std::abort();
        bytes = converted->size();
        benchmark::DoNotOptimize(converted->data());
    }
    state.SetItemsProcessed(state.iterations());  // receipts
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Receipt1252(benchmark::State& state) {
    Convert(state, Receipt(), 1252);
}
BENCHMARK(BM_Receipt1252)->Threads(1)->Threads(2);

void BM_Receipt932(benchmark::State& state) {
    Convert(state, Receipt(), 932);
}
BENCHMARK(BM_Receipt932);

void BM_JapaneseReceipt932(benchmark::State& state) {
    static const WString text =
        WithItemName(Receipt(), u"\u7279\u88FD\u30A6\u30A3\u30B8\u30A7\u30C3\u30C8");
    Convert(state, text, 932);
}
BENCHMARK(BM_JapaneseReceipt932)->Threads(1)->Threads(2);

void BM_ArabicReceipt1256(benchmark::State& state) {
    static const WString text =
        WithItemName(Receipt(), u"\u0633\u0644\u0627\u0645 \u0634\u0643\u0631\u0627");
    Convert(state, text, 1256);
}
BENCHMARK(BM_ArabicReceipt1256);

void BM_NibbleReceipt1252(benchmark::State& state) {
    // The receipt's bytes as nibble pairs: twice as many characters, decoded first.
    static const WString text = [] {
        WString hex;
        for (const WCHAR c : Receipt()) {
            hex.push_back(static_cast<WCHAR>(u'0' + ((c >> 4) & 0x0F)));
            hex.push_back(static_cast<WCHAR>(u'0' + (c & 0x0F)));
        }
        return hex;
    }();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto converted = ConvertPrintText(text, 1252, OPOS_BC_NIBBLE);
        if (!converted)
            std::abort();
        bytes = converted->size();
        benchmark::DoNotOptimize(converted->data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NibbleReceipt1252);

}  // namespace

BENCHMARK_MAIN();
