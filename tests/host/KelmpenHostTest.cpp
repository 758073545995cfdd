#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/host/HostProcess.h"
#include "tests/host/PngCompare.h"

namespace kelm::host {
namespace {

using namespace testing;

const std::string kHost = KELM_HOST_PATH;
const std::string kSource = KELM_SOURCE_DIR;
// The host registers the control privately, whatever the user's registry holds.
// Under LeakSanitizer, the font and GTK libraries' one-time allocations are not the host's.
const std::vector<std::string> kEnvironment = {
    "KELM_REGISTRY=/nonexistent/kelm/registry", "KELM_URL_LOADING=0",
    "LSAN_OPTIONS=suppressions=" KELM_SOURCE_DIR "/tests/lsan-display.supp:print_suppressions=0"};

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(KelmpenHost, TheDemoRunsHeadlessAndLeavesItsPictureTrackAndSnapshot) {
    const std::string folder = MakeTempFolder("demo");
    ASSERT_FALSE(folder.empty());
    std::string output, errors;
    ASSERT_EQ(RunHost(kHost, {"--headless", kSource + "/examples/demo.js"}, folder, &output, &errors, kEnvironment),
              0)
        << output << errors;
    // Its events: four track-pen strokes and three more, the playback's progress and end.
    EXPECT_NE(output.find("stroke 7 finished"), std::string::npos) << output;
    EXPECT_NE(output.find("progress 100%"), std::string::npos) << output;
    EXPECT_NE(output.find("play status stopped"), std::string::npos) << output;
    EXPECT_TRUE(Exists(folder + "/demo.png"));
    EXPECT_TRUE(Exists(folder + "/demo.zvpt"));
    ASSERT_TRUE(Exists(folder + "/demo-snapshot.png"));

    // The track file loads in a control of its own.
    WriteFile(folder + "/load.js", "var ok = control.OpenFile(host.args[0]);\n"
                                   "print('strokes', control.ListStrokeId());\n"
                                   "host.exit(ok ? 0 : 5);\n");
    ASSERT_EQ(RunHost(kHost, {"--headless", "load.js", "demo.zvpt"}, folder, &output, &errors, kEnvironment), 0)
        << output << errors;
    EXPECT_NE(output.find("strokes 4:"), std::string::npos) << output;  // the character alone

    // The snapshot shows the ink, as the reference rendering does.
    const auto snapshot = ReadPng(folder + "/demo-snapshot.png");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->GetWidth(), 800);
    EXPECT_EQ(snapshot->GetHeight(), 600);
    EXPECT_GT(InkedShare(*snapshot), 0.01) << "not blank";
    const auto reference = ReadPng(kSource + "/tests/data/host/demo-snapshot.png");
    ASSERT_NE(reference, nullptr);
    EXPECT_LT(DifferingShare(*snapshot, *reference, 48), 0.01);
    const auto picture = ReadPng(folder + "/demo.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(InkedShare(*picture), 0.01);
}

TEST(KelmpenHost, AScriptErrorExitsOneWithItsFileAndLine) {
    const std::string folder = MakeTempFolder("error");
    WriteFile(folder + "/bad.js", "print('before');\ncontrol.SelectPen(1);\ncontrol.NoSuchMethod();\nprint('after');\n");
    std::string output, errors;
    EXPECT_EQ(RunHost(kHost, {"--headless", "bad.js"}, folder, &output, &errors, kEnvironment), 1);
    EXPECT_NE(output.find("before"), std::string::npos);
    EXPECT_EQ(output.find("after"), std::string::npos);
    EXPECT_NE(errors.find("bad.js:3"), std::string::npos) << errors;

    WriteFile(folder + "/exit.js", "host.exit(7);\n");
    EXPECT_EQ(RunHost(kHost, {"--headless", "exit.js"}, folder, &output, &errors, kEnvironment), 7);
    EXPECT_EQ(RunHost(kHost, {"--headless", "missing.js"}, folder, &output, &errors, kEnvironment), 1);
    EXPECT_EQ(RunHost(kHost, {"--size", "axb", "exit.js"}, folder, &output, &errors, kEnvironment), 2);
}

TEST(KelmpenHost, EventsWithoutAHandlerArePrinted) {
    const std::string folder = MakeTempFolder("events");
    WriteFile(folder + "/touch.js", "control.SelectPen(1);\n"
                                    "host.pen([[10, 10, -1, 0], [30, 12, -1, 8]], {fast: true});\n");
    std::string output, errors;
    ASSERT_EQ(RunHost(kHost, {"--headless", "touch.js"}, folder, &output, &errors, kEnvironment), 0) << errors;
    const std::size_t down = output.find("OnTouch(1, 10, 10)");
    const std::size_t finished = output.find("OnStrokeFinished()");
    const std::size_t up = output.find("OnTouch(2, 30, 12)");
    ASSERT_NE(down, std::string::npos) << output;
    ASSERT_NE(finished, std::string::npos) << output;
    ASSERT_NE(up, std::string::npos) << output;
    EXPECT_LT(down, finished);
}

}  // namespace
}  // namespace kelm::host
