// The printer's side of the port benchmarks: a thread that answers every ESC v with one
// status byte, a loopback listener for it to sit behind, and the bare-socket round trip the
// benchmarks through a port are compared with.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "bench/hop_log.h"
#include "platform/base/wintypes.h"

namespace qlpos::bench {

// What the peer answers to each ESC v.
constexpr BYTE kStatusReply = 0x30;

// Answers each ESC v read from fd with kStatusReply, on a thread of its own until destroyed.
// The fd stays the caller's; an ESC split across two reads is still seen. With hops, each
// request read and each reply about to be written are marked there.
class CEchoPrinter {
  public:
    explicit CEchoPrinter(int fd, CHopLog* hops = nullptr);
    ~CEchoPrinter();
    CEchoPrinter(const CEchoPrinter&) = delete;
    CEchoPrinter& operator=(const CEchoPrinter&) = delete;

  private:
    void Run();

    const int m_fd;
    CHopLog* const m_hops;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A socket listening on an ephemeral loopback port, closed on destruction.
class CLoopback {
  public:
    CLoopback();
    ~CLoopback();
    CLoopback(const CLoopback&) = delete;
    CLoopback& operator=(const CLoopback&) = delete;

    std::uint16_t Port() const { return m_port; }
    // The printer's end of the next connection, with Nagle off so replies leave at once.
    int Accept() const;

  private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
};

// A plain loopback connection with a CEchoPrinter on its far end: the bare reference. With
// hops, the send, the printer's read and write and the caller's return are marked there.
class CBareSocketLink {
  public:
    explicit CBareSocketLink(CHopLog* hops = nullptr);
    ~CBareSocketLink();
    CBareSocketLink(const CBareSocketLink&) = delete;
    CBareSocketLink& operator=(const CBareSocketLink&) = delete;

    bool Connected() const { return m_printer != nullptr; }
    // message out (it should end in ESC v), the reply byte read back.
    void RoundTrip(const BYTE* message, std::size_t size);

  private:
    CLoopback m_loopback;
    CHopLog* const m_hops;
    int m_client = -1;
    int m_server = -1;
    std::unique_ptr<CEchoPrinter> m_printer;
};

// Times message sent on a plain loopback socket and the one reply byte read back, with a
// CEchoPrinter on the other end; message should end in ESC v. Skips the benchmark if the
// socket does not connect. With hops, every point of the round trip is marked there.
void RunBareSocketRoundTrips(benchmark::State& state, const BYTE* message, std::size_t size,
                             CHopLog* hops = nullptr);

}  // namespace qlpos::bench
