/*
 * Reports moments to a watcher over the socket named by KELM_HOST_WATCH_FD, blocking until each
 * report is answered. Stroke ends and resizes are only posted from where they happen to a
 * message-only Loop window. That window calls OnNote back from the message loop, and OnNote sends
 * the line through Tell, while Shown tells directly.
 */
#include "host/HostWatch.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace kelm::host {

namespace {

constexpr win::UINT kStrokeEnded = win::WM_USER + 0x200;
constexpr win::UINT kResized = win::WM_USER + 0x201;

}  // namespace

// A message-only window: what is noted reaches it behind the messages the
// control had queued by then, and its paints are served before it is told.
class HostWatch::Loop final : public win::Window {
public:
    explicit Loop(HostWatch& watch) : m_watch(watch) {}
    ~Loop() override { Destroy(); }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM, win::LPARAM) override {
        if (message == kStrokeEnded || message == kResized) m_watch.OnNote(message);
        return 0;
    }

private:
    HostWatch& m_watch;
};

std::unique_ptr<HostWatch> HostWatch::FromEnvironment(win::Window& window) {
    const char* text = std::getenv("KELM_HOST_WATCH_FD");
    if (text == nullptr) return nullptr;
    int fd = -1;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, fd);
    // F_GETFD fails on a closed descriptor, so a variable naming one yields no watch.
    if (error != std::errc() || at != end || fd < 0 || ::fcntl(fd, F_GETFD) < 0) return nullptr;
    std::unique_ptr<HostWatch> watch(new HostWatch(window, fd));
    // A watch is returned only when its Loop window exists.
    if (!watch->m_loop->Create()) return nullptr;
    return watch;
}

HostWatch::HostWatch(win::Window& window, int fd)
    : m_window(window), m_fd(fd), m_loop(std::make_unique<Loop>(*this)) {}

HostWatch::~HostWatch() { Drop(); }

void HostWatch::Shown() {
    Tell("shown " + std::to_string(m_window.GetClientWidth()) + "x" + std::to_string(m_window.GetClientHeight()));
}

void HostWatch::StrokeEnded() noexcept { Note(kStrokeEnded); }

void HostWatch::Resized() noexcept { Note(kResized); }

void HostWatch::Note(unsigned message) noexcept {
    if (m_fd < 0) return;
    try {
        m_loop->PostMessage(message, 0, 0);
    } catch (...) {
        // Out of memory: this moment goes untold, and the watcher's wait for it ends in its time-out.
    }
}

void HostWatch::OnNote(unsigned message) {
    if (message == kStrokeEnded) {
        // The count rises with each stroke note handled, so the Nth line names the Nth stroke.
        Tell("stroke " + std::to_string(++m_strokes));
    } else {
        Tell("size " + std::to_string(m_window.GetClientWidth()) + "x" + std::to_string(m_window.GetClientHeight()));
    }
}

void HostWatch::Tell(const std::string& line) {
    if (m_fd < 0) return;
    m_window.WaitUntilOnScreen();
    const std::string text = line + "\n";
    for (std::size_t sent = 0; sent < text.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A partial send
        // continues from `sent`, and an error or a zero-byte send drops the watch.
        const ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Drop();
        sent += static_cast<std::size_t>(n);
    }
    // The answer: one line, whatever it says.
    for (char c = 0; c != '\n';) {
        // Reading one byte at a time takes nothing from the socket past the answer's newline. An
        // end of stream or an error drops the watch.
        const ssize_t n = ::recv(m_fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Drop();
    }
}

void HostWatch::Drop() {
    if (m_fd < 0) return;
    ::close(m_fd);
    // With -1 stored, later Note and Tell calls return at once.
    m_fd = -1;
}

}  // namespace kelm::host
