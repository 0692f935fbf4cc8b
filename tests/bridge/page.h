// A web page as the bridge sees it: a WebSocket client that sends an Origin, requests with
// numbered ids, and keeps the events that arrive between answers. Every wait is bounded; a
// wait that runs out fails the test's expectation instead of hanging it.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qlpos::test {

using Json = nlohmann::ordered_json;

class CPage {
  public:
    // Connects to 127.0.0.1:port and asks for target with this Origin header (none when
    // empty). Connected() tells whether the bridge took it.
    CPage(std::uint16_t port, const std::string& origin, const std::string& target = "/ws");
    ~CPage();

    bool Connected() const { return m_connected; }
    // The bridge answered the handshake with a plain HTTP response instead of upgrading.
    bool Refused() const { return m_refused; }

    // Sends request with the next id and returns the answer to it (events that come first
    // are kept). nullopt when no answer comes in time or the connection ends.
    std::optional<Json> Request(Json request);
    // Sends a text as it is.
    bool SendText(const std::string& text);
    // The next message of any kind; nullopt when none comes in time or the connection ends.
    std::optional<Json> Next(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The next event of that name (others before it are kept); nullopt when none comes.
    std::optional<Json> WaitForEvent(const std::string& name,
                                     std::chrono::milliseconds limit = std::chrono::seconds(20));
    // True once the bridge ended the connection (a read sees its end) within limit.
    bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Drops the connection without a close handshake, as a closed tab or a crash does.
    void Drop();

  private:
    std::optional<std::string> ReadText(std::chrono::milliseconds limit, bool* ended);

    boost::asio::io_context m_io;
    boost::beast::websocket::stream<boost::beast::tcp_stream> m_ws{m_io};
    boost::beast::flat_buffer m_buffer;
    std::deque<Json> m_kept;  // events read while waiting for something else
    bool m_connected = false;
    bool m_refused = false;
    std::int64_t m_nextId = 1;
};

// One HTTP GET to 127.0.0.1:port: the status and the body (status 0 when it failed).
struct HttpAnswer {
    unsigned status = 0;
    std::string contentType;
    std::string body;
};
HttpAnswer HttpGet(std::uint16_t port, const std::string& target);

}  // namespace qlpos::test
