#include "platform/ink/DeviceTimeMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelm::ink {
namespace {

struct Step {
    std::uint32_t deviceMs;
    std::uint64_t nowMs;
    std::uint64_t expectedMs;
};

void ExpectSteps(const std::vector<Step>& steps) {
    DeviceTimeMap map;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(map.Map(steps[i].deviceMs, steps[i].nowMs), steps[i].expectedMs) << "step " << i;
    }
}

TEST(DeviceTimeMap, EventsHandledLateKeepTheSpacingTheyHappenedWith) {
    // Four events 4 ms apart, the last three handled together 30 ms late.
    ExpectSteps({{5000, 100, 100}, {5004, 134, 104}, {5008, 134, 108}, {5012, 135, 112}});
}

TEST(DeviceTimeMap, AShorterDelayMovesTheOffsetAndTimesNeverGoBack) {
    // The first event was handled 20 ms late; the second shows the real offset.
    ExpectSteps({{1000, 520, 520}, {1010, 510, 520}, {1020, 520, 520}, {1030, 530, 530}});
}

TEST(DeviceTimeMap, ADeviceClockThatWrapsOrStartsAgainStaysOnTheTickScale) {
    ExpectSteps({{0xFFFFFFF0u, 1000, 1000}, {0x00000004u, 1020, 1020}, {0x00000010u, 1032, 1032}});
    // Restarted device clock: far behind, so the map starts anew at now.
    ExpectSteps({{900000, 2000, 2000}, {50, 2010, 2010}, {60, 2025, 2020}});
}

TEST(DeviceTimeMap, EventsWithoutATimeTakeNow) {
    ExpectSteps({{0, 70, 70}, {1000, 80, 80}, {0, 95, 95}, {1010, 96, 95}});
}

}  // namespace
}  // namespace kelm::ink
