#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Codecs.h"
#include "tests/host/HostProcess.h"
#include "tests/host/PngCompare.h"
#include "tests/host/XDisplay.h"

namespace kelm::host {
namespace {

using namespace testing;
using std::chrono::milliseconds;

const std::string kHost = KELM_HOST_PATH;
const std::string kSource = KELM_SOURCE_DIR;
// Under LeakSanitizer, the host runs with the libraries' leak list.
const std::vector<std::string> kEnvironment = {"KELM_REGISTRY=/nonexistent/kelm/registry", "KELM_URL_LOADING=0",
                                               "LSAN_OPTIONS=" KELM_LSAN_OPTIONS};

void SavePng(const gfx::Bitmap& picture, const std::string& name) {
    const char* dir = std::getenv("KELM_SCREENSHOT_DIR");
    const std::string path = (dir != nullptr ? std::string(dir) + "/" : ::testing::TempDir()) + name;
    std::vector<std::uint8_t> png;
    if (gfx::codec::EncodePng(picture, &png) == gfx::Status::Ok) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                     static_cast<std::streamsize>(png.size()));
    }
}

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A user's session: no accessibility setting of the test runner's, so the
// host's own start-up is what the test sees.
std::vector<std::string> UserEnvironment(std::vector<std::string> extra = {}) {
    std::vector<std::string> environment = kEnvironment;
    environment.push_back("GTK_A11Y");
    environment.push_back("NO_AT_BRIDGE");
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// Far beyond what the host takes on a loaded machine or under a sanitizer:
// a safeguard that turns a hang into a failure, never a pace.
constexpr milliseconds kScreenWait{20000};

bool IsWhite(const gfx::Bitmap& picture) {
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            gfx::ARGB color = 0;
            if (picture.GetPixel(x, y, &color) != gfx::Status::Ok || (color & 0xFFFFFF) != 0xFFFFFF) return false;
        }
    }
    return true;
}

// Whether the window found last shows the control's white canvas around
// (x, y) of it, so a press there reaches the control. Pure white over a block
// is drawn by the host alone, and only in a frame laid out with the control
// at that size (GTK's own background is not white, nor is what a window
// shows before its first frame): the canvas is in place.
bool ShowsCanvasAt(XDisplay& x, int left, int top, int atX, int atY) {
    const int blockX = std::max(0, atX - 7);
    const int blockY = std::max(0, atY - 7);
    const auto block = x.Grab(left + blockX, top + blockY, atX - blockX + 1, atY - blockY + 1);
    return block != nullptr && IsWhite(*block);
}

// The watched host's window at the moment it tells `signal` ("shown WxH" or
// "size WxH"), held there: on the server at that size, with the canvas at (x, y).
::testing::AssertionResult CanvasShownAt(HostProcess& host, XDisplay& x, const std::string& signal, int atX, int atY,
                                         int* left, int* top) {
    if (!host.WaitForSignal(signal, kScreenWait)) {
        return ::testing::AssertionFailure() << "the host never told " << signal << "\n"
                                             << host.Output() << host.Errors();
    }
    if (host.Signal() != signal) return ::testing::AssertionFailure() << "told " << host.Signal();
    int width = 0, height = 0;
    if (!x.FindWindow("KELMPen", left, top, &width, &height)) {
        return ::testing::AssertionFailure() << "at " << signal << " no window is on the server";
    }
    if (signal.substr(signal.find(' ') + 1) != std::to_string(width) + "x" + std::to_string(height)) {
        return ::testing::AssertionFailure() << "at " << signal << " the window is " << width << "x" << height;
    }
    if (!ShowsCanvasAt(x, *left, *top, atX, atY)) {
        return ::testing::AssertionFailure() << "at " << signal << " no canvas at " << atX << "," << atY;
    }
    return ::testing::AssertionSuccess();
}

// A hand's drag: 20 px at most every 30 ms, from (x0, y0) to (x1, y1) of the
// window. The server gives the events those times, as a mouse's come: the
// test does not wait for them, and nothing it checks hangs on when they land.
void Drag(XDisplay& x, int left, int top, int x0, int y0, int x1, int y1) {
    x.MovePointer(left + x0, top + y0);
    x.Button(true, milliseconds(50));
    const int steps = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 20);
    for (int i = 1; i <= steps; ++i) {
        x.MovePointer(left + x0 + (x1 - x0) * i / steps, top + y0 + (y1 - y0) * i / steps, milliseconds(30));
    }
    x.Button(false, milliseconds(30));
}

