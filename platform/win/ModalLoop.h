#pragma once

namespace kelm::win {

// A nested loop for a modal dialog: Run dispatches the thread's messages
// (and, on the GTK thread, GTK's events, as a nested GLib loop would) until
// End is called, typically from a handler that Run itself dispatched. Loops
// nest: a handler inside one may run another; each returns when its own End
// comes. Run and End on the loop's own thread.
class ModalLoop {
public:
    // End's result; -1 when WM_QUIT ended the loop, in which case the quit
    // stays pending for the loop outside.
    int Run();
    void End(int result);
    bool IsRunning() const { return m_running; }

private:
    bool m_running = false;
    bool m_ended = false;
    int m_result = 0;
};

}  // namespace kelm::win
