#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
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
// Under LeakSanitizer, the font and GTK libraries' one-time allocations are not the host's.
const std::vector<std::string> kEnvironment = {
    "KELM_REGISTRY=/nonexistent/kelm/registry", "KELM_URL_LOADING=0",
    "LSAN_OPTIONS=suppressions=" KELM_SOURCE_DIR "/tests/lsan-display.supp:print_suppressions=0"};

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

// write.js in a GTK window, as a new user runs it: a drag with the mouse
// writes, the host prints the control's events, closing the window ends it.
TEST(KelmpenHostDisplay, AMouseDragInWriteJsDrawsAndPrintsItsTouchesInOrder) {
    XDisplay x;
    ASSERT_TRUE(x.IsOpen());
    const std::string folder = MakeTempFolder("write");
    HostProcess host;
    ASSERT_TRUE(host.Start(kHost, {"--size", "640x480", kSource + "/examples/write.js", "1"}, folder, kEnvironment));
    ASSERT_TRUE(host.WaitForOutput("writing with pen type 1")) << host.Output() << host.Errors();
    int left = 0, top = 0, width = 0, height = 0;
    // The window is found once GTK has mapped it at its size.
    for (int i = 0; i < 100; ++i) {
        if (x.FindWindow("KELMPen", &left, &top, &width, &height) && width == 640 && height == 480) break;
        std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    std::this_thread::sleep_for(milliseconds(300));
    const auto before = x.Grab(left, top, width, height);
    ASSERT_NE(before, nullptr);

    // GTK merges motions within a frame: each step waits for its touch.
    x.MovePointer(left + 150, top + 240);
    std::this_thread::sleep_for(milliseconds(100));
    x.Button(true);
    ASSERT_TRUE(host.WaitForOutput("OnTouch(1, 150, 240)", milliseconds(10000))) << host.Output();
    for (int px = 170; px <= 450; px += 20) {
        const std::size_t touches = CountOf(host.Output(), "OnTouch(0,");
        x.MovePointer(left + px, top + 240 + (px - 150) / 10);
        for (int i = 0; i < 100 && CountOf(host.Output(), "OnTouch(0,") == touches; ++i) {
            host.WaitForOutput("\x01", milliseconds(20));
        }
    }
    x.Button(false);
    ASSERT_TRUE(host.WaitForOutput("OnTouch(2,", milliseconds(10000))) << host.Output();
    std::this_thread::sleep_for(milliseconds(500));
    const auto after = x.Grab(left, top, width, height);
    ASSERT_NE(after, nullptr);
    SavePng(*after, "kelmpen-host-write.png");

    // Down, moves, the stroke's end, and the up last.
    const std::string& out = host.Output();
    const std::size_t down = out.find("OnTouch(1,");
    const std::size_t firstMove = out.find("OnTouch(0,");
    const std::size_t finished = out.find("OnStrokeFinished()");
    const std::size_t up = out.find("OnTouch(2,");
    ASSERT_NE(finished, std::string::npos) << out;
    EXPECT_LT(down, firstMove);
    EXPECT_LT(firstMove, finished);
    EXPECT_LT(firstMove, up);
    EXPECT_EQ(out.find("OnTouch(1,", down + 1), std::string::npos);
    EXPECT_GE(CountOf(out, "OnTouch(0,"), 10u);

    // Ink where the drag went, nothing away from it.
    gfx::ARGB was = 0, is = 0;
    before->GetPixel(300, 255, &was);
    after->GetPixel(300, 255, &is);
    EXPECT_EQ(was & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_LT(is & 0xFF, 0x80u) << std::hex << is;
    after->GetPixel(300, 100, &is);
    EXPECT_EQ(is & 0xFFFFFF, 0xFFFFFFu);

    ASSERT_TRUE(x.CloseFoundWindow());
    EXPECT_EQ(host.Wait(std::chrono::seconds(30)), 0) << host.Errors();
}

// The demo under GTK: run with --exit, its snapshot is the window on the screen.
TEST(KelmpenHostDisplay, TheDemoRunsInAWindowAndItsSnapshotShowsTheInk) {
    const std::string folder = MakeTempFolder("demo-gtk");
    std::string output, errors;
    ASSERT_EQ(RunHost(kHost, {"--exit", kSource + "/examples/demo.js"}, folder, &output, &errors, kEnvironment), 0)
        << output << errors;
    EXPECT_NE(output.find("play status stopped"), std::string::npos) << output;
    const auto snapshot = ReadPng(folder + "/demo-snapshot.png");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_GT(InkedShare(*snapshot), 0.01);
    SavePng(*snapshot, "kelmpen-host-demo-gtk.png");
}

}  // namespace
}  // namespace kelm::host