bool IsInk(const gfx::Bitmap& picture, int x, int y) {
    gfx::ARGB color = 0;
    return picture.GetPixel(x, y, &color) == gfx::Status::Ok && (color & 0xFF) < 0x80;
}

// write.js in a GTK window, as a new user runs it: a drag with the mouse
// writes and prints one line, closing the window ends it, and nothing else
// is printed but the note that the window stays open.
TEST(KelmpenHostDisplay, MouseDragsInWriteJsDrawAndPrintOneLineEach) {
    XDisplay x;
    ASSERT_TRUE(x.IsOpen());
    const std::string folder = MakeTempFolder("write");
    HostProcess host;
    ASSERT_TRUE(host.StartWatched(kHost, {"--size", "640x480", kSource + "/examples/write.js", "1"}, folder,
                                  UserEnvironment()));
    int left = 0, top = 0;
    ASSERT_TRUE(CanvasShownAt(host, x, "shown 640x480", 150, 240, &left, &top));
    const auto before = x.Grab(left, top, 640, 480);
    ASSERT_NE(before, nullptr);
    host.Go();
    ASSERT_TRUE(host.WaitForOutput("the window stays open")) << host.Output() << host.Errors();

    // Each stroke looked at once its lift is on the screen, the host holding there.
    Drag(x, left, top, 150, 240, 450, 270);
    ASSERT_TRUE(host.WaitForSignal("stroke ", kScreenWait)) << host.Output() << host.Errors();
    EXPECT_EQ(host.Signal(), "stroke 1");
    const auto first = x.Grab(left, top, 640, 480);
    ASSERT_NE(first, nullptr);
    host.Go();
    Drag(x, left, top, 150, 350, 450, 350);
    ASSERT_TRUE(host.WaitForSignal("stroke ", kScreenWait)) << host.Output() << host.Errors();
    EXPECT_EQ(host.Signal(), "stroke 2");
    const auto after = x.Grab(left, top, 640, 480);
    ASSERT_NE(after, nullptr);
    SavePng(*after, "kelmpen-host-write.png");
    host.Go();
    ASSERT_TRUE(host.WaitForOutput("stroke 2: ", kScreenWait)) << host.Output();

    const std::string& out = host.Output();
    EXPECT_NE(out.find("stroke 1: "), std::string::npos);
    EXPECT_NE(out.find(" points from 150,240 to 450,270"), std::string::npos) << out;
    EXPECT_NE(out.find(" points from 150,350 to 450,350"), std::string::npos) << out;
    EXPECT_NE(out.find("\nwrite.js has finished; the window stays open until you close it.\nstroke 1: "),
              std::string::npos)
        << "the window is left open after the script, and that is said:\n"
        << out;
    EXPECT_EQ(CountOf(out, "\n"), 4u) << "the pen type, that the window stays open, then one line per stroke:\n"
                                      << out;

    // Ink where the drags went, once they went, nothing away from them.
    EXPECT_FALSE(IsInk(*before, 300, 255));
    EXPECT_TRUE(IsInk(*first, 300, 255));
    EXPECT_FALSE(IsInk(*first, 300, 350)) << "the second drag is yet to come";
    EXPECT_TRUE(IsInk(*after, 300, 255));
    EXPECT_TRUE(IsInk(*after, 300, 350));
    EXPECT_FALSE(IsInk(*after, 300, 100));

    ASSERT_TRUE(x.CloseFoundWindow());
    EXPECT_EQ(host.Wait(std::chrono::seconds(30)), 0) << host.Errors();
    EXPECT_EQ(host.Errors(), "") << "a normal run and exit print nothing else";
}

