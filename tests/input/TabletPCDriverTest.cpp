/*
 * Tests TabletPCDriver by feeding scripted ink samples to a window's collector. That collector
 * posts drain messages, and DriverWindow answers each one by pumping the driver into a
 * RecordingListener. The fixture creates the window and attaches a fresh driver with its listener.
 * In TearDown it clears the window's pointer before freeing the driver. Other tests build their
 * own window and driver, or talk to the collector and the driver's event sink directly. They check
 * order, times, pressure scaling, the cursor limit, packets per drain, re-entry from the listener
 * and destruction during delivery.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <memory>
#include <thread>
#include <tuple>

#include "input/InputMessages.h"
#include "input/TabletPCDriver.h"
#include "platform/com/ComObject.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/ink/InkCollector.h"
#include "platform/ink/InkObjects.h"
#include "platform/ink/ScriptedInkSource.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Messages.h"
#include "tests/input/InputTestSupport.h"

namespace kelm {
namespace {

using ink::InkSample;
using ink::InkSampleKind;
using testing::RecordingListener;
using testing::Sample;
using testing::TouchCall;
constexpr InkSampleKind kDown = InkSampleKind::Down;
constexpr InkSampleKind kMove = InkSampleKind::Move;
constexpr InkSampleKind kUp = InkSampleKind::Up;

// Waits, without pumping, until the collector's thread has posted that many drain messages.
bool WaitForQueuedMessages(std::size_t count) {
    // A ten-second bound turns a missing message into a failure instead of a hang; polling sleeps
    // 1 ms between counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (win::QueuedMessageCount() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Exact equality, so more messages than expected also fails; the 40-message test needs this to
    // know that every event got its own drain.
    return win::QueuedMessageCount() == count;
}

class TabletPCDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_window.Create());
        m_driver = std::make_unique<TabletPCDriver>();
        // The window's pointer is set before Attach, so any drain message from then on is pumped.
        m_window.driver = m_driver.get();
        ASSERT_EQ(m_driver->Attach(m_window.GetHandle(), &m_listener), com::S_OK);
    }
    void TearDown() override {
        // The pointer is cleared before the driver is freed, so a drain still queued afterwards
        // reaches no driver and is only counted.
        m_window.driver = nullptr;
        m_driver.reset();
    }

    // One report of the device at the clock's time; waits until the listener has `total` calls.
    void Feed(std::vector<InkSample> report, std::size_t total) {
        for (InkSample& sample : report) {
            // With timeMs 0 the calls carry the manual clock's current time, as the first test
            // shows: 5000 at first, then 5004 after Advance(4).
            sample.timeMs = 0;  // one report
        }
        // A nonzero result fails the test before any waiting.
        ASSERT_EQ(ink::ScriptedInkSource::FeedNow(m_window.GetHandle(), report), 0u);
        // Waiting for at least total and then checking equality catches a report that produced
        // extra calls by the time the count was reached.
        ASSERT_TRUE(win::PumpUntil([&] { return m_listener.calls.size() >= total; }));
        EXPECT_EQ(m_listener.calls.size(), total);
    }

    // The manual clock starts at 5000 ms, the time every call carries until a test advances it.
    win::ManualClock m_clock{5000};
    testing::DriverWindow m_window;
    RecordingListener m_listener;
    std::unique_ptr<TabletPCDriver> m_driver;
};

TEST_F(TabletPCDriverTest, DownMovesAndUpArriveInOrderAndTheUpRepeatsTheLastPacket) {
    Feed({Sample(7, kDown, 10, 20, 512)}, 1);
    m_clock.Advance(4);
    Feed({Sample(7, kMove, 11, 21, 1023)}, 2);
    m_clock.Advance(4);
    // 12.4 and 22.6 come out as 12 and 23, so positions are rounded to the nearest whole unit; raw
    // pressure 0 maps to 0.0.
    Feed({Sample(7, kMove, 12.4f, 22.6f, 0)}, 3);
    m_clock.Advance(4);
    // The up's own 99, 99 and pressure 7 are ignored. The call repeats the last move: 12, 23, 0.0
    // and time 5008, not the 5012 the clock now shows.
    Feed({Sample(7, kUp, 99, 99, 7)}, 4);
    // 512 on a 0..1023 range scales to 512/1023, about 0.5005.
    const float half = 512.0f / 1023.0f;
    EXPECT_EQ(m_listener.calls, (std::vector<TouchCall>{{'d', 7, 10, 20, half, 5000},
                                                          {'m', 7, 11, 21, 1.0f, 5004},
                                                          {'m', 7, 12, 23, 0.0f, 5008},
                                                          {'u', 7, 12, 23, 0.0f, 5008}}));
    // Starts at -1, so a get_StrokeCount that writes nothing cannot pass as zero.
    com::LONG strokes = -1;
    ASSERT_NE(m_driver->GetInk(), nullptr);
    m_driver->GetInk()->get_StrokeCount(&strokes);
    EXPECT_EQ(strokes, 0);  // the collected ink is dropped at each stroke's end
}

TEST_F(TabletPCDriverTest, PacketsKeepTheTimeTheirSamplesWereTakenHoweverLateTheyAreRead) {
    // Samples a busy thread hands over 30 ms after the hand moved.
    for (const auto& [kind, x, timeMs] : {std::tuple{kDown, 1.0f, 4970u}, std::tuple{kMove, 2.0f, 4974u},
                                          std::tuple{kMove, 3.0f, 4978u}, std::tuple{kUp, 3.0f, 4978u}}) {
        InkSample sample = Sample(2, kind, x, x);
        sample.timeMs = timeMs;
        ASSERT_TRUE(ink::FeedInkToWindow(m_window.GetHandle(), std::span<const InkSample>(&sample, 1)));
    }
    ASSERT_TRUE(win::PumpUntil([&] { return m_listener.calls.size() >= 4; }));
    // These times lie before the clock's 5000, yet the calls keep 4970, 4974 and 4978. No pressure
    // was given, so every call has -1, and the up repeats the last move's 4978.
    EXPECT_EQ(m_listener.calls, (std::vector<TouchCall>{{'d', 2, 1, 1, -1.0f, 4970},
                                                          {'m', 2, 2, 2, -1.0f, 4974},
                                                          {'m', 2, 3, 3, -1.0f, 4978},
                                                          {'u', 2, 3, 3, -1.0f, 4978}}));
}

// Several packets in one event (samples with one time travel together) all
// reach the listener, in order, each with its own position and pressure.
TEST_F(TabletPCDriverTest, EveryPacketOfAnEventReachesTheListenerInOrder) {
    // Five samples sharing one time arrive as one event; Feed waits for all five calls.
    Feed({Sample(1, kDown, 1, 1, 100), Sample(1, kMove, 2, 2, 200), Sample(1, kMove, 3, 3, 300),
          Sample(1, kMove, 4, 4, 400), Sample(1, kMove, 5, 5, 500)},
         5);
    Feed({Sample(1, kMove, 6, 6, 600), Sample(1, kMove, 7, 7, 700), Sample(1, kUp, 7, 7)}, 8);
    std::string kinds;
    for (std::size_t i = 0; i < m_listener.calls.size(); ++i) {
        const TouchCall& call = m_listener.calls[i];
        kinds += call.kind;
        // The up is skipped because its values repeat the last packet. Call i has x = y = i + 1
        // and pressure 100(i + 1)/1023; for example call 4 has 5, 5 and 500/1023.
        if (call.kind != 'u') {
            EXPECT_EQ(call.x, static_cast<float>(i + 1)) << i;
            EXPECT_EQ(call.y, static_cast<float>(i + 1)) << i;
            EXPECT_EQ(call.pressure, static_cast<float>(100 * (i + 1)) / 1023.0f) << i;
        }
    }
    EXPECT_EQ(kinds, "dmmmmmmu");
    EXPECT_EQ(m_listener.calls.back().x, 7.0f);  // the up repeats the last packet read
}

TEST_F(TabletPCDriverTest, PressureFollowsTheStrokesOwnDescriptionAndRange) {
    struct Case {
        const char* what;
        std::optional<int> raw;
        int minimum;
        int maximum;
        float expected;
    };
    // Pressure is (raw - minimum)/(maximum - minimum), clamped to 0..1; 200 in 100..300 gives
    // 100/200 = 0.5. A range whose maximum is not above its minimum yields -1, as if the stroke
    // had no pressure.
    const Case cases[] = {
        {"no pressure property", std::nullopt, 0, 1023, -1.0f},
        {"at the maximum", 1023, 0, 1023, 1.0f},
        {"at the minimum", 100, 100, 300, 0.0f},
        {"half way", 200, 100, 300, 0.5f},
        {"below the minimum: clamped", 50, 100, 300, 0.0f},
        {"above the maximum: clamped", 400, 100, 300, 1.0f},
        {"an empty range: none", 5, 5, 5, -1.0f},
        {"a reversed range: none", 5, 9, 1, -1.0f},
    };
    std::size_t total = 0;
    // Each case uses a new cursor id from 100 upward and closes its stroke with an up, so only one
    // cursor is ever down.
    int cursor = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ++total: the down adds one call, whose pressure is checked, and the up adds the next.
        Feed({Sample(cursor, kDown, 3, 4, c.raw, c.minimum, c.maximum)}, ++total);
        EXPECT_EQ(m_listener.calls.back().pressure, c.expected);
        Feed({Sample(cursor, kUp, 3, 4)}, ++total);
        ++cursor;
    }
}

TEST_F(TabletPCDriverTest, AMouseStrokeAfterAPenStrokeOfTheSameCursorHasNoPressure) {
    Feed({Sample(3, kDown, 1, 1, 1023), Sample(3, kUp, 1, 1)}, 2);
    EXPECT_EQ(m_listener.calls[0].pressure, 1.0f);
    Feed({Sample(3, kDown, 2, 2), Sample(3, kMove, 3, 3)}, 4);  // no pressure: the x of packet 2 is at index 3
    Feed({Sample(3, kMove, 4, 4), Sample(3, kUp, 4, 4)}, 6);
    // Call 3 is the move at x 3, which shows the packets are read with this stroke's own
    // description rather than the earlier pen stroke's.
    EXPECT_EQ(m_listener.calls[3].x, 3.0f);
    // Calls 2 to 5 belong to the mouse stroke; each must report -1 even though cursor 3 had
    // pressure before.
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(m_listener.calls[i].pressure, -1.0f) << i;
    }
}

TEST_F(TabletPCDriverTest, AnEleventhCursorDownAtOnceProducesNothing) {
    std::vector<InkSample> downs;
    for (int cursor = 1; cursor <= 11; ++cursor) {
        downs.push_back(Sample(cursor, kDown, static_cast<float>(cursor), 0));
    }
    // Eleven downs in one report give only ten calls: the eleventh cursor finds no free slot and
    // is dropped.
    Feed(downs, 10);
    // Cursor 11's move and up produce nothing because its down was never passed on; only cursor
    // 1's up adds a call, making 11.
    Feed({Sample(11, kMove, 5, 5), Sample(11, kUp, 5, 5), Sample(1, kUp, 1, 0)}, 11);
    // Cursor 1 had no moves, so its up repeats its down at 1, 0 with the clock's 5000.
    EXPECT_EQ(m_listener.calls.back(), (TouchCall{'u', 1, 1, 0, -1.0f, 5000}));
    for (const TouchCall& call : m_listener.calls) {
        EXPECT_NE(call.cursorId, 11);
    }
    // With one slot free again, the eleventh cursor is served.
    Feed({Sample(11, kDown, 6, 6)}, 12);
    EXPECT_EQ(m_listener.calls.back().cursorId, 11);
}

TEST_F(TabletPCDriverTest, FortyPacketsQueuedBeforeTheFirstDrainGoAs32Then8ThenNothing) {
    std::vector<InkSample> samples{Sample(1, kDown, 0, 0)};
    // A cursor-2 move between every pair of cursor-1 samples splits the run, so cursor 1's 40
    // samples (down, 38 moves, up) become 40 events and 40 drains. Cursor 2 never went down, so
    // its moves add no calls.
    for (int i = 1; i < 39; ++i) {
        samples.push_back(Sample(2, kMove, 0, 0));  // breaks the run: each move is its own event
        samples.push_back(Sample(1, kMove, static_cast<float>(i), 0));
    }
    samples.push_back(Sample(1, kUp, 0, 0));
    for (InkSample& sample : samples) {
        sample.timeMs = 0;
    }
    ASSERT_EQ(ink::ScriptedInkSource::FeedNow(m_window.GetHandle(), samples), 0u);
    // Waiting without pumping lets all 40 drain messages queue before the first is handled.
    ASSERT_TRUE(WaitForQueuedMessages(40));
    std::vector<std::size_t> perDrain;
    win::Message msg;
    // Each message is dispatched by hand and the calls it produced are counted: the first drain
    // delivers 32 packets, the second the remaining 8, and the other 38 find nothing.
    while (win::PeekMessage(&msg)) {
        const std::size_t before = m_listener.calls.size();
        win::DispatchMessage(&msg);
        perDrain.push_back(m_listener.calls.size() - before);
    }
    ASSERT_EQ(perDrain.size(), 40u);
    EXPECT_EQ(perDrain[0], 32u);
    EXPECT_EQ(perDrain[1], 8u);
    for (std::size_t i = 2; i < perDrain.size(); ++i) {
        EXPECT_EQ(perDrain[i], 0u);
    }
    // Only 39 are checked, because the up at index 39 repeats the last move's x of 38 instead of
    // its own 0.
    for (std::size_t i = 0; i < 39; ++i) {
        EXPECT_EQ(m_listener.calls[i].x, static_cast<float>(i));
    }
    EXPECT_EQ(m_listener.calls.back().kind, 'u');
}

TEST_F(TabletPCDriverTest, AStrokeThatQueuedNoDownQueuesNoUp) {
    // The collector's part played by hand: a stroke whose packets cannot be read.
    com::ComPtr<ink::InkCursor> cursor = com::MakeCom<ink::InkCursor>(4);
    com::ComPtr<ink::InkStroke> stroke = com::MakeCom<ink::InkStroke>(
        1, std::vector<ink::PacketProperty>{{ink::kPacketPropertyX, 0, 1000}, {ink::kPacketPropertyY, 0, 1000},
                                            {ink::kPacketPropertyTimerTick, 0, 1000}});
    // Fires one collector event straight at the driver's sink. Arguments are stored in reverse, so
    // the cursor, pushed last, is the first argument, the stroke the second and the extras follow.
    const auto fire = [&](com::DISPID id, std::vector<com::VARIANT> extra) {
        std::vector<com::VARIANT> args = std::move(extra);
        com::VARIANT object;
        com::VariantInit(&object);
        object.vt = com::VT_UNKNOWN;
        object.punkVal = stroke->GetUnknown();
        args.push_back(object);
        object.punkVal = cursor->GetUnknown();
        args.push_back(object);
        com::DISPPARAMS params{args.data(), nullptr, static_cast<com::UINT>(args.size()), 0};
        m_driver->GetEventHandler().Invoke(id, com::IID_NULL, 0, com::DISPATCH_METHOD, &params, nullptr, nullptr,
                                           nullptr);
    };
    // An earlier stroke of the cursor leaves its values behind.
    Feed({Sample(4, kDown, 8, 9), Sample(4, kUp, 8, 9)}, 2);
    // A CursorDown for cursor 4 with no packets behind it.
    fire(ink::DISPID_ICECursorDown, {});
    com::VARIANT noData;
    com::VariantInit(&noData);
    com::VARIANT count;
    com::VariantInit(&count);
    count.vt = com::VT_I4;
    // NewPackets with an empty data variant, so there are no packets to read and no down is
    // queued.
    fire(ink::DISPID_ICENewPackets, {noData, count});
    com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
    com::VARIANT cancelArg;
    com::VariantInit(&cancelArg);
    cancelArg.vt = com::VT_BOOL | com::VT_BYREF;
    cancelArg.pboolVal = &cancel;
    // The Stroke event carries a by-reference cancel flag; since this stroke queued no down, it
    // must queue no up.
    fire(ink::DISPID_ICEStroke, {cancelArg});
    fire(99, {});  // an event the driver has no use for
    // Both the window's messages and the driver are pumped directly; the listener must still hold
    // only the earlier stroke's 2 calls.
    win::PumpMessages();
    m_driver->Pump();
    EXPECT_EQ(m_listener.calls.size(), 2u);
}

// A sink that keeps a reference on every cursor the collector reports down.
class CursorKeeper final : public com::ComObject<com::IDispatch> {
public:
    com::HRESULT GetTypeInfoCount(com::UINT*) noexcept override { return com::E_NOTIMPL; }
    com::HRESULT GetTypeInfo(com::UINT, com::LCID, com::ITypeInfo**) noexcept override { return com::E_NOTIMPL; }
    com::HRESULT GetIDsOfNames(com::REFIID, com::LPOLESTR*, com::UINT, com::LCID, com::DISPID*) noexcept override {
        return com::E_NOTIMPL;
    }
    // Keeps a reference on the cursor of each two-argument CursorDown. The mutex guards the list
    // because Invoke can run while the test thread polls Count.
    com::HRESULT Invoke(com::DISPID id, com::REFIID, com::LCID, com::WORD, com::DISPPARAMS* params, com::VARIANT*,
                        com::EXCEPINFO*, com::UINT*) noexcept override {
        if (id == ink::DISPID_ICECursorDown && params != nullptr && params->cArgs == 2) {
            com::IUnknown* cursor = params->rgvarg[1].punkVal;  // the first argument comes last
            cursor->AddRef();
            std::lock_guard lock(mutex);
            cursors.push_back(cursor);
        }
        return com::S_OK;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return cursors.size();
    }

    std::mutex mutex;
    std::vector<com::IUnknown*> cursors;

protected:
    // Answers the collector's event interface with itself so that Advise accepts it; every other
    // interface goes to the base.
    void* FindInterface(com::REFIID iid) noexcept override {
        if (iid == ink::DIID__IInkCollectorEvents) return static_cast<com::IDispatch*>(this);
        return ComObject::FindInterface(iid);
    }
};

// Touch gives every contact a cursor id of its own: the collector lets each
// cursor go once its contact is lifted, rather than keep one per contact ever made.
TEST(TabletPCDriver, TheCollectorKeepsNoCursorOfALiftedContact) {
    testing::DriverWindow window;
    ASSERT_TRUE(window.Create());
    com::ComPtr<ink::IInkCollector> collector;
    ASSERT_EQ(ink::CreateInkCollector(collector.ReleaseAndGetAddressOf()), com::S_OK);
    com::ComPtr<com::IConnectionPointContainer> container;
    ASSERT_EQ(collector.As(&container), com::S_OK);
    com::ComPtr<com::IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(ink::DIID__IInkCollectorEvents, point.ReleaseAndGetAddressOf()),
              com::S_OK);
    com::ComPtr<CursorKeeper> keeper = com::MakeCom<CursorKeeper>();
    com::DWORD cookie = 0;
    // The sink is advised and CursorDown interest turned on before the window is set and
    // collection enabled, so no down is missed.
    ASSERT_EQ(point->Advise(keeper->GetUnknown(), &cookie), com::S_OK);
    ASSERT_EQ(collector->SetEventInterest(ink::ICEI_CursorDown, com::VARIANT_TRUE), com::S_OK);
    ASSERT_EQ(collector->put_hWnd(window.GetHandle()), com::S_OK);
    ASSERT_EQ(collector->put_Enabled(com::VARIANT_TRUE), com::S_OK);
    constexpr int kContacts = 12;
    // Twelve contacts, each down, move and up under its own cursor id from 1000 to 1011.
    for (int contact = 0; contact < kContacts; ++contact) {
        const std::vector<InkSample> touch{Sample(1000 + contact, kDown, 5, 5), Sample(1000 + contact, kMove, 6, 6),
                                           Sample(1000 + contact, kUp, 6, 6)};
        ASSERT_TRUE(ink::FeedInkToWindow(window.GetHandle(), touch));
    }
    // A contact still down: its report comes after all the others.
    ASSERT_TRUE(ink::FeedInkToWindow(window.GetHandle(), std::vector<InkSample>{Sample(5000, kDown, 1, 1)}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for 13 CursorDown events: one per lifted contact plus the one still down.
    while (keeper->Count() < kContacts + 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(keeper->Count(), static_cast<std::size_t>(kContacts + 1));
    for (int contact = 0; contact < kContacts; ++contact) {
        EXPECT_EQ(keeper->cursors[static_cast<std::size_t>(contact)]->Release(), 0u) << contact;  // ours was the last
    }
    // Collection stops and the sink is unadvised before the still-down cursor's reference is
    // released, with no check on its count.
    collector->put_Enabled(com::VARIANT_FALSE);
    point->Unadvise(cookie);
    keeper->cursors.back()->Release();
}

TEST(TabletPCDriver, AttachReturnsTheFailureWhenNoCollectorCanBeMade) {
    testing::DriverWindow window;
    ASSERT_TRUE(window.Create());
    RecordingListener listener;
    // Collector creation is made to fail with E_NOTIMPL; Attach must return that code unchanged.
    ink::SetInkServiceFailure(com::E_NOTIMPL);
    TabletPCDriver driver;
    EXPECT_EQ(driver.Attach(window.GetHandle(), &listener), com::E_NOTIMPL);
    // Failure is switched off again. The window still has no collector, so feeding ink to it
    // reports failure.
    ink::SetInkServiceFailure(com::S_OK);
    EXPECT_FALSE(ink::FeedInkToWindow(window.GetHandle(), std::vector<InkSample>{Sample(1, kDown, 0, 0)}));
}

TEST(TabletPCDriver, ASinkAnswersItsInterfacesAndTheMarshaler) {
    TabletPCDriver driver;
    // Init with the driver, without any Attach, is enough to query the sink.
    ASSERT_EQ(driver.GetEventHandler().Init(&driver), com::S_OK);
    CTabletEventHandler& sink = driver.GetEventHandler();
    void* object = nullptr;
    EXPECT_EQ(sink.QueryInterface(ink::DIID__IInkCollectorEvents, &object), com::S_OK);
    // The events interface is answered by the sink's own IDispatch.
    EXPECT_EQ(object, static_cast<com::IDispatch*>(&sink));
    // IMarshal is answered, and the reference it added is released at once.
    EXPECT_EQ(sink.QueryInterface(com::IID_IMarshal, &object), com::S_OK);
    static_cast<com::IUnknown*>(object)->Release();
    EXPECT_EQ(sink.QueryInterface(com::IID_IClassFactory, &object), com::E_NOINTERFACE);
    // A null out pointer gives E_POINTER.
    EXPECT_EQ(sink.QueryInterface(com::IID_IUnknown, nullptr), com::E_POINTER);
    // AddRef and Release both report 1, so the count does not move with them.
    EXPECT_EQ(sink.AddRef(), 1u);
    EXPECT_EQ(sink.Release(), 1u);
}

TEST_F(TabletPCDriverTest, AListenerThatPumpsInsidePumpKeepsThePacketsInOrder) {
    // The listener pumps messages from inside its down call, so drains are dispatched while the
    // driver is already inside Pump.
    m_listener.onCall = [&](const TouchCall& call) {
        if (call.kind == 'd') {
            win::PumpMessages();
        }
    };
    std::vector<InkSample> samples{Sample(1, kDown, 0, 0)};
    // 69 moves interleaved with cursor-2 moves give cursor 1 70 separate events and drains, with
    // no up.
    for (int i = 1; i < 70; ++i) {
        samples.push_back(Sample(2, kMove, 0, 0));
        samples.push_back(Sample(1, kMove, static_cast<float>(i), 0));
    }
    for (InkSample& sample : samples) {
        sample.timeMs = 0;
    }
    ASSERT_EQ(ink::ScriptedInkSource::FeedNow(m_window.GetHandle(), samples), 0u);
    ASSERT_TRUE(WaitForQueuedMessages(70));
    // All 70 calls must still arrive with x from 0 to 69 in order despite the nested pumping.
    ASSERT_TRUE(win::PumpUntil([&] { return m_listener.calls.size() == 70; }));
    for (std::size_t i = 0; i < 70; ++i) {
        EXPECT_EQ(m_listener.calls[i].x, static_cast<float>(i));
    }
}

TEST(TabletPCDriver, AListenerThatEndsTheDriverInsidePumpEndsTheBatch) {
    win::ManualClock clock(100);
    testing::DriverWindow window;
    ASSERT_TRUE(window.Create());
    RecordingListener listener;
    auto driver = std::make_unique<TabletPCDriver>();
    window.driver = driver.get();
    ASSERT_EQ(driver->Attach(window.GetHandle(), &listener), com::S_OK);
    // The driver is destroyed from inside the call for cursor 2's down. The window's pointer is
    // cleared first, so later drains find no driver.
    listener.onCall = [&](const TouchCall& call) {
        if (call.kind == 'd' && call.cursorId == 2) {
            window.driver = nullptr;
            driver.reset();  // as a control destroyed from inside its input handler would
        }
    };
    // Delivered as: down 1, move 1, down 2, move 1.
    std::vector<InkSample> samples{Sample(1, kDown, 0, 0), Sample(1, kMove, 1, 1), Sample(2, kDown, 5, 5),
                                   Sample(1, kMove, 2, 2)};
    ASSERT_EQ(ink::ScriptedInkSource::FeedNow(window.GetHandle(), samples), 0u);
    // Pumps until the listener has freed the driver.
    ASSERT_TRUE(win::PumpUntil([&] { return !driver; }));
    win::PumpMessages();
    // Cursor 1's second move is never delivered: only down 1, move 1 and down 2 are recorded.
    EXPECT_EQ(listener.calls.size(), 3u);
}

TEST(TabletPCDriver, DestroyingTheDriverWhileTheCollectorDeliversIsSafe) {
    // Twenty rounds, since the overlap between feeding and destruction varies from run to run.
    for (int round = 0; round < 20; ++round) {
        testing::DriverWindow window;
        ASSERT_TRUE(window.Create());
        RecordingListener listener;
        auto driver = std::make_unique<TabletPCDriver>();
        window.driver = driver.get();
        ASSERT_EQ(driver->Attach(window.GetHandle(), &listener), com::S_OK);
        std::atomic<bool> stop{false};
        // A second thread feeds without pause: one down, then moves whose x cycles through 0..499
        // and pressure through 0..1023.
        std::thread device([&] {
            for (int i = 0; !stop.load(); ++i) {
                const InkSample sample = Sample(1, i == 0 ? kDown : kMove, static_cast<float>(i % 500), 1, i % 1024);
                ink::FeedInkToWindow(window.GetHandle(), std::span<const InkSample>(&sample, 1));
            }
        });
        // The result is ignored: the driver is destroyed whether or not ten calls arrived.
        win::PumpUntil([&] { return listener.calls.size() > 10; }, std::chrono::seconds(5));
        window.driver = nullptr;
        driver.reset();
        // Once the driver is gone, feeding the window is refused.
        EXPECT_FALSE(ink::FeedInkToWindow(window.GetHandle(), std::vector<InkSample>{Sample(1, kMove, 0, 0)}));
        stop.store(true);
        device.join();
        // Drains still queued reach no driver and are only counted.
        win::PumpMessages();
    }
}

TEST(ScriptedInkSource, PlaysEachSampleWhenTheClockReachesItsTime) {
    win::ManualClock clock(1000);
    testing::DriverWindow window;
    ASSERT_TRUE(window.Create());
    RecordingListener listener;
    TabletPCDriver driver;
    window.driver = &driver;
    ASSERT_EQ(driver.Attach(window.GetHandle(), &listener), com::S_OK);
    std::vector<InkSample> samples{Sample(1, kDown, 1, 1), Sample(1, kMove, 2, 2), Sample(1, kUp, 2, 2)};
    // Times are relative to the first sample: the down plays at once at clock 1000, the move 10 ms
    // later and the up 15 ms after that. The up's call still shows 1010, since it repeats the
    // move.
    samples[0].timeMs = 40;
    samples[1].timeMs = 50;
    samples[2].timeMs = 65;
    ink::ScriptedInkSource source;
    ASSERT_TRUE(source.Play(window.GetHandle(), samples));
    ASSERT_TRUE(win::PumpUntil([&] { return listener.calls.size() == 1; }));
    for (const int step : {10, 15}) {
        // Waits until the player sleeps on the clock before advancing it, so the advance wakes the
        // player instead of racing it.
        ASSERT_TRUE(clock.WaitForSleepers(1));
        clock.AdvanceAndSettle(step);
        const std::size_t expected = listener.calls.size() + 1;
        ASSERT_TRUE(win::PumpUntil([&] { return listener.calls.size() == expected; }));
    }
    source.Wait();
    EXPECT_EQ(source.RefusedCount(), 0u);
    EXPECT_EQ(listener.calls, (std::vector<TouchCall>{{'d', 1, 1, 1, -1.0f, 1000},
                                                        {'m', 1, 2, 2, -1.0f, 1010},
                                                        {'u', 1, 2, 2, -1.0f, 1010}}));
    window.driver = nullptr;
}

}  // namespace
}  // namespace kelm
