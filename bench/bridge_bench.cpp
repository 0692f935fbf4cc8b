// A synchronous PrintNormal through the bridge (a WebSocket round trip on loopback) beside
// the same call through the C++ API, in one run, on one virtual printer; then 100 pages
// connected at once ($QLPOS_BENCH_PAGES), one printing 500 lines while the others read its
// status, counting what completed. Prints the medians in nanoseconds and the counts.

// Boost 1.74's coroutine header uses std::exchange without including it.
#include <utility>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "bench/demo_store.h"
#include "bench/median_ns.h"
#include "bridge/server.h"
#include "controls/controls.h"
#include "sim/virtual_printer.h"

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using Json = nlohmann::json;

// A page: one WebSocket with a shop's origin, requests answered in order.
class CPage {
  public:
    CPage(std::uint16_t port, const std::string& origin) : m_ws(m_io) {
        m_ws.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        m_ws.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& r) { r.set(beast::http::field::origin, origin); }));
        m_ws.handshake("127.0.0.1", "/ws");
    }
    Json Request(Json request) {
        request["id"] = ++m_id;
        m_ws.write(boost::asio::buffer(request.dump()));
        for (;;) {
            beast::flat_buffer buffer;
            m_ws.read(buffer);
            Json answer = Json::parse(beast::buffers_to_string(buffer.data()));
            if (answer.contains("id") && answer["id"] == m_id)
                return answer;
        }
    }

  private:
    boost::asio::io_context m_io;
    websocket::stream<tcp::socket> m_ws;
    int m_id = 0;
};

bool UsePrinter(CPage& page) {
    for (const Json& request : {
             Json{{"dev", "p"}, {"open", "POSPrinter"}, {"name", "ReceiptPrinter"}},
             Json{{"dev", "p"}, {"call", "ClaimDevice"}, {"args", {1000}}},
             Json{{"dev", "p"}, {"set", "DeviceEnabled"}, {"value", 1}},
         }) {
        if (page.Request(request).value("ResultCode", -1) != OPOS_SUCCESS)
            return false;
    }
    return true;
}

}  // namespace

int main() {
    // A store and devices of their own, so that the run touches nothing of the machine's.
    const auto folder =
        std::filesystem::temp_directory_path() / ("qlpos-bridge-bench-" + std::to_string(getpid()));
    qlpos::sim::CVirtualPrinter printer;
    if (!printer.StartTcp() || !qlpos::bench::MakeDemoStore(folder, printer.TcpPort())) {
        std::fprintf(stderr, "bridge_bench: cannot set the printer up\n");
        return 1;
    }
    constexpr int kCalls = 2000;
    const std::string line = "Espresso    2.50\n";
    long long cpp = 0;
    {
        opos::POSPrinter direct;
        if (direct.Open("ReceiptPrinter") != OPOS_SUCCESS || direct.ClaimDevice(1000) != 0 ||
            direct.DeviceEnabled(true) != 0)
            return 1;
        cpp = qlpos::bench::MedianNs(kCalls, [&] { direct.PrintNormal(PTR_S_RECEIPT, line); });
    }

    qlpos::bridge::Config config;
    config.port = 0;
    config.origins = {"https://pos.example"};
    config.maxSessions = 200;
    qlpos::bridge::CServer bridge(config);
    std::string error;
    if (!bridge.Start(&error)) {
        std::fprintf(stderr, "bridge_bench: %s\n", error.c_str());
        return 1;
    }
    long long viaBridge = 0;
    {
        CPage page(bridge.Port(), "https://pos.example");
        if (!UsePrinter(page))
            return 1;
        const Json print{{"dev", "p"}, {"call", "PrintNormal"}, {"args", {PTR_S_RECEIPT, line}}};
        viaBridge = qlpos::bench::MedianNs(kCalls, [&] { page.Request(print); });
    }

    const int kPages =
        std::getenv("QLPOS_BENCH_PAGES") ? std::atoi(std::getenv("QLPOS_BENCH_PAGES")) : 100;
    // One printer serves one claim at a time: the first page prints every job while the others
    // hold their connections and read the printer's status between its jobs.
    constexpr int kJobsEach = 5;
    std::atomic<int> completed{0};
    std::atomic<int> reads{0};
    long long concurrentMs = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<CPage>> pages;
        for (int i = 0; i < kPages; ++i)
            pages.push_back(std::make_unique<CPage>(bridge.Port(), "https://pos.example"));
        std::vector<std::thread> threads;
        for (int i = 0; i < kPages; ++i) {
            threads.emplace_back([&, i, p = pages[i].get()] {
                if (i == 0 && !UsePrinter(*p))
                    return;
                if (i != 0 &&
                    p->Request({{"dev", "p"}, {"open", "POSPrinter"}, {"name", "ReceiptPrinter"}})
                            .value("result", -1) != OPOS_SUCCESS)
                    return;
                for (int j = 0; j < kJobsEach; ++j) {
                    if (i != 0) {
                        if (p->Request({{"dev", "p"}, {"get", "State"}}).contains("value"))
                            ++reads;
                        continue;
                    }
                    for (int k = 0; k < kPages; ++k) {
                        const Json answer = p->Request({{"dev", "p"},
                                                        {"call", "PrintNormal"},
                                                        {"args", {PTR_S_RECEIPT, line}}});
                        if (answer.value("result", -1) == OPOS_SUCCESS)
                            ++completed;
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        concurrentMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    }
    bridge.Stop();
    std::filesystem::remove_all(folder);
    const int jobs = kPages * kJobsEach;
    const int expectedReads = (kPages - 1) * kJobsEach;
    std::printf(
        "cpp_print_normal %lld\nbridge_print_normal %lld\n"
        "concurrent pages %d jobs %d/%d status reads %d/%d in %lld ms\n",
        cpp, viaBridge, kPages, completed.load(), jobs, reads.load(), expectedReads, concurrentMs);
    return completed == jobs && reads == expectedReads ? 0 : 1;
}