// The window resized by the user: the control fills it, and a drag at the
// far corner writes there.
TEST(KelmpenHostDisplay, AResizedWindowIsFilledByTheControlToItsFarCorner) {
    XDisplay x;
    ASSERT_TRUE(x.IsOpen());
    const std::string folder = MakeTempFolder("resize");
    HostProcess host;
    ASSERT_TRUE(host.StartWatched(kHost, {"--size", "400x300", kSource + "/examples/write.js", "1"}, folder,
                                  UserEnvironment()));
    int left = 0, top = 0;
    ASSERT_TRUE(CanvasShownAt(host, x, "shown 400x300", 200, 150, &left, &top));
    host.Go();
    ASSERT_TRUE(host.WaitForOutput("writing with pen type 1")) << host.Output() << host.Errors();
    ASSERT_TRUE(x.ResizeFoundWindow(700, 500));
    ASSERT_TRUE(CanvasShownAt(host, x, "size 700x500", 690, 490, &left, &top)) << "the control fills the window";
    host.Go();

    Drag(x, left, top, 540, 400, 690, 490);
    ASSERT_TRUE(host.WaitForSignal("stroke ", kScreenWait)) << host.Output() << host.Errors();
    EXPECT_EQ(host.Signal(), "stroke 1");
    const auto after = x.Grab(left, top, 700, 500);
    ASSERT_NE(after, nullptr);
    SavePng(*after, "kelmpen-host-resized.png");
    host.Go();
    ASSERT_TRUE(host.WaitForOutput("stroke 1: ", kScreenWait)) << host.Output();
    EXPECT_NE(host.Output().find(" to 690,490"), std::string::npos) << host.Output();
    EXPECT_TRUE(IsInk(*after, 615, 445));
    EXPECT_FALSE(IsInk(*after, 615, 100));

    ASSERT_TRUE(x.CloseFoundWindow());
    EXPECT_EQ(host.Wait(std::chrono::seconds(30)), 0) << host.Errors();
    EXPECT_EQ(host.Errors(), "");
}

// On a screen scaled by 2 the control works in the screen's pixels: the
// window's snapshot has as many pixels as the window on the screen, shows
// the same as the screen, and its ink is as sharp as that of a control of
// that many pixels on an unscaled screen.
TEST(KelmpenHostDisplay, OnAScaledScreenTheControlDrawsInDevicePixels) {
    XDisplay x;
    ASSERT_TRUE(x.IsOpen());
    const std::string folder = MakeTempFolder("scaled");
    std::ofstream(folder + "/strokes.js")
        << "control.SelectPen(1);\n"
           "host.pen([[60, 80, 0.3, 0], [200, 120, 0.8, 40], [400, 300, 0.9, 40], [560, 400, 0.5, 40]],"
           " {fast: true});\n"
           "host.pen([[100, 400, 0.6, 0], [300, 380, 0.6, 60], [580, 90, 0.6, 60]], {fast: true});\n"
           "print('snapshot', host.snapshot(host.args[0]));\n"
           "host.on('OnTouch', function (s, x, y) { if (s === 2) print('up at ' + x + ',' + y); });\n";
    std::string output, errors;
    ASSERT_EQ(RunHost(kHost, {"--headless", "--size", "640x480", "strokes.js", "unscaled.png"}, folder, &output,
                      &errors, kEnvironment),
              0)
        << output << errors;

    HostProcess host;
    ASSERT_TRUE(host.StartWatched(kHost, {"--size", "320x240", "strokes.js", "scaled.png"}, folder,
                                  UserEnvironment({"GDK_SCALE=2"})));
    int left = 0, top = 0;
    ASSERT_TRUE(CanvasShownAt(host, x, "shown 640x480", 620, 460, &left, &top)) << "320 x 240 at twice the pixels";
    host.Go();
    // What the screen shows once the script's last stroke is on it, before the snapshot.
    ASSERT_TRUE(host.WaitForSignal("stroke 2", kScreenWait)) << host.Output() << host.Errors();
    const auto screen = x.Grab(left, top, 640, 480);
    ASSERT_NE(screen, nullptr);
    host.Go();
    ASSERT_TRUE(host.WaitForOutput("snapshot true")) << host.Output() << host.Errors();
    const auto scaled = ReadPng(folder + "/scaled.png");
    const auto unscaled = ReadPng(folder + "/unscaled.png");
    ASSERT_NE(scaled, nullptr);
    ASSERT_NE(unscaled, nullptr);
    ASSERT_EQ(scaled->GetWidth(), 640);
    ASSERT_EQ(scaled->GetHeight(), 480);
    SavePng(*scaled, "kelmpen-host-scaled.png");
    EXPECT_GT(InkedShare(*scaled), 0.005);
    EXPECT_LT(DifferingShare(*scaled, *screen, 16), 0.001) << "the snapshot is what the screen shows";
    EXPECT_LT(DifferingShare(*scaled, *unscaled, 16), 0.001) << "as sharp as unscaled";

    // The pointer counts the same pixels.
    Drag(x, left, top, 560, 440, 620, 460);
    ASSERT_TRUE(host.WaitForSignal("stroke 3", kScreenWait)) << host.Output() << host.Errors();
    host.Go();
    ASSERT_TRUE(host.WaitForOutput("up at ", kScreenWait)) << host.Output();
    EXPECT_NE(host.Output().find("up at 620,460"), std::string::npos) << host.Output();

    ASSERT_TRUE(x.CloseFoundWindow());
    EXPECT_EQ(host.Wait(std::chrono::seconds(30)), 0) << host.Errors();
    EXPECT_EQ(host.Errors(), "");
}

