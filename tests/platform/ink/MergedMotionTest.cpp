#include "platform/ink/MergedMotion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/ink/DeviceTimeMap.h"

namespace kelm::ink {
namespace {

// A hand's path that the window system merged into one motion while the
// thread was busy, handled 200 ms after its last position: every position
// reaches the widget's coordinates (the surface's are 10, 20 beyond them) at
// the time the hand was there, not at the time it was handled. The history
// repeats the event itself once.
TEST(MergedMotion, EveryMergedPositionKeepsTheTimeTheHandWasThere) {
    DeviceTimeMap times;
    times.Map(5000, 1000);  // the pen went down, handled at once
    const TimedPoint history[] = {{40, 50, 5040}, {70, 60, 5080}, {100, 70, 5120}, {130, 80, 5160}};
    const TimedPoint event{130, 80, 5160};
    std::string path;
    for (const TimedPoint& point : MergedMotionPath(history, event, 120, 60)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g,%g@%llu ", point.x, point.y,
                      static_cast<unsigned long long>(times.Map(point.deviceMs, 1360)));
        path += text;
    }
    EXPECT_EQ(path, "30,30@1040 60,40@1080 90,50@1120 120,60@1160 ");
}

}  // namespace
}  // namespace kelm::ink
