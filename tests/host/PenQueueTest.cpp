// host.pen's queue driven as the script host drives it, without the script
// engine: a touch counts for the stroke being written, then the handlers run
// inside PenQueue::Handling, and strokes they ask for wait their turn.
#include "host/PenQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "control/KELMPenControlIds.h"
#include "host/HostClock.h"
#include "host/HostWindow.h"
#include "host/HostedControl.h"
#include "host/PenStroke.h"
#include "platform/com/Bstr.h"
#include "platform/com/Creation.h"
#include "platform/ink/ScriptedInkSourceSeam.h"
#include "platform/win/MessagePump.h"
#include "tests/host/ScriptHostFixture.h"
#include "tests/platform/io/PathKinds.h"

namespace kelm::host {
namespace {

using namespace com;

// The queue's strokes wait for each report as long as it takes: a test
// observes that a stroke was delivered by its events alone, and a report that
// never comes hangs the test, which the watchdog then ends, rather than
// letting a wait run out unseen.
constexpr std::chrono::milliseconds kWaitForEachReport = std::chrono::hours(1);
constexpr unsigned kHangSeconds = 100;

class PenQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::RegisterControlForTheProcess(); }
    static void TearDownTestSuite() { CoFreeUnusedLibraries(); }

    void SetUp() override {
        ASSERT_TRUE(m_window.CreateTopLevel(400, 300, "pen"));
        NewQueue();
        NewControl();
    }
    void TearDown() override {
        ink::seam::SetPlayerStartHook(nullptr);
        m_control.reset();
        m_queue.reset();
        win::PumpMessages();
    }

    void NewQueue() {
        m_queue = PenQueue::Create(
            m_clock, [this](std::string_view message) { m_failures.emplace_back(message); }, kWaitForEachReport);
        ASSERT_NE(m_queue, nullptr);
    }

    // A control of its own history in place of the last; its handlers do nothing yet.
    void NewControl() {
        m_control.reset();
        m_onTouch = nullptr;
        m_onStrokeFinished = nullptr;
        m_log.clear();
        ++m_serial;
        std::string message;
        m_control = HostedControl::Create(
            m_window.GetHandle(), 400, 300, [this](DISPID id, std::vector<Variant>& args) { OnEvent(id, args); },
            &message);
        ASSERT_NE(m_control, nullptr) << message;
        Variant pen(LONG{1});
        DISPPARAMS params{&pen, nullptr, 1, 0};
        ASSERT_EQ(m_control->GetDispatch()->Invoke(dispid::SelectPen, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                                   nullptr, nullptr),
                  S_OK);
    }

    void OnEvent(DISPID id, std::vector<Variant>& args) {
        if (id == dispid::OnTouch) {
            Variant status, x;
            ASSERT_EQ(VariantChangeType(&status, &args.at(0), 0, VT_I4), S_OK);
            ASSERT_EQ(VariantChangeType(&x, &args.at(1), 0, VT_I4), S_OK);
            m_queue->OnTouch(m_serial, status.lVal == 2);
            const PenQueue::Handling handling(*m_queue);
            m_log += (m_log.empty() ? "" : " ") + std::to_string(status.lVal) + ":" + std::to_string(x.lVal);
            if (m_onTouch) m_onTouch(status.lVal);
        } else if (id == dispid::OnStrokeFinished) {
            const PenQueue::Handling handling(*m_queue);
            if (m_onStrokeFinished) m_onStrokeFinished();
        }
    }

    // host.pen into the control.
    bool Pen(const std::vector<PenPoint>& points, bool fast, int cursor = 1) {
        std::string message;
        const bool heard = m_queue->Write({m_control, m_serial}, points, cursor, fast, &message);
        EXPECT_EQ(message, "");
        return heard;
    }

    // The control's ListStrokeId: the count, then each stroke's id and cursor.
    std::string Strokes() {
        Variant result;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        EXPECT_EQ(m_control->GetDispatch()->Invoke(dispid::ListStrokeId, IID_NULL, 0, DISPATCH_METHOD, &none, &result,
                                                   nullptr, nullptr),
                  S_OK);
        return result.vt == VT_BSTR ? Utf8FromBstr(result.bstrVal) : "";
    }

