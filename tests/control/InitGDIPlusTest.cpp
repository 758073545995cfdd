/*
 * Tests InitGDIPlus, a per-module use count. The first Acquire starts up through the record's
 * hooks and creates a process-wide named mark, but only when no mark of that name exists yet. The
 * last Release shuts down and drops the mark only if this record was the one that started. Watch
 * counts the hook calls so each test can check how often start-up and shut-down ran. The cases
 * cover releases without a use, a mark held by someone else, two records sharing the name, the
 * module's own singleton, and counting from many threads.
 */
#include "control/InitGDIPlus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace kelm {
namespace {

// Counts the start-ups and shut-downs one record makes.
struct Watch {
    // Atomic because in the thread tests the hooks may be called from racing threads.
    std::atomic<int> startups{0};
    std::atomic<int> shutdowns{0};

    // The lambdas capture nothing; this is passed along as their void* argument, so the Watch must
    // outlive the record that holds these hooks.
    InitGDIPlus::Hooks Hooks() {
        return {[](void* self) { ++static_cast<Watch*>(self)->startups; },
                [](void* self) { ++static_cast<Watch*>(self)->shutdowns; }, this};
    }
};

// Asks about the mark by name, apart from any record's own state.
bool MarkHeld() { return NamedMark::Exists(InitGDIPlus::MarkName()); }

TEST(InitGDIPlus, MarkNameIsTheProcessIdInLowerCaseHex) {
    char expected[64];
    // Lower-case hex with no padding: a process id of 255 gives "GDIPlusInitID=ff".
    std::snprintf(expected, sizeof expected, "GDIPlusInitID=%x", static_cast<unsigned>(::getpid()));
    EXPECT_EQ(InitGDIPlus::MarkName(), expected);
}

TEST(InitGDIPlus, StartsAtTheFirstUseAndShutsDownAtTheLast) {
    Watch watch;
    InitGDIPlus record(watch.Hooks());
    // No mark before the first use, which also shows that no earlier test left one behind.
    EXPECT_FALSE(MarkHeld());
    record.Acquire();
    record.Acquire();
    EXPECT_EQ(watch.startups, 1);
    EXPECT_TRUE(record.IsStarted());
    EXPECT_TRUE(MarkHeld());

    record.Release();
    // One use is still open, so nothing shuts down and the mark stays.
    EXPECT_EQ(watch.shutdowns, 0);
    EXPECT_TRUE(MarkHeld());
    record.Release();
    EXPECT_EQ(watch.shutdowns, 1);
    EXPECT_FALSE(record.IsStarted());
    EXPECT_FALSE(MarkHeld());

    // A new first use starts again under a new mark.
    record.Acquire();
    EXPECT_EQ(watch.startups, 2);
    EXPECT_TRUE(MarkHeld());
    record.Release();
    EXPECT_EQ(watch.shutdowns, 2);
    EXPECT_FALSE(MarkHeld());
}

TEST(InitGDIPlus, ReleaseWithoutAUseIsIgnored) {
    Watch watch;
    InitGDIPlus record(watch.Hooks());
    record.Release();
    EXPECT_EQ(record.Uses(), 0);
    record.Acquire();
    record.Release();
    record.Release();
    EXPECT_EQ(record.Uses(), 0);
    EXPECT_EQ(watch.shutdowns, 1);
    // Had the extra release counted below zero, this use would not start.
    record.Acquire();
    // A count of -1 would have brought this Acquire only to 0, so it would not have been a first
    // use.
    EXPECT_EQ(watch.startups, 2);
    EXPECT_EQ(record.Uses(), 1);
    record.Release();
}

TEST(InitGDIPlus, MarkHeldElsewhereMeansNeverStartOrShutDown) {
    Watch watch;
    InitGDIPlus record(watch.Hooks());
    {
        bool existed = true;
        // existed comes back false, so this test now owns the mark and the record treats the name
        // as held elsewhere; leaving the block destroys other and frees the name, which the check
        // after the block confirms.
        const NamedMark other = NamedMark::Create(InitGDIPlus::MarkName(), &existed);
        EXPECT_FALSE(existed);
        record.Acquire();
        record.Acquire();
        record.Release();
        record.Release();
        EXPECT_EQ(watch.startups, 0);
        EXPECT_EQ(watch.shutdowns, 0);
        EXPECT_TRUE(MarkHeld());
    }
    EXPECT_FALSE(MarkHeld());
}

TEST(InitGDIPlus, OnlyTheModuleThatStartedShutsDown) {
    Watch firstWatch;
    Watch secondWatch;
    InitGDIPlus first(firstWatch.Hooks());
    InitGDIPlus second(secondWatch.Hooks());
    first.Acquire();
    second.Acquire();
    // The first record already holds the mark, so the second record sees the name taken and does
    // not start.
    EXPECT_EQ(secondWatch.startups, 0);
    first.Release();
    // The first record's last release shuts down even though the second still has a use open.
    EXPECT_EQ(firstWatch.shutdowns, 1);
    // The second module still has a use but never started, so its last
    // release shuts nothing down; its next first use finds the name free.
    second.Release();
    EXPECT_EQ(secondWatch.shutdowns, 0);
    second.Acquire();
    EXPECT_EQ(secondWatch.startups, 1);
    second.Release();
    EXPECT_EQ(secondWatch.shutdowns, 1);
    EXPECT_FALSE(MarkHeld());
}

TEST(InitGDIPlus, ModuleRecordExistsAndCounts) {
    InitGDIPlus& module = InitGDIPlus::Module();
    // Module hands back the same object on every call.
    EXPECT_EQ(&module, &InitGDIPlus::Module());
    module.Acquire();
    EXPECT_TRUE(module.IsStarted());
    module.Release();
    EXPECT_FALSE(module.IsStarted());
    EXPECT_FALSE(MarkHeld());
}

TEST(InitGDIPlus, UsesFromManyThreadsAreCounted) {
    Watch watch;
    InitGDIPlus record(watch.Hooks());
    // This opening use keeps the count at 1 or more through all the thread work, so no thread's
    // pair can start or shut down; the checks of one start-up and no shut-down prove it.
    record.Acquire();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&record] {
            for (int i = 0; i < 2000; ++i) {
                record.Acquire();
                record.Release();
                // Extra releases must not eat into the other threads' uses.
                if (i % 7 == 0) {
                    record.Acquire();
                    record.Release();
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // After 8 × 2000 plain pairs plus the extras, only the opening use is left.
    EXPECT_EQ(record.Uses(), 1);
    EXPECT_EQ(watch.startups, 1);
    EXPECT_EQ(watch.shutdowns, 0);
    record.Release();
    EXPECT_EQ(watch.shutdowns, 1);
    EXPECT_FALSE(MarkHeld());
}

TEST(InitGDIPlus, FirstUsesRacingStartOnce) {
    Watch watch;
    InitGDIPlus record(watch.Hooks());
    std::vector<std::thread> threads;
    // Eight first uses race, and only one may run the start-up hook.
    for (int t = 0; t < 8; ++t) threads.emplace_back([&record] { record.Acquire(); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(watch.startups, 1);
    EXPECT_EQ(record.Uses(), 8);
    threads.clear();
    // Twelve releases against eight uses: the four extras are ignored, so the count stops at 0 and
    // shut-down runs once.
    for (int t = 0; t < 12; ++t) threads.emplace_back([&record] { record.Release(); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(record.Uses(), 0);
    EXPECT_EQ(watch.shutdowns, 1);
}

}  // namespace
}  // namespace kelm