// A script that keeps the host busy before it pumps: the window shows the
// control from the moment it appears, and goes on showing it meanwhile.
TEST(KelmpenHostDisplay, TheWindowShowsTheControlFromItsFirstFrame) {
    XDisplay x;
    ASSERT_TRUE(x.IsOpen());
    const std::string folder = MakeTempFolder("first-frame");
    // Busy without pumping until the test has looked: it leaves go.png.
    std::ofstream(folder + "/busy.js") << "print('busy');\n"
                                          "while (!control.LoadImage('go.png')) {}\n"
                                          "print('done');\n";
    x.WatchTopLevels();
    HostProcess host;
    ASSERT_TRUE(host.StartWatched(kHost, {"--exit", "--size", "640x480", "busy.js"}, folder, UserEnvironment()));
    // The first picture the server shows, grabbed as soon as it has mapped the window.
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x.WaitForMapped("KELMPen", kScreenWait, &left, &top, &width, &height)) << "no window came";
    const auto first = x.Grab(left, top, width, height);
    ASSERT_NE(first, nullptr);
    SavePng(*first, "kelmpen-host-first-frame.png");
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(IsWhite(*first)) << "the control's empty canvas, not an empty window";
    // The host's first frame drawn, the script not yet run.
    ASSERT_TRUE(host.WaitForSignal("shown", kScreenWait)) << host.Output() << host.Errors();
    EXPECT_EQ(host.Signal(), "shown 640x480");
    const auto shown = x.Grab(left, top, width, height);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(IsWhite(*shown));
    host.Go();
    ASSERT_TRUE(host.WaitForOutput("busy")) << host.Output() << host.Errors();
    const auto whileBusy = x.Grab(left, top, width, height);
    ASSERT_NE(whileBusy, nullptr);
    EXPECT_TRUE(IsWhite(*whileBusy));
    EXPECT_EQ(host.Output().find("done"), std::string::npos) << "looked at while the script was busy";
    // The picture the script waits for, whole when it appears.
    std::vector<std::uint8_t> png;
    ASSERT_EQ(gfx::codec::EncodePng(*whileBusy, &png), gfx::Status::Ok);
    std::ofstream(folder + "/go.png.part", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ASSERT_EQ(std::rename((folder + "/go.png.part").c_str(), (folder + "/go.png").c_str()), 0);
    EXPECT_EQ(host.Wait(std::chrono::seconds(60)), 0) << host.Errors();
    EXPECT_NE(host.Output().find("done"), std::string::npos);
    EXPECT_EQ(host.Output().find("stays open"), std::string::npos) << "--exit ends the host after the script";
    EXPECT_EQ(host.Errors(), "");
}

// Places a person watching the demo looks at: the four strokes of 木 (the
// horizontal, the vertical, the falling left and the falling right), the
// Chinese brush pen's stroke, the brush's and the watercolour's.
struct DemoStrokes {
    bool horizontal, vertical, left, right, chinese, brush, watercolour;
    static DemoStrokes Of(const gfx::Bitmap& picture) {
        const auto blue = [&](int x, int y) {
            gfx::ARGB color = 0;
            return picture.GetPixel(x, y, &color) == gfx::Status::Ok && (color & 0xFF) > 0x80 &&
                   ((color >> 16) & 0xFF) < 0x60;
        };
        const auto red = [&](int x, int y) {
            gfx::ARGB color = 0;
            return picture.GetPixel(x, y, &color) == gfx::Status::Ok &&
                   static_cast<int>((color >> 16) & 0xFF) - static_cast<int>(color & 0xFF) > 0x40;
        };
        return {IsInk(picture, 300, 190), IsInk(picture, 200, 420), IsInk(picture, 90, 385),
                IsInk(picture, 330, 370), IsInk(picture, 600, 95),  blue(600, 300),
                red(600, 400)};
    }
    // Exactly the first `count` strokes of the demo, in its order.
    bool AreTheFirst(int count) const {
        const bool seen[] = {horizontal, vertical, left, right, chinese, brush, watercolour};
        for (int i = 0; i < 7; ++i) {
            if (seen[i] != (i < count)) return false;
        }
        return true;
    }
};

