/*
 * Runs a small HTTP/1.1 server on the loopback interface for tests. The constructor binds a port
 * the kernel chooses and starts one thread that accepts a single connection at a time. That thread
 * reads the request head, records its path and User-Agent under a mutex, and passes the socket to
 * the handler as an Exchange. Every wait polls in short steps and checks a shared stopping flag,
 * so the destructor can set the flag and join. Alongside it are a listener whose queue is already
 * full and a port with nothing listening, for clients that must get no answer or a refusal.
 */
#include "tests/platform/net/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace kelm::net::test {

namespace {

// Polling step; it bounds how long a loop takes to notice the stopping flag.
constexpr int kPollMs = 20;
// A head that grows past this size without a blank line is abandoned.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
constexpr auto kRequestDeadline = std::chrono::seconds(5);

// Port 0 lets the kernel pick a free port, and getsockname reads back which one it chose. On
// failure the socket is closed before throwing.
int OpenLoopbackSocket(std::uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Skips the request line and checks each later line. The name is compared case-insensitively and
// must be followed directly by a colon, and only leading spaces are stripped. For example,
// "user-agent: x" with the name "User-Agent" gives "x". An absent header gives an empty string.
std::string HeaderValue(std::string_view head, std::string_view name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        const std::string_view line = head.substr(at, head.find("\r\n", at) - at);
        if (line.size() > name.size() && line[name.size()] == ':') {
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) {
                same = std::tolower(static_cast<unsigned char>(line[i])) ==
                       std::tolower(static_cast<unsigned char>(name[i]));
            }
            if (same) {
                std::string_view value = line.substr(name.size() + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                return std::string(value);
            }
        }
    }
    return {};
}

// Status codes without a listed phrase get the generic "Status".
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// Content-Length comes from the body size and the connection is marked to close. extraHeaders goes
// in just before the blank line, so each header it holds must end in CRLF.
bool LoopbackHttpServer::Exchange::Respond(int status, std::string_view body, std::string_view extraHeaders) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
    head += extraHeaders;
    head += "\r\n";
    return Send(head) && Send(body);
}

// Repeats until every byte is sent, retrying on EINTR. MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE. A zero-byte send also counts as failure.
bool LoopbackHttpServer::Exchange::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Discards whatever the client sends until it closes or errors, the limit passes, or the server
// begins stopping.
void LoopbackHttpServer::Exchange::WaitForClose(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char scratch[256];
    while (!m_stopping.load() && std::chrono::steady_clock::now() < deadline) {
        pollfd item{m_socket, POLLIN, 0};
        if (::poll(&item, 1, kPollMs) > 0) {
            const ssize_t got = ::recv(m_socket, scratch, sizeof scratch, 0);
            if (got <= 0) return;
        }
    }
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listener = OpenLoopbackSocket(&m_port);
    if (::listen(m_listener, 16) != 0) {
        ::close(m_listener);
        throw std::runtime_error("listen failed");
    }
    m_thread = std::thread([this] { Serve(); });
}

// The flag must be set before the join, because the server thread leaves its polling loops only
// once it sees it.
LoopbackHttpServer::~LoopbackHttpServer() {
    m_stopping.store(true);
    m_thread.join();
    ::close(m_listener);
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

// Returns a copy under the lock, since the server thread appends to the list concurrently.
std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// Connections are served one after another, and each socket is closed once its handler returns.
void LoopbackHttpServer::Serve() {
    while (!m_stopping.load()) {
        pollfd item{m_listener, POLLIN, 0};
        if (::poll(&item, 1, kPollMs) <= 0) continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        Answer(socket);
        ::close(socket);
    }
}

// Reads only up to the blank line that ends the head; any body is left unread. It gives up
// silently on stopping, an oversize head, the deadline, or the peer closing. The request is
// recorded before the handler runs.
void LoopbackHttpServer::Answer(int socket) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (m_stopping.load() || head.size() > kMaxRequestBytes || std::chrono::steady_clock::now() > deadline) {
            return;
        }
        pollfd item{socket, POLLIN, 0};
        if (::poll(&item, 1, kPollMs) <= 0) continue;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const std::size_t pathStart = head.find(' ') + 1;
    // The path is the text between the first and second spaces, so "GET /a.png HTTP/1.1" gives
    // "/a.png".
    const std::size_t pathEnd = head.find(' ', pathStart);
    Request request{head.substr(pathStart, pathEnd - pathStart), HeaderValue(head, "User-Agent")};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
    }
    // The Exchange shares the stopping flag, so its WaitForClose ends when the server stops.
    Exchange exchange(socket, request.path, m_stopping);
    m_handler(exchange);
}

StalledLoopbackListener::StalledLoopbackListener() {
    m_listener = OpenLoopbackSocket(&m_port);
    // A backlog of 0 queues one connection; the next ones fill the queue,
    // after which the kernel drops new connection requests.
    if (::listen(m_listener, 0) != 0) {
        ::close(m_listener);
        throw std::runtime_error("listen failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    // The connects are non-blocking, so each returns at once while its handshake is still pending.
    // Three of them fill the queue of a listener that never accepts.
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        m_waiting.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Let the handshakes of the queued connections finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

StalledLoopbackListener::~StalledLoopbackListener() {
    for (const int fd : m_waiting) ::close(fd);
    ::close(m_listener);
}

// The port was free a moment ago and nothing listens on it once its socket is closed, so a
// connection to it is normally refused.
std::uint16_t ClosedLoopbackPort() {
    std::uint16_t port = 0;
    const int fd = OpenLoopbackSocket(&port);
    ::close(fd);
    return port;
}

}  // namespace kelm::net::test
