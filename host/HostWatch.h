#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelm::win {
class Window;
}

namespace kelm::host {

// Someone who looks at the host's window, as the display tests do, told of
// each moment worth a look once the screen shows it: a stream socket, the
// descriptor that KELM_HOST_WATCH_FD names, gets one line per moment and
// answers it with a line before the host goes on, so the screen holds still
// while it is looked at. The lines:
//   "shown WxH"   the window's first picture, before the script runs
//   "stroke N"    the lift of the Nth stroke written in the window, by any
//                 input, with what it drew
//   "size WxH"    the controls fill the window at its new client size
// (sizes in the window's pixels). A watcher that goes away is told no more.
// Without the variable there is no watch, and the host does nothing of this.
class HostWatch {
public:
    // Null when the environment names no open descriptor.
    static std::unique_ptr<HostWatch> FromEnvironment(win::Window& window);
    ~HostWatch();
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

    // The window has just shown its first picture.
    void Shown();
    // Noted where they happen, in the middle of the control's work; told from
    // the message loop, once what follows from them is painted.
    void StrokeEnded() noexcept;
    void Resized() noexcept;

private:
    class Loop;

    HostWatch(win::Window& window, int fd);
    void Note(unsigned message) noexcept;
    void OnNote(unsigned message);
    // Waits until the window's picture is on the screen, tells the line and
    // waits for the answer.
    void Tell(const std::string& line);
    void Drop();

    win::Window& m_window;
    int m_fd;
    std::unique_ptr<Loop> m_loop;
    std::uint64_t m_strokes = 0;
};

}  // namespace kelm::host
