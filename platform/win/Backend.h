#pragma once

namespace kelm::win {

// Where windows of ours live: in memory only (headless), or on a display
// through GTK 4.
enum class BackendKind { Headless, Gtk };

// What a host asks for. Auto takes GTK when a display can be opened, else
// headless. The environment variable KELM_HEADLESS=1 forces headless whatever
// is asked, so tests and scripts can run without a display.
enum class BackendRequest { Auto, Headless, Gtk };

// Picks the backend once for the process, on the thread that will run the
// user interface; later calls return the choice made. With GTK the calling
// thread becomes the GTK thread: GTK is initialised there and its queue is
// served from inside the GLib default main context (see MessagePump.h), so a
// host that runs GLib's or GTK's own loop still dispatches our messages.
// A GTK request without a display falls back to headless.
//
// A process that never calls this stays headless.
BackendKind InitBackend(BackendRequest request = BackendRequest::Auto);

// The backend in force (headless before InitBackend).
BackendKind CurrentBackend();

// Device pixels per GTK unit on the screen where a new window opens (GDK_SCALE
// or the monitor's scale); 1 headless. Call on the GTK thread.
int DisplayScale();

// True on the thread that InitBackend made the GTK thread. Only there do
// windows get a real GTK widget; windows made on other threads are headless.
bool IsGtkThread();

}  // namespace kelm::win
