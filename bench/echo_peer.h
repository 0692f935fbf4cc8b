// The printer's side of the port benchmarks: a thread that answers every ESC v with one
// status byte, a loopback listener for it to sit behind, and the bare-socket round trip the
// benchmarks through a port are compared with.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/base/wintypes.h"

namespace qlpos::bench {

// What the peer answers to each ESC v.
constexpr BYTE kStatusReply = 0x30;

// Answers each ESC v read from fd with kStatusReply, on a thread of its own until destroyed.
// The fd stays the caller's; an ESC split across two reads is still seen.
class CEchoPrinter {
  public:
    explicit CEchoPrinter(int fd);
    ~CEchoPrinter();
    CEchoPrinter(const CEchoPrinter&) = delete;
    CEchoPrinter& operator=(const CEchoPrinter&) = delete;

  private:
    void Run();

    const int m_fd;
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

// Times message sent on a plain loopback socket and the one reply byte read back, with a
// CEchoPrinter on the other end; message should end in ESC v. Skips the benchmark if the
// socket does not connect.
void RunBareSocketRoundTrips(benchmark::State& state, const BYTE* message, std::size_t size);

}  // namespace qlpos::bench
