/*
 * Runs one io_context on one network thread, where plain HTTP requests are answered and WebSocket
 * upgrades become sessions. An accepted socket goes to CHttpConnection, which reads a single
 * request and either replies and closes, or checks the upgrade and moves the socket into a
 * CWsSession. A session parses JSON requests, hands them to the device table and sends back the
 * answers. Device threads reach a session only through jobs posted to the io_context, so session
 * and table state needs no lock here. Start must build the table before the network thread runs,
 * and Stop must join that thread before it destroys the table.
 */
#include "bridge/server.h"

#include <atomic>
// Boost 1.74's coroutine header uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <deque>
#include <map>
#include <thread>

#include "bridge/device_table.h"
#include "bridge/log.h"
#include "bridge/web_files.h"
#include "vocabulary/values.h"

namespace qlpos::bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Outgoing messages a page has not taken yet: more means it stopped reading.
constexpr std::size_t kMaxQueued = 4096;
// An HTTP request is small: the handshake or a GET.
constexpr std::size_t kMaxHeader = 8192;
constexpr auto kHttpTimeout = std::chrono::seconds(10);

// The value of key in the query of target ("/ws?token=x"), or nullopt.
std::optional<std::string> QueryValue(std::string_view target, std::string_view key) {
    // For "/ws?a=1&token=x" and key "token", the pair "a=1" is skipped, then "token=x" matches and
    // gives "x". The first match wins, a key without '=' gives an empty string rather than
    // nullopt, and the value is returned as sent, with no percent-decoding.
    const auto question = target.find('?');
    if (question == std::string_view::npos)
        return std::nullopt;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == key)
            return std::string(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::string_view Path(std::string_view target) {
    // Without a '?' find gives npos and substr keeps the whole target. The result is a view into
    // the caller's text, so that text must outlive it.
    return target.substr(0, target.find('?'));
}

// Compares without stopping at the first difference, so the time says nothing of the token.
bool SameSecret(const std::string& a, const std::string& b) {
    // The length test is needed besides the loop: with a "abab" and b "ab" the wrapped index makes
    // each byte equal, and only the differing sizes refuse it. Differences are OR-ed in, so a
    // later match cannot clear an earlier one.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i % (b.empty() ? 1 : b.size())]);
    // An empty b matches nothing, not even an empty a. In the loop its index is i % 1, which is 0
    // and reads the string's terminator.
    return diff == 0 && !b.empty();
}

}  // namespace

// Owned by CServer and passed to connections as a raw pointer. The io_context is declared before
// the acceptor that is built on it, and config before both, so handlers destroyed along with the
// io_context still find the configuration in place.
struct CServer::State {
    explicit State(Config c) : config(std::move(c)) {}

    Config config;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread ioThread;
    std::shared_ptr<CMetrics> metrics = std::make_shared<CMetrics>();
    // Zero until Start has bound the socket. Atomic because Port may be called from a thread other
    // than the network thread, which reads it for the origin check.
    std::atomic<std::uint16_t> port{0};
    // Network thread only (and Stop's, once the network thread has ended).
    std::unique_ptr<CDeviceTable> table;
    std::uint64_t nextSession = 1;

    bool OriginAllowed(const std::string& origin) const {
        const std::string own = ":" + std::to_string(port.load());
        return config.OriginAllowed(origin) || origin == "http://127.0.0.1" + own ||
               origin == "http://localhost" + own;
    }

    void Accept();
};

namespace {

// The server's state outlives every connection: Stop joins the network thread first.
using StatePtr = CServer::State*;

// Kept alive by the shared_ptr that each pending read, write or handshake handler holds. After End
// closes the socket those handlers finish with an error, and the session is freed with the last of
// them.
class CWsSession : public std::enable_shared_from_this<CWsSession> {
  public:
    CWsSession(StatePtr state, tcp::socket socket, std::uint64_t id, std::string origin)
        : m_state(state),
          m_ws(std::move(socket)),
          m_id(id),
          m_origin(std::move(origin)),
          m_answers(std::make_shared<CErrorAnswers>()) {}