// The demo in a window, as the README's main command runs it with a display:
// the person sees 木 written stroke by stroke at the hand's pace, then the
// other tools, all before the playback, and the window stays open, saying so;
// written so, its ink is the same as headless, where the strokes arrive at once.
TEST(KelmpenHostDisplay, TheDemoIsSeenWritingStrokeByStrokeAndLeavesTheSameInkAsHeadless) {
    XDisplay x;
    ASSERT_TRUE(x.IsOpen());
    const std::string folder = MakeTempFolder("demo-gtk");
    HostProcess host;
    ASSERT_TRUE(host.StartWatched(kHost, {kSource + "/examples/demo.js"}, folder, UserEnvironment()));
    int left = 0, top = 0;
    ASSERT_TRUE(CanvasShownAt(host, x, "shown 800x600", 790, 590, &left, &top));
    // Each stroke looked at once its lift is on the screen, the host holding
    // there: what the person saw of the writing, stroke by stroke.
    using Clock = std::chrono::steady_clock;
    Clock::duration writing{};  // the host's time from each go to the next stroke's end, for 木
    Clock::time_point go = Clock::now();
    host.Go();
    for (int stroke = 1; stroke <= 7; ++stroke) {
        SCOPED_TRACE("stroke " + std::to_string(stroke));
        ASSERT_TRUE(host.WaitForSignal("stroke ", kScreenWait)) << host.Output() << host.Errors();
        if (stroke <= 4) writing += Clock::now() - go;
        ASSERT_EQ(host.Signal(), "stroke " + std::to_string(stroke));
        const auto picture = x.Grab(left, top, 800, 600);
        ASSERT_NE(picture, nullptr);
        SavePng(*picture, "kelmpen-host-demo-writing-" + std::to_string(stroke) + ".png");
        EXPECT_TRUE(DemoStrokes::Of(*picture).AreTheFirst(stroke))
            << "the demo's strokes are seen one at a time, in their order";
        EXPECT_EQ(host.Output().find("playing the pen track back"), std::string::npos) << "before the playback";
        go = Clock::now();
        host.Go();
    }
    // Its strokes' samples span 2.2 s, and at the hand's pace the host takes
    // no less to write them: each began after a go and ended before its
    // stroke was told, so load only lengthens what is measured here.
    EXPECT_GE(writing, std::chrono::milliseconds(1500)) << "木 is written at the hand's pace";
    ASSERT_TRUE(host.WaitForOutput("demo.js has finished; the window stays open until you close it.\n"))
        << host.Output() << host.Errors();
    int width = 0, height = 0;
    ASSERT_TRUE(x.FindWindow("KELMPen", &left, &top, &width, &height)) << "the window stays open";
    ASSERT_TRUE(x.CloseFoundWindow());
    ASSERT_EQ(host.Wait(std::chrono::seconds(120)), 0) << host.Output() << host.Errors();
    EXPECT_NE(host.Output().find("play status stopped"), std::string::npos) << host.Output();
    EXPECT_EQ(host.Errors(), "");
    const auto snapshot = ReadPng(folder + "/demo-snapshot.png");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_GT(InkedShare(*snapshot), 0.01);
    SavePng(*snapshot, "kelmpen-host-demo-gtk.png");

    const std::string headless = MakeTempFolder("demo-headless");
    std::string output, errors;
    ASSERT_EQ(RunHost(kHost, {"--headless", kSource + "/examples/demo.js"}, headless, &output, &errors, kEnvironment),
              0)
        << output << errors;
    const auto paced = ReadPng(folder + "/demo.png");
    const auto fast = ReadPng(headless + "/demo.png");
    ASSERT_NE(paced, nullptr);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(DifferingShare(*paced, *fast, 0), 0.0) << "the same ink at the hand's pace as at once";
    // The two tracks redraw alike.
    std::ofstream(headless + "/load.js") << "control.SelectPen(12);\n"
                                            "control.OpenFile(host.args[0]);\n"
                                            "host.snapshot(host.args[1]);\n";
    ASSERT_EQ(RunHost(kHost, {"--headless", "load.js", folder + "/demo.zvpt", "paced.png"}, headless, &output,
                      &errors, kEnvironment),
              0)
        << errors;
    ASSERT_EQ(RunHost(kHost, {"--headless", "load.js", "demo.zvpt", "fast.png"}, headless, &output, &errors,
                      kEnvironment),
              0)
        << errors;
    const auto pacedTrack = ReadPng(headless + "/paced.png");
    const auto fastTrack = ReadPng(headless + "/fast.png");
    ASSERT_NE(pacedTrack, nullptr);
    ASSERT_NE(fastTrack, nullptr);
    EXPECT_GT(InkedShare(*pacedTrack), 0.01);
    EXPECT_EQ(DifferingShare(*pacedTrack, *fastTrack, 0), 0.0);
}

