/*
 * Tests the connection point that Source exposes. Advise hands out distinct nonzero cookies,
 * FireEvent reaches every advised sink, EnumConnections lists the sinks, and Unadvise stops
 * delivery. Two tests change the sink list, or drop the source, from inside a sink's hook while an
 * event is being fired. They check that a removed sink is skipped, that a newly added sink waits
 * for the next firing, and that the source outlives the firing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Event.h"
#include "tests/platform/com/EventSourceFixtures.h"

namespace kelm::com {
namespace {

using namespace testing;

TEST(ConnectionPoint, AdviseGivesCookiesAndEventsReachSinksInOrder) {
    ComPtr<Source> source = MakeCom<Source>();
    ComPtr<IConnectionPoint> point = PointOf(source.Get());
    ComPtr<IConnectionPoint> none;
    // Source offers no connection point for IID_IDispatch, so the lookup reports
    // CONNECT_E_NOCONNECTION.
    EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, none.ReleaseAndGetAddressOf()), CONNECT_E_NOCONNECTION);

    ComPtr<Sink> a = MakeCom<Sink>();
    ComPtr<Sink> b = MakeCom<Sink>();
    DWORD cookieA = 0;
    DWORD cookieB = 0;
    EXPECT_EQ(point->Advise(a.Get(), &cookieA), S_OK);
    EXPECT_EQ(point->Advise(b.Get(), &cookieB), S_OK);
    // Cookie 0 is never handed out, and each Advise gets its own cookie.
    EXPECT_NE(cookieA, 0u);
    EXPECT_NE(cookieA, cookieB);

    ComPtr<NotASink> wrong = MakeCom<NotASink>();
    DWORD cookieW = 5;
    // An object without the sink interface is refused, and the out cookie is set to 0 even though
    // it held 5.
    EXPECT_EQ(point->Advise(wrong.Get(), &cookieW), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookieW, 0u);

    EXPECT_EQ(FireEvent(source->Point(), kPing, SHORT{2}, 1.5f), S_OK);
    // Both sinks were advised, so each receives the one firing; b records the arguments it was
    // called with.
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->lastId, 7);
    EXPECT_EQ(b->lastStatus, 2);
    EXPECT_EQ(b->lastX, 1.5f);

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.ReleaseAndGetAddressOf()), S_OK);
    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    // Asking for 3 entries when only 2 connections exist fills 2 and returns S_FALSE; entries
    // follow Advise order, so b is second.
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(data[1].dwCookie, cookieB);
    // Next hands back an added reference on each pUnk, which the caller must release.
    for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
    EXPECT_EQ(connections->Reset(), S_OK);
    EXPECT_EQ(connections->Skip(1), S_OK);
    ComPtr<IEnumConnections> copy;
    ASSERT_EQ(connections->Clone(copy.ReleaseAndGetAddressOf()), S_OK);
    // After Skip(1) only one of the two connections remains, so skipping 2 runs past the end and
    // gives S_FALSE; the clone taken before is unaffected.
    EXPECT_EQ(connections->Skip(2), S_FALSE);
    EXPECT_EQ(copy->Next(1, data, nullptr), S_OK);  // the clone keeps the position
    // The clone started at position 1, so its first entry is b's.
    EXPECT_EQ(data[0].dwCookie, cookieB);
    data[0].pUnk->Release();

    EXPECT_EQ(point->Unadvise(cookieA), S_OK);
    // A cookie that was already removed is reported as CONNECT_E_NOCONNECTION.
    EXPECT_EQ(point->Unadvise(cookieA), CONNECT_E_NOCONNECTION);
    FireEvent(source->Point(), kPing, SHORT{3}, 0.0f);
    // a is unadvised, so only b counts the second firing.
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 2);
    EXPECT_EQ(point->Unadvise(cookieB), S_OK);
}

TEST(ConnectionPoint, ASinkRemovedWhileFiringIsNotCalledAgainAndNewOnesWait) {
    ComPtr<Source> source = MakeCom<Source>();
    ComPtr<IConnectionPoint> point = PointOf(source.Get());
    ComPtr<Sink> first = MakeCom<Sink>();
    ComPtr<Sink> second = MakeCom<Sink>();
    ComPtr<Sink> late = MakeCom<Sink>();
    DWORD cookieFirst = 0;
    DWORD cookieSecond = 0;
    DWORD cookieLate = 0;
    point->Advise(first.Get(), &cookieFirst);
    point->Advise(second.Get(), &cookieSecond);
    // During the first firing, first's hook removes second before second is reached and advises
    // late once.
    first->hook = [&] {
        point->Unadvise(cookieSecond);
        if (!cookieLate) point->Advise(late.Get(), &cookieLate);
    };
    FireEvent(source->Point(), kPing, SHORT{1}, 0.0f);
    EXPECT_EQ(first->calls, 1);
    // second was removed mid-firing and is skipped; late, added mid-firing, waits for the next
    // event.
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(late->calls, 0);
    // The removed sink holds no reference of the point any more.
    first->hook = nullptr;
    second.Reset();
    FireEvent(source->Point(), kPing, SHORT{1}, 0.0f);
    // late stayed advised and is called once the next firing starts.
    EXPECT_EQ(late->calls, 1);
}

TEST(ConnectionPoint, ASinkThatReleasesTheSourceWhileCalledIsSafe) {
    const int before = sourcesAlive;
    ComPtr<Source> source = MakeCom<Source>();
    ComPtr<Sink> sink = MakeCom<Sink>();
    ComPtr<Sink> after = MakeCom<Sink>();
    {
        ComPtr<IConnectionPoint> point = PointOf(source.Get());
        DWORD cookie = 0;
        point->Advise(sink.Get(), &cookie);
        point->Advise(after.Get(), &cookie);
    }
    // A raw pointer keeps the call valid after the hook resets source, which drops the test's only
    // reference in the middle of FireEvent.
    Source* raw = source.Get();
    sink->hook = [&] { source.Reset(); };
    FireEvent(raw->Point(), kPing, SHORT{1}, 0.0f);
    // The sink after the one that released the source is still called.
    EXPECT_EQ(after->calls, 1);
    // The last reference went when the firing ended.
    EXPECT_EQ(sourcesAlive, before);
}

}  // namespace
}  // namespace kelm::com