    void Start(http::request<http::string_body> request) {
        m_ws.read_message_max(m_state->config.maxMessage);
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.text(true);
        SessionLink link;
        std::weak_ptr<CWsSession> weak = weak_from_this();
        asio::io_context& io = m_state->io;
        // Posts to the network thread, so it may be called from another thread. The weak pointer
        // keeps the link from prolonging the session's life: a message for a session already gone
        // is dropped.
        link.send = [weak, &io](std::string message) {
            asio::post(io, [weak, message = std::move(message)]() mutable {
                if (auto self = weak.lock())
                    self->Send(std::move(message));
            });
        };
        link.answers = m_answers;
        link.cardData = m_state->config.CardAllowed(m_origin);
        link.answerBound = m_state->config.errorAnswer;
        // The session is registered before the handshake completes, so its first message finds it
        // in the table. If the handshake fails, End takes it out again.
        m_state->table->AddSession(m_id, std::move(link));
        m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec)
                return self->End("handshake failed: " + ec.message());
            self->Read();
        });
    }

  private:
    void Read() {
        m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::message_too_big)
                    return self->End("message over " +
                                     std::to_string(self->m_state->config.maxMessage) + " bytes");
                return self->End(ec == websocket::error::closed ? "closed by the page"
                                                                : ec.message());
            }
            self->Receive(beast::buffers_to_string(self->m_buffer.data()));
            // async_read appends to the buffer, so the message just handled must be removed or the
            // next one would be parsed joined to it.
            self->m_buffer.consume(self->m_buffer.size());
            // Also reached when Receive has ended the session. The read then fails on the closed
            // socket, and End returns at once because m_ended is set.
            self->Read();
        });
    }

    void Receive(const std::string& text) {
        // Parsing without exceptions yields a discarded value for malformed text. Such a message
        // is answered with an error and the session goes on.
        Json request = Json::parse(text, nullptr, false);
        if (request.is_discarded() || !request.is_object())
            return Send(R"({"error":"a message is one JSON object"})");
        // An answer to an ErrorEvent is handled before the id check, since it is no request: it
        // needs no id, does not count as pending and gets a reply only when it is rejected.
        if (const auto answer = request.find("answer"); answer != request.end()) {
            const auto response = request.find("ErrorResponse");
            const bool valid = answer->is_number_integer() && response != request.end() &&
                               response->is_number_integer() &&
                               (*response == OPOS_ER_RETRY || *response == OPOS_ER_CLEAR ||
                                *response == OPOS_ER_CONTINUEINPUT);
            if (!valid ||
                !m_answers->Answer(answer->get<std::int64_t>(), response->get<opos::Long>()))
                Send(Json{{"answer", request["answer"]}, {"error", "no such question"}}.dump());
            return;
        }
        const auto id = request.find("id");
        if (id == request.end() || !id->is_number_integer())
            return Send(R"({"error":"a request needs an integer id"})");
        // Limits calls in flight, not calls in total. With maxPending 2, a third request sent
        // before either answer is refused under its own id and not counted; once one answer is
        // out, the next request is taken.
        if (m_pending >= m_state->config.maxPending)
            return Send(Json{{"id", *id}, {"error", "too many pending calls"}}.dump());
        // Counted before Handle, which may answer at once. The matching decrement is in the posted
        // job, so both happen on the network thread and the counter needs no lock.
        ++m_pending;
        std::weak_ptr<CWsSession> weak = weak_from_this();
        asio::io_context& io = m_state->io;
        // Answered on the device's thread, or here at once for a request no device takes.
        m_state->table->Handle(m_id, std::move(request), [weak, &io](Json answer) {
            // Serialized on the thread that gives the answer, so only the finished text crosses
            // over and a large answer does not hold up the network thread.
            std::string text = vocabulary::Dump(answer);
            asio::post(io, [weak, text = std::move(text)]() mutable {
                if (auto self = weak.lock()) {
                    --self->m_pending;
                    self->Send(std::move(text));
                }
            });
        });
    }

    void Send(std::string message) {
        if (m_ended)
            return;
        // The message being written counts too: with 4096 in the queue, the next one ends the
        // session instead of being stored.
        if (m_queue.size() >= kMaxQueued)
            return End("the page does not read its messages");
        m_queue.push_back(std::move(message));
        // A stream allows one write at a time. A size of 1 means nothing was being written, so the
        // write starts here; otherwise the running write's handler goes on to this message.
        if (m_queue.size() == 1)
            Write();
    }

    void Write() {
        // The buffer refers to the front string without copying it, so that string stays in the
        // queue until the handler pops it. Adding to the back of a deque leaves it in place.
        m_ws.async_write(asio::buffer(m_queue.front()),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec)
                                 return self->End(ec.message());
                             self->m_queue.pop_front();
                             if (!self->m_queue.empty() && !self->m_ended)
                                 self->Write();
                         });
    }

    // The session is over: its devices are released and closed on their threads.
    void End(const std::string& why) {
        // Several handlers can fail for the same closed socket. Only the first one logs its reason
        // and drops the session.
        if (m_ended)
            return;
        m_ended = true;
        Log("session " + std::to_string(m_id) + " ended: " + why);
        m_answers->Close();
        m_state->table->DropSession(m_id);
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

    StatePtr m_state;
    websocket::stream<beast::tcp_stream> m_ws;
    const std::uint64_t m_id;
    const std::string m_origin;
    std::shared_ptr<CErrorAnswers> m_answers;
    beast::flat_buffer m_buffer;
    std::deque<std::string> m_queue;  // being written (the front) and waiting
    std::size_t m_pending = 0;        // requests not answered yet
    bool m_ended = false;
};