// A headless Wayland compositor of the test's own, on a socket of its own.
class Weston {
public:
    bool Start() {
        m_runtime = MakeTempFolder("wayland");
        if (m_runtime.empty() || ::chmod(m_runtime.c_str(), 0700) != 0) return false;
        // Its systemd-notify module says READY=1 on this socket once the
        // compositor listens on its own.
        const std::string notifyPath = m_runtime + "/notify";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (notifyPath.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, notifyPath.c_str(), notifyPath.size() + 1);
        m_notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_notify < 0 || ::bind(m_notify, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            return false;
        }
        if (!m_process.Start("/usr/bin/weston",
                             {"--backend=headless-backend.so", "--socket=" + std::string(kSocket), "--idle-time=0",
                              "--modules=systemd-notify.so", "--log=" + m_runtime + "/weston.log"},
                             m_runtime, {"XDG_RUNTIME_DIR=" + m_runtime, "NOTIFY_SOCKET=" + notifyPath})) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready = {m_notify, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
            char message[256];
            const ssize_t n = ::recv(m_notify, message, sizeof message, 0);
            if (n > 0 && std::string(message, static_cast<std::size_t>(n)).find("READY=1") != std::string::npos) {
                return true;
            }
        }
    }
    ~Weston() {
        if (m_notify >= 0) ::close(m_notify);
    }
    // What a program needs to show its windows there with GTK.
    std::vector<std::string> ClientEnvironment() const {
        return UserEnvironment({"GDK_BACKEND=wayland", "WAYLAND_DISPLAY=" + std::string(kSocket),
                                "XDG_RUNTIME_DIR=" + m_runtime, "DISPLAY"});
    }
    std::string Log() const {
        std::ifstream in(m_runtime + "/weston.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static constexpr const char* kSocket = "kelm-test-wayland";
    std::string m_runtime;
    int m_notify = -1;
    HostProcess m_process;  // ends the compositor with the test
};

// Under Wayland GTK draws the window's title bar itself: --size is still the
// control's area, as under X11, and its snapshot and view have that size.
TEST(KelmpenHostDisplay, UnderWaylandSizeIsTheControlsArea) {
    Weston weston;
    ASSERT_TRUE(weston.Start()) << "weston (tools/install-deps installs it) did not start\n" << weston.Log();
    const std::string folder = MakeTempFolder("wayland-size");
    std::ofstream(folder + "/size.js") << "print('on screen', host.onScreen);\n"
                                          "print('snapshot', host.snapshot('snapshot.png'));\n"
                                          "print('view', control.SaveImage(0, 0, 0, 0, 1, 0, 'view.png'));\n";
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{333, 222}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::string output, errors;
        ASSERT_EQ(RunHost(kHost, {"--exit", "--size", std::to_string(width) + "x" + std::to_string(height), "size.js"},
                          folder, &output, &errors, weston.ClientEnvironment()),
                  0)
            << output << errors << weston.Log();
        EXPECT_EQ(output, "on screen true\nsnapshot true\nview true\n");
        EXPECT_EQ(errors, "");
        const auto snapshot = ReadPng(folder + "/snapshot.png");
        const auto view = ReadPng(folder + "/view.png");
        ASSERT_NE(snapshot, nullptr);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(snapshot->GetWidth(), width);
        EXPECT_EQ(snapshot->GetHeight(), height);
        EXPECT_EQ(view->GetWidth(), width);
        EXPECT_EQ(view->GetHeight(), height);
        EXPECT_TRUE(IsWhite(*snapshot)) << "the control fills the window";
    }
}

}  // namespace
}  // namespace kelm::host
