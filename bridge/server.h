// The bridge's server: HTTP and WebSocket on one port (Boost.Beast over Asio).
//   GET /           the demo page          GET /qlpos.js   the web client (an ES module)
//   GET /metrics    Prometheus text        GET /health     {"status":"ok",...}
//   WebSocket /ws   the device vocabulary of bridge/device_table.h, one session a connection
// A WebSocket handshake is refused (403, with a line in the log) unless its Origin is one of
// the configuration's or the bridge's own pages' (http://127.0.0.1:PORT, http://localhost:PORT),
// and, when the configuration has a token, unless the URL carries ?token=TOKEN. Messages,
// sessions, a session's pending calls and its queued outgoing messages are bounded.
//
// An ErrorEvent is pushed with an "answer" number; the page answers
// {"answer":N,"ErrorResponse":11|12|13} within the configured time, else the preset stands.
//
// Threads: one network thread runs every connection; each opened device has a thread of its
// own (bridge/device_thread.h) that runs its control object's calls, so one page's blocking
// call holds up no other device. Start and Stop from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/config.h"

namespace qlpos::bridge {

class CServer {
  public:
    explicit CServer(Config config);
    ~CServer();  // Stop
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Listens and starts serving; false with a reason when it cannot listen.
    bool Start(std::string* error);
    // The port listened on (the configured one, or the one chosen for port 0).
    std::uint16_t Port() const;
    // Stops serving: connections are dropped and every device is released and closed.
    void Stop();

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

}  // namespace qlpos::bridge
