/*
 * Runs a small HTTP server on a thread of its own. Accept() takes a connection, starts reading its
 * request and queues the next accept; a request that was read goes to Answer(), which writes one
 * response and lets the connection go. The page is set before the thread starts and only read
 * afterwards, so it needs no lock.
 */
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
    // Port 0 lets the system pick a free port. It is bound while State is constructed, so Port()
    // can be asked at once.
    SiteTcp::acceptor acceptor{io, SiteTcp::endpoint(site_asio::ip::make_address("127.0.0.1"), 0)};
    std::thread thread;

    void Accept() {
        acceptor.async_accept([this](boost::beast::error_code ec, SiteTcp::socket socket) {
            if (ec)
                return;
            // A browser opens connections ahead that it may never use: each is read on its own.
            auto visit = std::make_shared<Visit>(std::move(socket));
            // The handlers hold visit, which keeps its socket and buffers alive until the read and
            // the write are done.
            site_http::async_read(visit->socket, visit->buffer, visit->request,
                                  [this, visit](boost::beast::error_code readError, std::size_t) {
                                      if (!readError)
                                          Answer(visit);
                                  });
            Accept();
        });
    }

    struct Visit {
        explicit Visit(SiteTcp::socket s) : socket(std::move(s)) {}
        SiteTcp::socket socket;
        boost::beast::flat_buffer buffer;
        site_http::request<site_http::string_body> request;
        site_http::response<site_http::string_body> response;
    };

    void Answer(const std::shared_ptr<Visit>& visit) {
        visit->response.result(site_http::status::ok);
        visit->response.version(11);
        visit->response.set(site_http::field::content_type, "text/html; charset=utf-8");
        visit->response.keep_alive(false);
        // The target is compared whole: "/" gets the page, "/?a=1" or "/favicon.ico" an empty
        // body, still with status 200.
        visit->response.body() = visit->request.target() == "/" ? page : "";
        visit->response.prepare_payload();
        site_http::async_write(visit->socket, visit->response,
                               [visit](boost::beast::error_code, std::size_t) {});
    }
};

CSite::CSite(std::string page) : m_state(std::make_unique<State>()) {
    m_state->page = std::move(page);
    // run() returns at once when nothing is pending, so the first accept is queued before the
    // thread starts.
    m_state->Accept();
    m_state->thread = std::thread([state = m_state.get()] { state->io.run(); });
}

CSite::~CSite() {
    // stop() makes run() return although an accept is pending; the join has to come before the
    // state the thread uses is destroyed.
    m_state->io.stop();
    m_state->thread.join();
}

std::uint16_t CSite::Port() const {
    return m_state->acceptor.local_endpoint().port();
}

}  // namespace qlpos::test
