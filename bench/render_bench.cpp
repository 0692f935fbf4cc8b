// Rendering against receiving: the sample receipt drawn by the renderer (and composed into its
// sheet and written as PNG), a 576 x 2000 raster picture drawn, and, for scale, the same receipt
// received by the virtual printer over loopback (written, then a status request answered).
// The aim: a receipt renders in less time than the printer takes to receive it.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "sim/render/renderer.h"
#include "sim/render/sheet.h"
#include "sim/virtual_printer.h"
#include "tests/support/sample_receipt.h"

namespace {

using qlpos::sim::render::RenderOptions;
using qlpos::sim::render::RenderStream;

void BM_RenderReceipt(benchmark::State& state) {
    const std::vector<BYTE> receipt = qlpos::test::SampleReceipt();
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderStream(receipt, RenderOptions{}));
    state.counters["receipts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderReceipt)->Unit(benchmark::kMicrosecond);

void BM_RenderReceiptToPng(benchmark::State& state) {
    const std::vector<BYTE> receipt = qlpos::test::SampleReceipt();
    const std::string path =
        (std::filesystem::temp_directory_path() / "qlpos-render-bench.png").string();
    for (auto _ : state) {
        const auto images = RenderStream(receipt, RenderOptions{});
        std::string error;
        qlpos::sim::render::WritePng(qlpos::sim::render::ComposeSheet(images.at(0)), path, &error);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_RenderReceiptToPng)->Unit(benchmark::kMicrosecond);

void BM_RenderRaster576x2000(benchmark::State& state) {
    // The driver's bands: spacing 0, eight bands of 255 rows and one of 40, spacing back.
    std::vector<BYTE> stream = {0x1B, 0x33, 0x00};
    for (int rows = 2000, band = 0; rows > 0; ++band) {
        const int n = std::min(rows, 255);
        stream.insert(stream.end(), {0x1B, 0x58, 0x34, 72, static_cast<BYTE>(n)});
        for (int i = 0; i < 72 * n; ++i)
            stream.push_back(static_cast<BYTE>(i * 131 + band));
        stream.push_back(0x0A);
        rows -= n;
    }
    stream.insert(stream.end(), {0x1B, 0x33, 0x1E});
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderStream(stream, RenderOptions{}));
}
BENCHMARK(BM_RenderRaster576x2000)->Unit(benchmark::kMicrosecond);

void BM_ReceiveReceiptOverLoopback(benchmark::State& state) {
    qlpos::sim::CVirtualPrinter printer;
    if (!printer.StartTcp()) {
        state.SkipWithError("the virtual printer did not start");
        return;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(printer.TcpPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        state.SkipWithError("cannot connect");
        return;
    }
    std::vector<BYTE> job = qlpos::test::SampleReceipt();
    job.insert(job.end(), {0x1B, 0x76});
    for (auto _ : state) {
        std::size_t sent = 0;
        while (sent < job.size()) {
            const ssize_t n = write(fd, job.data() + sent, job.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        BYTE status = 0;
        if (read(fd, &status, 1) != 1) {
            state.SkipWithError("no status reply");
            break;
        }
    }
    close(fd);
}
BENCHMARK(BM_ReceiveReceiptOverLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