class CHttpConnection : public std::enable_shared_from_this<CHttpConnection> {
  public:
    CHttpConnection(StatePtr state, tcp::socket socket)
        : m_state(state), m_stream(std::move(socket)) {}

    void Start() {
        m_parser.emplace();
        m_parser->header_limit(kMaxHeader);
        m_parser->body_limit(kMaxHeader);
        // Set once, so reading the request and writing the reply share this one deadline. If the
        // read fails or times out, the handler does nothing and the connection is closed without a
        // reply.
        m_stream.expires_after(kHttpTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec)
                                 self->Route(self->m_parser->release());
                         });
    }

  private:
    void Route(http::request<http::string_body> request) {
        // Copied because Upgrade takes the request by move, and because the path below is a view
        // that needs text living to the end of this method.
        const std::string target(request.target());
        if (websocket::is_upgrade(request))
            return Upgrade(std::move(request));
        if (request.method() != http::verb::get)
            return Reply(http::status::method_not_allowed, "text/plain", "GET only\n");
        const std::string_view path = Path(target);
        if (path == "/")
            return Reply(http::status::ok, "text/html; charset=utf-8", std::string(kDemoPage));
        if (path == "/qlpos.js")
            return Reply(http::status::ok, "text/javascript; charset=utf-8",
                         std::string(kClientScript), true);
        if (path == "/health") {
            const Json health{{"status", "ok"}, {"sessions", m_state->table->SessionCount()}};
            return Reply(http::status::ok, "application/json", health.dump() + "\n");
        }
        if (path == "/metrics") {
            // As the devices' threads last saw them: a device busy in a long call does not
            // hold up the scrape.
            return Reply(http::status::ok, "text/plain; version=0.0.4",
                         m_state->metrics->Render(m_state->table->Sample()));
        }
        Reply(http::status::not_found, "text/plain", "not found\n");
    }

    void Upgrade(http::request<http::string_body> request) {
        const std::string origin(request[http::field::origin]);
        const std::string target(request.target());
        std::string refusal;
        if (Path(target) != "/ws")
            refusal = "not the WebSocket path";
        else if (!m_state->OriginAllowed(origin))
            refusal = "origin not allowed";
        else if (!m_state->config.token.empty() &&
                 !SameSecret(QueryValue(target, "token").value_or(""), m_state->config.token))
            refusal = "wrong or missing token";
        else if (m_state->table->SessionCount() >= m_state->config.maxSessions)
            refusal = "too many sessions";
        // The checks above stop at the first reason found, so a page with a wrong origin is not
        // told whether its token was right. The reason goes to the log and to the page alike.
        if (!refusal.empty()) {
            m_state->metrics->Connection(true);
            Log("refused " + (origin.empty() ? std::string("a page without origin") : origin) +
                ": " + refusal);
            return Reply(http::status::forbidden, "text/plain", refusal + "\n");
        }
        // Counted as accepted once the checks pass, before the handshake itself, so one that fails
        // later still counts here.
        m_state->metrics->Connection(false);
        const std::uint64_t id = m_state->nextSession++;
        Log("session " + std::to_string(id) + " from " + origin);
        m_stream.expires_never();
        auto session = std::make_shared<CWsSession>(m_state, m_stream.release_socket(), id, origin);
        session->Start(std::move(request));
    }

    void Reply(http::status status, const char* type, std::string body, bool shared = false) {
        // async_write only refers to the response, so the handler shares ownership to keep it
        // alive until the write is done.
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        // The client is imported as a module by pages of other origins, which needs this.
        if (shared)
            response->set(http::field::access_control_allow_origin, "*");
        response->set(http::field::server, "qlpos-bridge");
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->keep_alive(false);
        response->body() = std::move(body);
        // Derives Content-Length from the body, so it must come after the body is set.
        response->prepare_payload();
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          });
    }

    StatePtr m_state;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
};

}  // namespace

