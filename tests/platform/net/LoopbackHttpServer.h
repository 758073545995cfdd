#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelm::net::test {

// A small HTTP server on 127.0.0.1 for download tests: one thread, one
// connection at a time, every response closes its connection. It listens on
// a port of the system's choosing and stops when destroyed.
class LoopbackHttpServer {
public:
    struct Request {
        std::string path;
        std::string userAgent;
    };

    // One request being answered on the server's thread.
    class Exchange {
    public:
        Exchange(int socket, std::string path, const std::atomic<bool>& stopping)
            : m_socket(socket), m_path(std::move(path)), m_stopping(stopping) {}
        const std::string& Path() const { return m_path; }
        // Status line, Content-Length, Connection: close, the extra header
        // lines (each ending in CRLF), then the body.
        bool Respond(int status, std::string_view body, std::string_view extraHeaders = {});
        // Raw bytes; false once the client has gone.
        bool Send(std::string_view bytes);
        // Waits until the client closes the connection, at most `limit`.
        void WaitForClose(std::chrono::milliseconds limit);

    private:
        int m_socket;
        std::string m_path;
        const std::atomic<bool>& m_stopping;
    };

    using Handler = std::function<void(Exchange&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::string Url(std::string_view path) const;
    std::vector<Request> Requests() const;

private:
    void Serve();
    void Answer(int socket);

    Handler m_handler;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_lock;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

// A loopback port whose listener never accepts and whose queue is full, so a
// new connection attempt hangs until the client gives up.
class StalledLoopbackListener {
public:
    StalledLoopbackListener();
    ~StalledLoopbackListener();
    StalledLoopbackListener(const StalledLoopbackListener&) = delete;
    StalledLoopbackListener& operator=(const StalledLoopbackListener&) = delete;

    std::uint16_t Port() const { return m_port; }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_waiting;
};

// A loopback port that nothing listens on.
std::uint16_t ClosedLoopbackPort();

}  // namespace kelm::net::test
