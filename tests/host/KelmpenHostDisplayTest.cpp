#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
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

// Far beyond what the host takes on a loaded machine or under a sanitizer.
constexpr milliseconds kScreenWait{20000};
// How often the screen is looked at while waiting.
constexpr milliseconds kPollInterval{50};

bool IsWhite(const gfx::Bitmap& picture) {
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            gfx::ARGB color = 0;
            if (picture.GetPixel(x, y, &color) != gfx::Status::Ok || (color & 0xFFFFFF) != 0xFFFFFF) return false;
        }
    }
    return true;
}

// Waits until the server shows the window at that size with the control's
// white canvas around (x, y) of it, so a press there reaches the control.
// Pure white over a block is drawn by the host alone, and only in a frame laid
// out with the control at that size (GTK's own background is not white, nor is
// what a window shows before its first frame): the canvas is in place.
bool WaitForCanvas(XDisplay& x, int width, int height, int atX, int atY, int* left, int* top) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
    for (;;) {
        int w = 0, h = 0;
        if (x.FindWindow("KELMPen", left, top, &w, &h) && w == width && h == height) {
            const int blockX = std::max(0, atX - 7);
            const int blockY = std::max(0, atY - 7);
            const auto block = x.Grab(*left + blockX, *top + blockY, atX - blockX + 1, atY - blockY + 1);
            if (block != nullptr && IsWhite(*block)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Grabs the window's area until the picture shows what `shows` expects, or
// the wait ends; the last picture (null when none could be grabbed).
std::unique_ptr<gfx::Bitmap> GrabUntil(XDisplay& x, int left, int top, int width, int height,
                                       const std::function<bool(const gfx::Bitmap&)>& shows) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
    for (;;) {
        std::unique_ptr<gfx::Bitmap> picture = x.Grab(left, top, width, height);
        if ((picture != nullptr && shows(*picture)) || std::chrono::steady_clock::now() >= deadline) return picture;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// A hand's drag: 20 px at most every 30 ms, from (x0, y0) to (x1, y1) of the window.
void Drag(XDisplay& x, int left, int top, int x0, int y0, int x1, int y1) {
    x.MovePointer(left + x0, top + y0);
    std::this_thread::sleep_for(milliseconds(50));
    x.Button(true);
    const int steps = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 20);
    for (int i = 1; i <= steps; ++i) {
        std::this_thread::sleep_for(milliseconds(30));
        x.MovePointer(left + x0 + (x1 - x0) * i / steps, top + y0 + (y1 - y0) * i / steps);
    }
    std::this_thread::sleep_for(milliseconds(30));
    x.Button(false);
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
    ASSERT_TRUE(host.Start(kHost, {"--size", "640x480", kSource + "/examples/write.js", "1"}, folder,
                           UserEnvironment()));
    ASSERT_TRUE(host.WaitForOutput("writing with pen type 1")) << host.Output() << host.Errors();
    int left = 0, top = 0;
    ASSERT_TRUE(WaitForCanvas(x, 640, 480, 150, 240, &left, &top));
    const auto before = x.Grab(left, top, 640, 480);
    ASSERT_NE(before, nullptr);

    Drag(x, left, top, 150, 240, 450, 270);
    ASSERT_TRUE(host.WaitForOutput("stroke 1: ", kScreenWait)) << host.Output();
    Drag(x, left, top, 150, 350, 450, 350);
    ASSERT_TRUE(host.WaitForOutput("stroke 2: ", kScreenWait)) << host.Output();
    const auto after = GrabUntil(x, left, top, 640, 480, [](const gfx::Bitmap& picture) {
        return IsInk(picture, 300, 255) && IsInk(picture, 300, 350);
    });
    ASSERT_NE(after, nullptr);
    SavePng(*after, "kelmpen-host-write.png");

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

    // Ink where the drags went, nothing away from them.
    EXPECT_FALSE(IsInk(*before, 300, 255));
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
    ASSERT_TRUE(host.Start(kHost, {"--size", "400x300", kSource + "/examples/write.js", "1"}, folder,
                           UserEnvironment()));
    ASSERT_TRUE(host.WaitForOutput("writing with pen type 1")) << host.Output() << host.Errors();
    int left = 0, top = 0;
    ASSERT_TRUE(WaitForCanvas(x, 400, 300, 200, 150, &left, &top));
    ASSERT_TRUE(x.ResizeFoundWindow(700, 500));
    ASSERT_TRUE(WaitForCanvas(x, 700, 500, 690, 490, &left, &top)) << "the control fills the window";

    Drag(x, left, top, 540, 400, 690, 490);
    ASSERT_TRUE(host.WaitForOutput("stroke 1: ", kScreenWait)) << host.Output();
    EXPECT_NE(host.Output().find(" to 690,490"), std::string::npos) << host.Output();
    const auto after =
        GrabUntil(x, left, top, 700, 500, [](const gfx::Bitmap& picture) { return IsInk(picture, 615, 445); });
    ASSERT_NE(after, nullptr);
    SavePng(*after, "kelmpen-host-resized.png");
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
    ASSERT_TRUE(host.Start(kHost, {"--size", "320x240", "strokes.js", "scaled.png"}, folder,
                           UserEnvironment({"GDK_SCALE=2"})));
    ASSERT_TRUE(host.WaitForOutput("snapshot true")) << host.Output() << host.Errors();
    int left = 0, top = 0;
    ASSERT_TRUE(WaitForCanvas(x, 640, 480, 620, 460, &left, &top)) << "320 x 240 at twice the pixels";
    const auto scaled = ReadPng(folder + "/scaled.png");
    const auto unscaled = ReadPng(folder + "/unscaled.png");
    ASSERT_NE(scaled, nullptr);
    ASSERT_NE(unscaled, nullptr);
    ASSERT_EQ(scaled->GetWidth(), 640);
    ASSERT_EQ(scaled->GetHeight(), 480);
    const auto screen = GrabUntil(x, left, top, 640, 480, [&](const gfx::Bitmap& picture) {
        return DifferingShare(*scaled, picture, 16) < 0.001;
    });
    ASSERT_NE(screen, nullptr);
    SavePng(*scaled, "kelmpen-host-scaled.png");
    EXPECT_GT(InkedShare(*scaled), 0.005);
    EXPECT_LT(DifferingShare(*scaled, *screen, 16), 0.001) << "the snapshot is what the screen shows";
    EXPECT_LT(DifferingShare(*scaled, *unscaled, 16), 0.001) << "as sharp as unscaled";

    // The pointer counts the same pixels.
    Drag(x, left, top, 560, 440, 620, 460);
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
    std::ofstream(folder + "/busy.js") << "var until = Date.now() + 3000;\n"
                                          "while (Date.now() < until) {}\n"
                                          "print('done');\n";
    HostProcess host;
    ASSERT_TRUE(host.Start(kHost, {"--exit", "--size", "640x480", "busy.js"}, folder, UserEnvironment()));
    // The first picture the server shows, grabbed as soon as the window is mapped.
    int left = 0, top = 0, width = 0, height = 0;
    const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
    while (!x.FindWindow("KELMPen", &left, &top, &width, &height) && std::chrono::steady_clock::now() < deadline) {
    }
    const auto first = x.Grab(left, top, width, height);
    ASSERT_NE(first, nullptr) << "no window came";
    SavePng(*first, "kelmpen-host-first-frame.png");
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(IsWhite(*first)) << "the control's empty canvas, not an empty window";
    const auto whileBusy = x.Grab(left, top, width, height);
    ASSERT_NE(whileBusy, nullptr);
    EXPECT_TRUE(IsWhite(*whileBusy));
    EXPECT_EQ(host.Wait(std::chrono::seconds(60)), 0) << host.Errors();
    EXPECT_NE(host.Output().find("done"), std::string::npos);
    EXPECT_EQ(host.Output().find("stays open"), std::string::npos) << "--exit ends the host after the script";
    EXPECT_EQ(host.Errors(), "");
}

// Places a person watching the demo looks at: the four strokes of 木 (the
// horizontal, the vertical, the falling left and the falling right), the
// Chinese brush pen's stroke and the brush's.
struct DemoStrokes {
    bool horizontal, vertical, left, right, chinese, brush;
    static DemoStrokes Of(const gfx::Bitmap& picture) {
        const auto blue = [&](int x, int y) {
            gfx::ARGB color = 0;
            return picture.GetPixel(x, y, &color) == gfx::Status::Ok && (color & 0xFF) > 0x80 &&
                   ((color >> 16) & 0xFF) < 0x60;
        };
        return {IsInk(picture, 300, 190), IsInk(picture, 200, 420), IsInk(picture, 90, 385),
                IsInk(picture, 330, 370), IsInk(picture, 600, 95), blue(600, 300)};
    }
};

// The demo in a window, as the README's main command runs it with a display:
// the person sees 木 written stroke by stroke at the hand's pace, then the
// other tools, all before the playback; written so, its ink is the same as
// headless, where the strokes arrive at once.
TEST(KelmpenHostDisplay, TheDemoIsSeenWritingStrokeByStrokeAndLeavesTheSameInkAsHeadless) {
    XDisplay x;
    ASSERT_TRUE(x.IsOpen());
    const std::string folder = MakeTempFolder("demo-gtk");
    HostProcess host;
    ASSERT_TRUE(host.Start(kHost, {"--exit", kSource + "/examples/demo.js"}, folder, UserEnvironment()));
    ASSERT_TRUE(host.WaitForOutput("track pen: writing")) << host.Output() << host.Errors();
    int left = 0, top = 0;
    ASSERT_TRUE(WaitForCanvas(x, 800, 600, 790, 590, &left, &top));
    // Watched until the playback begins: what the person saw of the writing.
    bool partOfTheCharacter = false;  // the horizontal without the falling right
    bool characterAlone = false;      // all of 木, no other tool yet
    bool allTools = false;
    int shot = 0;
    // When the first stroke's pen-down and the fourth stroke's end were read:
    // read late they could only seem nearer.
    std::chrono::steady_clock::time_point firstDown, fourthEnd;
    const auto stamp = [&](const char* line, std::chrono::steady_clock::time_point* at) {
        if (*at == std::chrono::steady_clock::time_point() && host.Output().find(line) != std::string::npos) {
            *at = std::chrono::steady_clock::now();
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (bool playing = false; !playing && std::chrono::steady_clock::now() < deadline;) {
        stamp("pen down at 70 200", &firstDown);
        stamp("stroke 4 finished", &fourthEnd);
        const auto picture = x.Grab(left, top, 800, 600);
        ASSERT_NE(picture, nullptr);
        const DemoStrokes seen = DemoStrokes::Of(*picture);
        const bool character = seen.horizontal && seen.vertical && seen.left && seen.right;
        if (seen.horizontal && !seen.right && !partOfTheCharacter) {
            partOfTheCharacter = true;
            SavePng(*picture, "kelmpen-host-demo-writing-" + std::to_string(++shot) + ".png");
        }
        if (character && !seen.chinese && !seen.brush && !characterAlone) {
            characterAlone = true;
            SavePng(*picture, "kelmpen-host-demo-writing-" + std::to_string(++shot) + ".png");
        }
        allTools = allTools || (character && seen.chinese && seen.brush);
        playing = host.WaitForOutput("playing the pen track back", kPollInterval);
    }
    // Its strokes' samples span 2.2 s, and at the hand's pace they take that long.
    EXPECT_GE(fourthEnd - firstDown, std::chrono::milliseconds(1500)) << "木 is written at the hand's pace";
    EXPECT_TRUE(partOfTheCharacter) << "木 is seen being written";
    EXPECT_TRUE(characterAlone) << "木 is seen whole before the other tools";
    EXPECT_TRUE(allTools) << "the brush strokes are seen before the playback";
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
        if (!m_process.Start("/usr/bin/weston",
                             {"--backend=headless-backend.so", "--socket=" + std::string(kSocket), "--idle-time=0",
                              "--log=" + m_runtime + "/weston.log"},
                             m_runtime, {"XDG_RUNTIME_DIR=" + m_runtime})) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
        struct stat info {};
        while (::stat((m_runtime + "/" + kSocket).c_str(), &info) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(kPollInterval);
        }
        return true;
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