void CServer::State::Accept() {
    acceptor.async_accept([self = this](beast::error_code ec, tcp::socket socket) {
        // A cancelled or closed acceptor ends the loop. After another error no connection is made,
        // and accepting goes on.
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open())
            return;
        if (!ec)
            std::make_shared<CHttpConnection>(self, std::move(socket))->Start();
        self->Accept();
    });
}

CServer::CServer(Config config) : m_state(std::make_unique<State>(std::move(config))) {}

CServer::~CServer() {
    Stop();
}

bool CServer::Start(std::string* error) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(m_state->config.address, ec);
    if (ec) {
        *error = "not an address: " + m_state->config.address;
        return false;
    }
    const tcp::endpoint endpoint(address, m_state->config.port);
    m_state->acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if those before it succeeded, so ec still holds the first failure when
    // the message is built.
    if (!ec)
        m_state->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_state->acceptor.bind(endpoint, ec);
    if (!ec)
        m_state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = "cannot listen on " + m_state->config.address + ":" +
                 std::to_string(m_state->config.port) + ": " + ec.message();
        return false;
    }
    // Asked of the socket, since for a configured port 0 the system chooses the number at bind.
    m_state->port = m_state->acceptor.local_endpoint().port();
    asio::io_context& io = m_state->io;
    m_state->table = std::make_unique<CDeviceTable>(
        m_state->metrics, m_state->config.maxDevices,
        [&io](std::function<void()> job) { asio::post(io, std::move(job)); });
    // Queued before the thread starts: run returns as soon as it has no work, and the pending
    // accept is what keeps it going.
    m_state->Accept();
    m_state->ioThread = std::thread([state = m_state.get()] { state->io.run(); });
    return true;
}

std::uint16_t CServer::Port() const {
    return m_state->port.load();
}

void CServer::Stop() {
    // The thread is joinable only between a successful Start and the first Stop, so a repeated
    // Stop, or the destructor's after a failed Start, does nothing.
    if (!m_state->ioThread.joinable())
        return;
    // The network thread stops first, so nothing posts device jobs any more; then the devices
    // are closed on their own threads, and the sessions go with the network context.
    m_state->io.stop();
    m_state->ioThread.join();
    // The io_context still exists here, so whatever the closing devices post to it is queued,
    // though no longer run.
    m_state->table.reset();
}

}  // namespace qlpos::bridge
