/*
 * Drives one WebSocket connection to the bridge on the calling thread and, apart from it, makes
 * single HTTP GETs. Messages come in through ReadText, which runs the private io_context for a
 * limited time; Next, Request, WaitForEvent and WaitForEnd build on it. Request and WaitForEvent
 * put messages they were not looking for into m_kept, and Next and WaitForEvent look there before
 * they read. A read that times out or fails clears m_connected for good, so a later wait can't
 * resume the connection.
 */
#include "tests/bridge/page.h"

namespace qlpos::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

}  // namespace

CPage::CPage(std::uint16_t port, const std::string& origin, const std::string& target) {
    beast::error_code ec;
    beast::get_lowest_layer(m_ws).expires_after(std::chrono::seconds(20));
    beast::get_lowest_layer(m_ws).socket().connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec)
        return;
    // The decorator edits the upgrade request, so it has to be set before handshake(). An empty
    // origin leaves the header out instead of sending it blank.
    m_ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
        if (!origin.empty())
            request.set(http::field::origin, origin);
    }));
    websocket::response_type response;
    m_ws.handshake(response, "127.0.0.1:" + std::to_string(port), target, ec);
    // upgrade_declined means an HTTP answer other than 101 came back; a failed connect leaves both
    // flags false.
    m_refused = ec == websocket::error::upgrade_declined;
    m_connected = !ec;
}

CPage::~CPage() {
    if (m_connected) {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }
}

// Gives nullopt both when this read times out and when the connection is lost; ended is false for
// the first and true for the second.
std::optional<std::string> CPage::ReadText(std::chrono::milliseconds limit, bool* ended) {
    *ended = false;
    if (!m_connected) {
        *ended = true;
        return std::nullopt;
    }
    std::optional<beast::error_code> result;
    m_ws.async_read(m_buffer, [&](beast::error_code ec, std::size_t) { result = ec; });
    // The context counts as stopped once its work has run out, and it runs nothing more until
    // restart().
    m_io.restart();
    m_io.run_for(limit);
    if (!result) {
        // Nothing in time: the read is given up with the connection.
        beast::get_lowest_layer(m_ws).socket().cancel();
        // The read's handler writes to the local result, so it has to run, with the cancellation
        // error, before this function returns.
        m_io.restart();
        m_io.run();
        m_connected = false;
        return std::nullopt;
    }
    if (*result) {
        *ended = true;
        m_connected = false;
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(m_buffer.data());
    // m_buffer is reused: text left in it would come out again in front of the next message.
    m_buffer.consume(m_buffer.size());
    return text;
}

bool CPage::SendText(const std::string& text) {
    if (!m_connected)
        return false;
    beast::error_code ec;
    m_ws.write(asio::buffer(text), ec);
    return !ec;
}

std::optional<Json> CPage::Next(std::chrono::milliseconds limit) {
    // Kept messages go first, oldest first, and come out even after the connection has ended.
    if (!m_kept.empty()) {
        Json message = std::move(m_kept.front());
        m_kept.pop_front();
        return message;
    }
    bool ended = false;
    const std::optional<std::string> text = ReadText(limit, &ended);
    if (!text)
        return std::nullopt;
    return Json::parse(*text);
}

std::optional<Json> CPage::Request(Json request) {
    const std::int64_t id = m_nextId++;
    request["id"] = id;
    if (!SendText(request.dump()))
        return std::nullopt;
    // One deadline covers the whole wait, however many events arrive in between. The time left is
    // cut to whole milliseconds, so 0.6 ms counts as 0 and ends it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        bool ended = false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        const std::optional<std::string> text = ReadText(left, &ended);
        if (!text)
            return std::nullopt;
        Json message = Json::parse(*text);
        // contains() goes first because [] on a non-const Json would add a null id to an event
        // that is about to be kept.
        if (message.contains("id") && message["id"] == id)
            return message;
        m_kept.push_back(std::move(message));
    }
}

std::optional<Json> CPage::WaitForEvent(const std::string& name, std::chrono::milliseconds limit) {
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->value("event", "") == name) {
            Json event = std::move(*it);
            m_kept.erase(it);
            return event;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        bool ended = false;
        const std::optional<std::string> text = ReadText(left, &ended);
        if (!text)
            return std::nullopt;
        Json message = Json::parse(*text);
        if (message.value("event", "") == name)
            return message;
        m_kept.push_back(std::move(message));
    }
}

// Messages that arrive meanwhile are read and discarded, not kept.
bool CPage::WaitForEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        bool ended = false;
        if (!ReadText(left, &ended))
            return ended;
    }
}

void CPage::Drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(m_ws).socket().close(ignored);
    m_connected = false;
}

HttpAnswer HttpGet(std::uint16_t port, const std::string& target) {
    HttpAnswer answer;
    asio::io_context io;
    tcp::socket socket(io);
    beast::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec)
        return answer;
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(socket, request, ec);
    if (ec)
        return answer;
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response, ec);
    if (ec && ec != http::error::end_of_stream)
        return answer;
    answer.status = response.result_int();
    answer.contentType = std::string(response[http::field::content_type]);
    answer.body = response.body();
    return answer;
}

}  // namespace qlpos::test