    io::test::BlockingWatchdog m_watchdog{kHangSeconds};
    HostClock m_clock;
    HostWindow m_window;
    std::unique_ptr<PenQueue> m_queue;
    std::shared_ptr<HostedControl> m_control;
    std::uint64_t m_serial = 0;
    // The touches heard, "status:x" each.
    std::string m_log;
    std::function<void(int status)> m_onTouch;
    std::function<void()> m_onStrokeFinished;
    std::vector<std::string> m_failures;
};

// The text without each ", <digits>": ListStrokeId's count and cursors without the ids.
std::string WithoutIds(const std::string& strokes) {
    std::string out;
    for (std::size_t i = 0; i < strokes.size();) {
        std::size_t digits = i + 2;
        while (digits < strokes.size() && std::isdigit(static_cast<unsigned char>(strokes[digits]))) ++digits;
        if (strokes.compare(i, 2, ", ") == 0 && digits > i + 2) {
            i = digits;
        } else {
            out += strokes[i++];
        }
    }
    return out;
}

const std::vector<PenPoint> kOuter = {{50, 60, 0.5, 0}, {100, 60, 0.5, 20}, {150, 60, 0.5, 20}, {200, 60, 0.5, 20}};
const std::vector<PenPoint> kInner = {{300, 160, 0.5, 0}, {350, 160, 0.5, 20}, {400, 160, 0.5, 20}};

// A stroke asked for inside a handler waits for the one being written and is
// written before the outer call returns: each call is true exactly when its
// own lift was heard, nothing deadlocks or stalls, and every point arrives.
TEST_F(PenQueueTest, AStrokeAskedForInAHandlerIsWrittenAfterTheCurrentOne) {
    struct Case {
        bool outerFast;
        bool innerFast;
        bool inTouch;  // else in OnStrokeFinished
        int innerCursor;
    };
    std::vector<Case> cases;
    for (const bool outerFast : {true, false}) {
        for (const bool innerFast : {true, false}) {
            for (const bool inTouch : {true, false}) {
                for (const int cursor : {1, 2}) cases.push_back({outerFast, innerFast, inTouch, cursor});
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outerFast ? "fast" : "slow") + " outer, " + (c.innerFast ? "fast" : "slow") +
                     " inner in " + (c.inTouch ? "OnTouch" : "OnStrokeFinished") + ", cursor " +
                     std::to_string(c.innerCursor));
        NewControl();
        std::optional<bool> inner;
        const auto writeInner = [&] {
            if (!inner) inner = Pen(kInner, c.innerFast, c.innerCursor);
        };
        m_onTouch = [&](int status) {
            if (c.inTouch && status == 0) writeInner();
        };
        m_onStrokeFinished = [&] {
            if (!c.inTouch) writeInner();
        };
        EXPECT_TRUE(Pen(kOuter, c.outerFast));
        EXPECT_EQ(inner, std::optional<bool>(false)) << "queued: its lift comes after the call";
        // Every point of both strokes, the inner one's lift included, was heard before the call returned.
        EXPECT_EQ(m_log, "1:50 0:100 0:150 0:200 2:200 1:300 0:350 0:400 2:400");
        // The count, then each stroke's cursor (ids count on through the process).
        EXPECT_EQ(WithoutIds(Strokes()), "2:1; " + std::to_string(c.innerCursor));
        EXPECT_EQ(m_failures, std::vector<std::string>{});
    }
}

