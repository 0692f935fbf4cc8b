#include "tests/bridge/site.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <thread>

namespace qlpos::test {

namespace {
namespace site_asio = boost::asio;
namespace site_http = boost::beast::http;
using SiteTcp = site_asio::ip::tcp;
}  // namespace

struct CSite::State {
    std::string page;
    site_asio::io_context io;
    SiteTcp::acceptor acceptor{io, SiteTcp::endpoint(site_asio::ip::make_address("127.0.0.1"), 0)};
    std::thread thread;

    void Accept() {
        acceptor.async_accept([this](boost::beast::error_code ec, SiteTcp::socket socket) {
            if (ec)
                return;
            // One small page to a browser on loopback: answered in line.
            boost::beast::flat_buffer buffer;
            site_http::request<site_http::string_body> request;
            site_http::read(socket, buffer, request, ec);
            if (!ec) {
                site_http::response<site_http::string_body> response(site_http::status::ok, 11);
                response.set(site_http::field::content_type, "text/html; charset=utf-8");
                response.keep_alive(false);
                response.body() = request.target() == "/" ? page : "";
                response.prepare_payload();
                site_http::write(socket, response, ec);
            }
            Accept();
        });
    }
};

CSite::CSite(std::string page) : m_state(std::make_unique<State>()) {
    m_state->page = std::move(page);
    m_state->Accept();
    m_state->thread = std::thread([state = m_state.get()] { state->io.run(); });
}

CSite::~CSite() {
    m_state->io.stop();
    m_state->thread.join();
}

std::uint16_t CSite::Port() const {
    return m_state->acceptor.local_endpoint().port();
}

}  // namespace qlpos::test