TEST_F(PenQueueTest, StrokesChainedFromTheirOwnEndAreAllWrittenAndEachCallKeepsItsWord) {
    std::vector<bool> results;
    int lifts = 0;
    m_onTouch = [&](int status) {
        if (status == 2) ++lifts;
    };
    m_onStrokeFinished = [&] {
        if (results.size() < 3) {
            const double y = 40.0 * static_cast<double>(results.size()) + 40.0;
            results.push_back(Pen({{20, y, -1, 0}, {90, 40, -1, 10}}, false));
        }
    };
    EXPECT_TRUE(Pen({{20, 20, -1, 0}, {90, 20, -1, 10}}, false));
    EXPECT_EQ(results, std::vector<bool>(3, false));
    EXPECT_EQ(lifts, 4);
    const std::string strokes = Strokes();
    EXPECT_EQ(std::count(strokes.begin(), strokes.end(), ';'), 3) << strokes;
}

// The host ends in a handler (host.exit): the stroke being written stops
// where it is, so it is not heard to its end, and what waits in the queue is
// never written. A fast stroke is fed on this thread, so nothing after its
// pen-down reaches the control; a stroke in real time stops its player, which
// may have handed on a few more points meanwhile.
TEST_F(PenQueueTest, AfterStopTheQueuedStrokesAreNeverWritten) {
    for (const bool outerFast : {true, false}) {
        SCOPED_TRACE(outerFast ? "fast" : "slow");
        NewQueue();
        NewControl();
        std::optional<bool> inner;
        m_onTouch = [&](int status) {
            if (status != 1 || inner) return;
            inner = Pen(kInner, true);
            m_queue->Stop();
        };
        EXPECT_FALSE(Pen(kOuter, outerFast));
        win::PumpMessages();
        EXPECT_EQ(inner, std::optional<bool>(false));
        EXPECT_EQ(m_log.find(":300"), std::string::npos) << m_log;
        if (outerFast) {
            EXPECT_EQ(m_log, "1:50");
        }
        EXPECT_EQ(m_failures, std::vector<std::string>{});
    }
}

// A stroke in real time whose player cannot start (no thread, or no memory
// for one) fails alone with a message and writes nothing: written at once,
// its call says so; queued, the failure handler hears it and the strokes
// queued behind it are still written. The next stroke plays as usual.
TEST_F(PenQueueTest, AStrokeWhosePlayerCannotStartFailsAloneWithAMessage) {
    const std::string kNoPlayer = "the stroke could not be played: no thread could be started for it";
    struct Case {
        const char* name;
        bool queued;
        std::function<void()> startFails;
    };
    const auto noThread = [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const auto noMemory = [] { throw std::bad_alloc(); };
    const Case cases[] = {
        {"no thread", false, noThread},
        {"no memory", false, noMemory},
        {"no thread, queued", true, noThread},
        {"no memory, queued", true, noMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewControl();
        int starts = 0;
        ink::seam::SetPlayerStartHook([&] {
            ++starts;
            c.startFails();
        });
        if (!c.queued) {
            std::string message;
            EXPECT_FALSE(m_queue->Write({m_control, m_serial}, kInner, 1, false, &message));
            EXPECT_EQ(message, kNoPlayer);
            EXPECT_EQ(m_log, "");
            EXPECT_EQ(m_failures, std::vector<std::string>{});
        } else {
            std::vector<bool> queued;
            m_onStrokeFinished = [&] {
                if (!queued.empty()) return;
                queued.push_back(Pen(kInner, false));  // in real time: its player cannot start
                queued.push_back(Pen({{20, 250, 0.5, 0}, {60, 250, 0.5, 20}}, true));
            };
            EXPECT_TRUE(Pen(kOuter, true));
            EXPECT_EQ(queued, std::vector<bool>(2, false));
            EXPECT_EQ(m_log, "1:50 0:100 0:150 0:200 2:200 1:20 0:60 2:60");
            EXPECT_EQ(m_failures, std::vector<std::string>{kNoPlayer});
            m_onStrokeFinished = nullptr;
        }
        EXPECT_EQ(starts, 1);
        ink::seam::SetPlayerStartHook(nullptr);
        m_log.clear();
        m_failures.clear();
        EXPECT_TRUE(Pen(kInner, false));
        EXPECT_EQ(m_log, "1:300 0:350 0:400 2:400");
        EXPECT_EQ(m_failures, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kelm::host
