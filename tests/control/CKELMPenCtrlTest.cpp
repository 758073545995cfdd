/*
 * Drives the pen control through a test host that calls it over IDispatch and collects its events
 * in a sink. The tests check several things: what every property and method answers before a view
 * exists, name-to-dispid lookup, the values stored once activation has built a view, and clamping
 * and refusal of out-of-range numbers. They also cover the touch, stroke and playback events that
 * input and private messages raise, and lifetime, threading and persistence. Each test builds its
 * own host, and most call Activate before relying on stored values. Playback tests advance a
 * manual clock step by step and wait for the worker to sleep before pumping messages, so the order
 * of reports is fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "control/ControlIdTable.h"
#include "control/ControlMessages.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Stream.h"
#include "platform/com/TypeInfo.h"
#include "platform/ink/InkCollector.h"
#include "platform/ink/ScriptedInkSource.h"
#include "platform/win/ManualClock.h"
#include "platform/win/Messages.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/playback/PlayerMessages.h"
#include "tests/control/ControlHost.h"
#include "pens/PenType.h"
#include "view/PenCarryOver.h"
#include "view/ViewMessages.h"
#include "view/WritingView.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;

constexpr DISPID kAllProperties[] = {id::ControlPointer, id::WritingMode,     id::EditCommand,    id::DataFlag,
                                     id::CanvasX,        id::CanvasY,         id::CanvasWidth,    id::CanvasHeight,
                                     id::BackgroundColor, id::PenColor,       id::PenWidth,       id::MoveX,
                                     id::MoveY,          id::Zoom,            id::IsShowBackground, id::IsShowPenShape,
                                     id::PressureCurve,  id::IsBackgroundWhiteFont, id::ControlColor};

// ---------------------------------------------------------------------------
// Without a view

TEST(CKELMPenCtrl, AnswersEveryPropertyWithoutAView) {
    // The host is never activated, so every getter below answers from the control's own defaults.
    ControlHost host;
    struct Case {
        DISPID id;
        VARTYPE vt;
        double value;
    };
    // Expected type and value of each property before a view exists. Zoom reads 1.0 and
    // IsBackgroundWhiteFont reads -1, which is VARIANT_TRUE as a number; every other property
    // reads zero.
    const Case cases[] = {
        {id::WritingMode, VT_I2, 0},      {id::EditCommand, VT_I2, 0},      {id::DataFlag, VT_UI4, 0},
        {id::CanvasX, VT_I4, 0},          {id::CanvasY, VT_I4, 0},          {id::CanvasWidth, VT_I4, 0},
        {id::CanvasHeight, VT_I4, 0},     {id::BackgroundColor, VT_UI4, 0}, {id::PenColor, VT_UI4, 0},
        {id::PenWidth, VT_R4, 0},         {id::MoveX, VT_R4, 0},            {id::MoveY, VT_R4, 0},
        {id::Zoom, VT_R4, 1.0},           {id::IsShowBackground, VT_BOOL, 0}, {id::IsShowPenShape, VT_BOOL, 0},
        {id::IsBackgroundWhiteFont, VT_BOOL, -1}, {id::ControlColor, VT_UI4, 0},
    };
    // Streaming c.id after each expectation names the property whose answer differed.
    for (const Case& c : cases) {
        const Variant v = host.Get(c.id);
        EXPECT_EQ(v.vt, c.vt) << c.id;
        EXPECT_EQ(AsDouble(v), c.value) << c.id;
    }
    EXPECT_EQ(AsText(host.Get(id::PressureCurve)), "");
    // Even without a view, ControlPointer is a positive VT_I4 id; a later test shows the id
    // resolves to this control.
    const Variant pointer = host.Get(id::ControlPointer);
    EXPECT_EQ(pointer.vt, VT_I4);
    EXPECT_GT(pointer.lVal, 0);

    // Setters work (and mark the state) without a view; nothing is stored.
    host.ClearDirty();
    // The put succeeds and marks the state dirty, yet the read-back stays 1.0 because no view
    // holds the value.
    EXPECT_EQ(host.Put(id::Zoom, Variant(FLOAT{3})), S_OK);
    EXPECT_TRUE(host.IsDirty());
    EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 1.0);
}

// Every method must answer without a view: the calls return without failing, and each result
// carries the type a caller expects.
TEST(CKELMPenCtrl, AnswersEveryMethodWithoutAView) {
    ControlHost host;
    const Variant none;
    struct Case {
        DISPID id;
        std::vector<Variant> args;
        VARTYPE vt;  // of the result; VT_EMPTY for none
        double value;
    };
    // A four-byte VT_UI1 array passed as picture data to LoadPicture and DrawImage; without a view
    // both report false.
    Variant bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
    // Each row gives the method, its arguments and the expected result type. Methods typed VT_BOOL
    // report false and DrawStroke reports 0 as VT_I4.
    const std::vector<Case> cases = {
        {id::AboutBox, {}, VT_EMPTY, 0},
        {id::ShowPropertiesPage, {}, VT_EMPTY, 0},
        {id::SelectPen, {Variant(LONG{1})}, VT_EMPTY, 0},
        {id::ChangePenProperties, {Variant("W=3")}, VT_EMPTY, 0},
        {id::Clear, {}, VT_EMPTY, 0},
        {id::MoveCanvas, {Variant(FLOAT{1}), Variant(FLOAT{2})}, VT_EMPTY, 0},
        {id::ZoomCanvas, {Variant(FLOAT{2})}, VT_EMPTY, 0},
        {id::CanUndo, {}, VT_BOOL, 0},
        {id::Undo, {}, VT_EMPTY, 0},
        {id::CanRedo, {}, VT_BOOL, 0},
        {id::Redo, {}, VT_EMPTY, 0},
        {id::LoadImage, {Variant("/nonexistent.png")}, VT_BOOL, 0},
        {id::LoadPicture, {bytes}, VT_BOOL, 0},
        {id::SaveImage,
         {Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{10}), Variant(LONG{10}), Variant(SHORT{1}), Variant(LONG{0}),
          Variant("/tmp/x.png")},
         VT_BOOL,
         0},
        {id::DrawImage,
         {bytes, Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{1}),
          Variant(LONG{1})},
         VT_BOOL,
         0},
        {id::FillColor, {Variant(LONG{1}), Variant(LONG{1}), Variant(ULONG{0xFF0000FF})}, VT_EMPTY, 0},
        {id::OpenFile, {Variant("/tmp/none.zvpt")}, VT_BOOL, 0},
        {id::SaveFile, {Variant("/tmp/none.zvpt")}, VT_BOOL, 0},
        {id::TrackPlay, {}, VT_EMPTY, 0},
        {id::TrackStop, {}, VT_EMPTY, 0},
        {id::TrackPause, {}, VT_EMPTY, 0},
        {id::TrackNextFrame, {}, VT_EMPTY, 0},
        {id::TrackPrevFrame, {}, VT_EMPTY, 0},
        {id::TrackSkip, {Variant(FLOAT{0.5f})}, VT_EMPTY, 0},
        {id::ShowPressureCurve, {}, VT_EMPTY, 0},
        {id::SetCanvasSize, {Variant(LONG{100}), Variant(LONG{100})}, VT_EMPTY, 0},
        {id::DrawStroke, {Variant(LONG{-1}), Variant(LONG{1})}, VT_I4, 0},
        {id::ReDrawAll, {}, VT_EMPTY, 0},
    };
    // The value is compared only when the method returns one; VT_EMPTY rows check the type alone.
    for (const Case& c : cases) {
        const Variant result = host.Call(c.id, c.args);
        EXPECT_EQ(result.vt, c.vt) << c.id;
        if (c.vt != VT_EMPTY) {
            EXPECT_EQ(AsDouble(result), c.value) << c.id;
        }
    }
    // SavePicture writes through a VT_VARIANT by-reference argument. Without a view it returns
    // VARIANT_FALSE and leaves out as a VT_I4.
    Variant out(LONG{5});
    Variant outRef;
    outRef.vt = VT_VARIANT | VT_BYREF;
    outRef.pvarVal = &out;
    EXPECT_EQ(host.Call(id::SavePicture, {Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{10}), Variant(LONG{10}),
                                          Variant(SHORT{1}), Variant(LONG{0}), outRef})
                  .boolVal,
              VARIANT_FALSE);
    outRef.vt = VT_EMPTY;
    EXPECT_EQ(out.vt, VT_I4);
    // Text-returning methods give an empty string when there is no view.
    EXPECT_EQ(AsText(host.Call(id::GetStrokeTrack, {Variant(LONG{-1}), Variant(LONG{1})})), "");
    EXPECT_EQ(AsText(host.Call(id::ListStrokeId)), "");

    // The points stay as they were.
    LONG x = 12;
    LONG y = 34;
    // The same x and y go through both directions in turn; without a view neither mapping moves
    // them from (12, 34).
    for (DISPID map : {id::MapViewToCanvasXY, id::MapCanvasToViewXY}) {
        host.MapPoint(map, &x, &y);
        EXPECT_EQ(x, 12);
        EXPECT_EQ(y, 34);
    }

    // Methods leave the persistent state unmarked.
    EXPECT_FALSE(host.IsDirty());
}

// ---------------------------------------------------------------------------
// Names and types

TEST(CKELMPenCtrl, FindsEveryMemberAndEventByNameWithItsDispid) {
    // Both the exact name and its ASCII-lowercased copy must resolve to the same dispid, so the
    // lookup ignores case.
    ControlHost host;
    const std::vector<std::pair<std::u16string, DISPID>> members = {
        {u"ControlPointer", 1},     {u"WritingMode", 2},         {u"EditCommand", 3},
        {u"DataFlag", 4},           {u"CanvasX", 5},             {u"CanvasY", 6},
        {u"CanvasWidth", 7},        {u"CanvasHeight", 8},        {u"BackgroundColor", 9},
        {u"PenColor", 10},          {u"PenWidth", 11},           {u"MoveX", 12},
        {u"MoveY", 13},             {u"Zoom", 14},               {u"IsShowBackground", 15},
        {u"IsShowPenShape", 16},    {u"PressureCurve", 17},      {u"IsBackgroundWhiteFont", 126},
        {u"ControlColor", 130},     {u"AboutBox", -552},         {u"ShowPropertiesPage", 101},
        {u"SelectPen", 102},        {u"ChangePenProperties", 103}, {u"Clear", 104},
        {u"MoveCanvas", 105},       {u"ZoomCanvas", 106},        {u"CanUndo", 107},
        {u"Undo", 108},             {u"CanRedo", 109},           {u"Redo", 110},
        {u"LoadImage", 111},        {u"LoadPicture", 112},       {u"SaveImage", 113},
        {u"SavePicture", 114},      {u"DrawImage", 115},         {u"FillColor", 116},
        {u"OpenFile", 117},         {u"SaveFile", 118},          {u"TrackPlay", 119},
        {u"TrackStop", 120},        {u"TrackPause", 121},        {u"TrackNextFrame", 122},
        {u"TrackPrevFrame", 123},   {u"TrackSkip", 124},         {u"ShowPressureCurve", 125},
        {u"MapViewToCanvasXY", 127}, {u"MapCanvasToViewXY", 128}, {u"SetCanvasSize", 129},
        {u"GetStrokeTrack", 131},   {u"ListStrokeId", 132},      {u"DrawStroke", 133},
        {u"ReDrawAll", 134},
    };
    // The expected list is checked against the dispatch map's own table size. A member added to
    // the map without a row here, or the reverse, fails the test.
    ASSERT_EQ(members.size(), 52u);
    EXPECT_EQ(CKELMPenCtrl::DispatchMapOf().Table().Members().size(), 52u);
    for (const auto& [name, expected] : members) {
        // Only A to Z are lowered, which is enough for these ASCII names.
        std::u16string lower = name;
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        }
        for (const std::u16string& asked : {name, lower}) {
            // GetIDsOfNames takes non-const LPOLESTR pointers; the names are only read.
            LPOLESTR names[] = {const_cast<LPOLESTR>(asked.c_str())};
            DISPID found = 0;
            EXPECT_EQ(host.dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &found), S_OK);
            EXPECT_EQ(found, expected);
        }
    }
    // The type library's parameter names, the misspelt one included.
    LPOLESTR withParams[] = {const_cast<LPOLESTR>(u"GetStrokeTrack"), const_cast<LPOLESTR>(u"curosrId"),
                             const_cast<LPOLESTR>(u"index")};
    // With several names, the first is the member and the rest are its parameters. Each parameter
    // resolves to its position: curosrId to 0 and index to 1.
    DISPID ids[3] = {};
    EXPECT_EQ(host.dispatch->GetIDsOfNames(IID_NULL, withParams, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], 1);
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Rotate")};
    DISPID none = 0;
    // A name the control lacks gives DISP_E_UNKNOWNNAME rather than a dispid.
    EXPECT_EQ(host.dispatch->GetIDsOfNames(IID_NULL, unknown, 1, 0, &none), DISP_E_UNKNOWNNAME);

    // Events resolve through the control's event table, not its dispatch interface, with dispids
    // 201 to 204.
    const std::vector<std::pair<std::u16string, DISPID>> events = {
        {u"OnTouch", 201}, {u"OnTrackPlayStatusChanged", 202}, {u"OnTrackPlayProgressChanged", 203},
        {u"OnStrokeFinished", 204}};
    for (const auto& [name, expected] : events) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
        DISPID found = 0;
        EXPECT_EQ(CKELMPenCtrl::EventTable().GetIDsOfNames(names, 1, &found), S_OK);
        EXPECT_EQ(found, expected);
    }
    // The event table holds exactly these four entries.
    EXPECT_EQ(CKELMPenCtrl::EventTable().Members().size(), 4u);
}

// Each read-only property must return CTL_E_SETNOTSUPPORTED. Afterwards the canvas width is
// compared with the earlier reading to show that the refused set changed nothing.
TEST(CKELMPenCtrl, ReadOnlyPropertiesRefuseASetAndChangeNothing) {
    ControlHost host;
    host.Activate();
    const LONG width = AsLong(host.Get(id::CanvasWidth));
    for (DISPID readOnly : {id::ControlPointer, id::CanvasWidth, id::CanvasHeight}) {
        EXPECT_EQ(host.Put(readOnly, Variant(LONG{5})), CTL_E_SETNOTSUPPORTED) << readOnly;
    }
    EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), width);
}

// ---------------------------------------------------------------------------
// With a view

TEST(CKELMPenCtrl, ActivationBuildsTheViewAtTheWindowsSize) {
    // The canvas is only required to be at least the window's size, so a larger canvas also
    // passes.
    ControlHost host;
    host.Activate(400, 300);
    EXPECT_GE(AsLong(host.Get(id::CanvasWidth)), 400);
    EXPECT_GE(AsLong(host.Get(id::CanvasHeight)), 300);
    // After activation the defaults differ from the viewless answers: both modes are 1, DataFlag
    // is 0xC6, and the colours are non-zero.
    EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 1);
    EXPECT_EQ(AsLong(host.Get(id::EditCommand)), 1);
    EXPECT_EQ(AsULong(host.Get(id::DataFlag)), 0xC6u);
    EXPECT_EQ(AsULong(host.Get(id::BackgroundColor)), 0xFFFFFFFFu);
    EXPECT_EQ(AsULong(host.Get(id::ControlColor)), 0xFFD3D3D3u);
    EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 1.0);
    EXPECT_EQ(host.Get(id::IsShowBackground).boolVal, VARIANT_TRUE);
    EXPECT_EQ(host.Get(id::IsShowPenShape).boolVal, VARIANT_FALSE);
    EXPECT_EQ(AsText(host.Get(id::PressureCurve)), "");
}

// Each case puts a value and reads it back. Some rows show a rule applied on the way: zoom is
// clamped, so 500 reads 100 and 0 reads 0.1; an EditCommand of 3 keeps the earlier 2; and any
// non-zero boolean reads as true.
TEST(CKELMPenCtrl, PropertiesStoreTheirValuesAndEverySetterMarksTheState) {
    ControlHost host;
    host.Activate();
    struct Case {
        DISPID id;
        Variant value;
        double readBack;
    };
    const Case cases[] = {
        {id::WritingMode, Variant(SHORT{2}), 2},
        {id::EditCommand, Variant(SHORT{2}), 2},
        {id::EditCommand, Variant(SHORT{3}), 2},  // neither move nor zoom: ignored
        {id::DataFlag, Variant(ULONG{0x47}), 0x47},
        {id::CanvasX, Variant(LONG{-20}), -20},
        {id::CanvasY, Variant(LONG{15}), 15},
        {id::BackgroundColor, Variant(ULONG{0xFF102030}), 0xFF102030},
        {id::PenColor, Variant(ULONG{0xFF00FF00}), 0xFF00FF00},
        {id::MoveX, Variant(FLOAT{12.5f}), 12.5},
        {id::MoveY, Variant(FLOAT{-3.25f}), -3.25},
        {id::Zoom, Variant(FLOAT{2.5f}), 2.5},
        {id::Zoom, Variant(FLOAT{500}), 100},
        {id::Zoom, Variant(FLOAT{0}), 0.1f},
        {id::IsShowBackground, Variant(false), 0},
        {id::IsShowPenShape, Variant(LONG{7}), -1},  // any non-zero value is true
        {id::IsBackgroundWhiteFont, Variant(false), -1},  // always reads TRUE
        {id::ControlColor, Variant(ULONG{0xFF405060}), 0xFF405060},
    };
    // Dirty is cleared before every put, so each setter is shown marking the state on its own.
    for (const Case& c : cases) {
        host.ClearDirty();
        EXPECT_EQ(host.Put(c.id, c.value), S_OK) << c.id;
        EXPECT_TRUE(host.IsDirty()) << c.id;
        const Variant v = host.Get(c.id);
        // Colours come back as VT_UI4 and are compared as integers. A float could not hold values
        // such as 0xFF102030 exactly, since they exceed its 24-bit mantissa.
        if (v.vt == VT_UI4) {
            EXPECT_EQ(v.ulVal, static_cast<ULONG>(c.readBack)) << c.id;
        } else {
            // The other properties are compared as floats because they travel as R4, for example
            // 0.1f for the clamped zoom.
            EXPECT_FLOAT_EQ(static_cast<float>(AsDouble(v)), static_cast<float>(c.readBack)) << c.id;
        }
    }
    // The width is stored in the pen's own steps, so 0.5 reads back only within 0.05.
    EXPECT_EQ(host.Put(id::PenWidth, Variant(FLOAT{0.5f})), S_OK);
    // The pen keeps its width in its own steps.
    EXPECT_NEAR(AsDouble(host.Get(id::PenWidth)), 0.5, 0.05);
    // The curve text is normalised on read: each coordinate gets three decimals, with ", " between
    // points.
    EXPECT_EQ(host.Put(id::PressureCurve, Variant("(0 0), (0.5 0.8), (1 1)")), S_OK);
    EXPECT_EQ(AsText(host.Get(id::PressureCurve)), "(0.000 0.000), (0.500 0.800), (1.000 1.000)");
    // A malformed curve is not applied.
    EXPECT_EQ(host.Put(id::PressureCurve, Variant("(0 0)")), S_OK);
    EXPECT_EQ(AsText(host.Get(id::PressureCurve)), "(0.000 0.000), (0.500 0.800), (1.000 1.000)");
}

// The baseline values are set first, so any non-finite input that slipped through would show as a
// change from 2, 5, 0 or the stored pen width.
TEST(CKELMPenCtrl, NonFiniteNumbersFromTheHostAreRefused) {
    ControlHost host;
    host.Activate();
    host.Put(id::Zoom, Variant(FLOAT{2}));
    host.Put(id::MoveX, Variant(FLOAT{5}));
    host.Put(id::PenWidth, Variant(FLOAT{0.25f}));
    const float pen = static_cast<float>(AsDouble(host.Get(id::PenWidth)));
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
        host.ClearDirty();
        // A refused value still returns S_OK and marks the state dirty; only the stored value is
        // left alone.
        EXPECT_EQ(host.Put(id::Zoom, Variant(bad)), S_OK);
        EXPECT_TRUE(host.IsDirty());
        host.Put(id::MoveX, Variant(bad));
        host.Put(id::MoveY, Variant(bad));
        host.Put(id::PenWidth, Variant(bad));
        host.Call(id::ZoomCanvas, {Variant(bad)});
        host.Call(id::MoveCanvas, {Variant(bad), Variant(FLOAT{1})});
        host.Call(id::TrackSkip, {Variant(bad)});
        EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 2.0);
        EXPECT_EQ(AsDouble(host.Get(id::MoveX)), 5.0);
        // MoveY was never set, so it must still read its default of 0.
        EXPECT_EQ(AsDouble(host.Get(id::MoveY)), 0.0);
        EXPECT_EQ(static_cast<float>(AsDouble(host.Get(id::PenWidth))), pen);
    }
    // A finite factor whose product leaves the float range is clamped, not infinite.
    host.Call(id::ZoomCanvas, {Variant(std::numeric_limits<float>::max())});
    // FLT_MAX times the current zoom of 2 overflows a float, yet the zoom ends at its upper clamp
    // of 100.
    EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 100.0);
    // A move past the coordinate range is refused like a non-finite one; the
    // range's end is taken.
    host.Put(id::DataFlag, Variant(ULONG{0xC7}));
    // 16777218 is 2^24 + 2, just past the range; like 1e30, the move is refused and MoveX keeps 5.
    for (const float far : {1e30f, 16777218.0f, -16777218.0f}) {
        EXPECT_EQ(host.Put(id::MoveX, Variant(FLOAT{far})), S_OK);
        EXPECT_EQ(AsDouble(host.Get(id::MoveX)), 5.0) << far;
    }
    // Exactly -2^24 lies inside the range, so the boundary itself is accepted.
    EXPECT_EQ(host.Put(id::MoveX, Variant(FLOAT{-16777216.0f})), S_OK);
    EXPECT_EQ(AsDouble(host.Get(id::MoveX)), -16777216.0);
}

// Writing mode 3 puts the view into playback, in which the view-setting properties are ignored
// while pen settings still apply.
TEST(CKELMPenCtrl, PlaybackModeRefusesTheViewSettersButNotThePen) {
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate();
    DrawLine(host, 50, 100, 250, 100);
    host.sink->events.clear();
    host.Put(id::WritingMode, Variant(SHORT{3}));
    ASSERT_EQ(AsLong(host.Get(id::WritingMode)), 3);
    EXPECT_TRUE(host.sink->events.empty());  // the worker's start comes through the message loop
    // Snapshot of every view setting the following puts try to change.
    const auto before = std::vector<double>{AsDouble(host.Get(id::BackgroundColor)),
                                            AsDouble(host.Get(id::ControlColor)), AsDouble(host.Get(id::MoveX)),
                                            AsDouble(host.Get(id::MoveY)), AsDouble(host.Get(id::Zoom))};
    host.ClearDirty();
    // Each of these puts and the ZoomCanvas call is refused in playback, yet together they still
    // mark the state dirty.
    host.Put(id::BackgroundColor, Variant(ULONG{0xFF000000}));
    host.Put(id::ControlColor, Variant(ULONG{0xFF000000}));
    host.Put(id::MoveX, Variant(FLOAT{9}));
    host.Put(id::MoveY, Variant(FLOAT{9}));
    host.Put(id::Zoom, Variant(FLOAT{3}));
    host.Call(id::ZoomCanvas, {Variant(FLOAT{2})});
    EXPECT_TRUE(host.IsDirty());
    EXPECT_EQ((std::vector<double>{AsDouble(host.Get(id::BackgroundColor)), AsDouble(host.Get(id::ControlColor)),
                                   AsDouble(host.Get(id::MoveX)), AsDouble(host.Get(id::MoveY)),
                                   AsDouble(host.Get(id::Zoom))}),
              before);
    // The pen colour is taken even during playback.
    host.Put(id::PenColor, Variant(ULONG{0xFF0000FF}));
    EXPECT_EQ(AsULong(host.Get(id::PenColor)), 0xFF0000FFu);
    // TrackStop ends the playback, and once the message loop has run, the writing mode is back to
    // 1.
    host.Call(id::TrackStop);
    win::PumpMessages();
    EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 1);
}

// A zoom of 2 makes the view-to-canvas mapping differ from identity, so the first mapping must
// move x. The round trip may be off by a pixel through integer rounding.
TEST(CKELMPenCtrl, MapsPointsBetweenViewAndCanvas) {
    ControlHost host;
    host.Activate(400, 300);
    host.Put(id::Zoom, Variant(FLOAT{2}));
    LONG x = 250;
    LONG y = 120;
    host.MapPoint(id::MapViewToCanvasXY, &x, &y);
    EXPECT_NE(x, 250);
    host.MapPoint(id::MapCanvasToViewXY, &x, &y);
    EXPECT_NEAR(x, 250, 1);
    EXPECT_NEAR(y, 120, 1);
}

// 640 by 480 is accepted first. After each refused size the canvas must still read 640 by 480.
TEST(CKELMPenCtrl, SetCanvasSizeRefusesSizesBelowTheMinimumOrPastTheBitmapLimit) {
    ControlHost host;
    host.Activate(200, 200);
    host.Call(id::SetCanvasSize, {Variant(LONG{640}), Variant(LONG{480})});
    EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), 640);
    EXPECT_EQ(AsLong(host.Get(id::CanvasHeight)), 480);
    // A width of 63 is below the minimum; negative sizes are refused; the 0x7FFFFFFF and 65536
    // sizes are past the bitmap limit, either in both dimensions or in one.
    const LONG refused[][2] = {{63, 480}, {-1, -1}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFF, 64}, {65536, 65536}};
    for (const auto& size : refused) {
        host.Call(id::SetCanvasSize, {Variant(size[0]), Variant(size[1])});
        EXPECT_EQ(AsLong(host.Get(id::CanvasWidth)), 640);
        EXPECT_EQ(AsLong(host.Get(id::CanvasHeight)), 480);
    }
}

// Far origins and moves cannot carry the drawing where a float loses whole
// pixels: past 2^24 pixels they are refused, and a stroke at the range's
// edge keeps every point through a save and an open.
TEST(CKELMPenCtrl, OriginsAndMovesPastTheCoordinateRangeAreRefused) {
    // Origins and moves that start at zero are checked against the 2^24 range.
    ControlHost host;
    host.Activate(800, 600);
    // 2,000,000,000, -20,000,000 and 2^24 + 2 are each refused, so origin and move all stay 0.
    for (const LONG far : {LONG{2000000000}, LONG{-20000000}, LONG{16777218}}) {
        host.Put(id::CanvasX, Variant(far));
        host.Put(id::CanvasY, Variant(far));
        host.Put(id::MoveY, Variant(static_cast<FLOAT>(far)));
        EXPECT_EQ(AsLong(host.Get(id::CanvasX)), 0) << far;
        EXPECT_EQ(AsLong(host.Get(id::CanvasY)), 0) << far;
        EXPECT_EQ(AsDouble(host.Get(id::MoveY)), 0.0) << far;
    }
    // Just past the range's end, as a script passes a number: checked as
    // given, not as the float the moves are kept in, which is the end.
    for (const double far : {16777217.0, -16777217.0, 16777216.5, 16777218.0}) {
        // These values arrive as doubles. 16777217.0 and 16777216.5 would round to 2^24 as floats
        // and look valid, so the check has to see the double as given.
        host.Put(id::MoveX, Variant(far));
        host.Put(id::MoveY, Variant(far));
        host.Call(id::MoveCanvas, {Variant(far), Variant(0.0)});
        host.Call(id::MoveCanvas, {Variant(0.0), Variant(far)});
        EXPECT_EQ(AsDouble(host.Get(id::MoveX)), 0.0) << far;
        EXPECT_EQ(AsDouble(host.Get(id::MoveY)), 0.0) << far;
    }
    // The origin setter applies the same check to a double.
    host.Put(id::CanvasX, Variant(16777217.0));
    EXPECT_EQ(AsLong(host.Get(id::CanvasX)), 0);
    // A pan of exactly -2^24 is accepted and becomes MoveY.
    host.Call(id::MoveCanvas, {Variant(0.0), Variant(-16777216.0)});
    EXPECT_EQ(AsDouble(host.Get(id::MoveY)), -16777216.0);
    host.Put(id::MoveY, Variant(0.0));
    // A move of 16,000,000 is within range and serves as the base for the combined checks below.
    host.Put(id::MoveX, Variant(FLOAT{16000000}));
    EXPECT_EQ(AsDouble(host.Get(id::MoveX)), 16000000.0);
    // Together with the move, the origin would pass the range.
    host.Put(id::CanvasX, Variant(LONG{1000000}));
    // 1,000,000 + 16,000,000 = 17,000,000, which is past 16,777,216, so the origin stays 0.
    EXPECT_EQ(AsLong(host.Get(id::CanvasX)), 0);
    // A pan that would pass it goes nowhere.
    host.Call(id::MoveCanvas, {Variant(FLOAT{1000000}), Variant(FLOAT{0})});
    EXPECT_EQ(AsDouble(host.Get(id::MoveX)), 16000000.0);
    host.Call(id::MoveCanvas, {Variant(FLOAT{-1000}), Variant(FLOAT{0})});
    EXPECT_EQ(AsDouble(host.Get(id::MoveX)), 15999000.0);
}

// ---------------------------------------------------------------------------
// Input, messages and events

TEST(CKELMPenCtrl, AStrokeThroughTheDriverFiresTouchesAndTheStrokeEndInOrder) {
    // The line is fed through the ink driver. The expected order is a down touch (1), three move
    // touches (0), the stroke end, and then the up touch (2), so the stroke end is heard before
    // the up.
    ControlHost host;
    host.Activate();
    DrawLine(host, 40, 60, 140, 60, 3);
    std::vector<std::pair<DISPID, LONG>> heard;
    for (const HeardEvent& e : host.sink->events) {
        // Only OnTouch carries a kind in args[0]; other events are recorded with -1.
        heard.emplace_back(e.id, e.id == id::OnTouch ? LONG{e.args[0].iVal} : -1);
    }
    const std::vector<std::pair<DISPID, LONG>> expected = {
        {id::OnTouch, 1}, {id::OnTouch, 0}, {id::OnTouch, 0}, {id::OnTouch, 0}, {id::OnStrokeFinished, -1},
        {id::OnTouch, 2}};
    EXPECT_EQ(heard, expected);
    // The first touch carries the kind and the x and y as VT_R4, at the line's start (40, 60).
    const HeardEvent& down = host.sink->events.front();
    ASSERT_EQ(down.args.size(), 3u);
    EXPECT_EQ(down.args[1].vt, VT_R4);
    EXPECT_EQ(down.args[1].fltVal, 40.0f);
    EXPECT_EQ(down.args[2].fltVal, 60.0f);
    // ListStrokeId begins with the stroke count and a colon: "1:" after the stroke, "0:" after
    // Undo.
    EXPECT_EQ(AsText(host.Call(id::ListStrokeId)).substr(0, 2), "1:");
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_TRUE);
    host.Call(id::Undo);
    EXPECT_EQ(host.Call(id::CanRedo).boolVal, VARIANT_TRUE);
    EXPECT_EQ(AsText(host.Call(id::ListStrokeId)), "0:");
}

// Samples with one time travel in one NewPackets event (a tablet's burst, or
// a script's dt of 0): every one of them is drawn and recorded.
TEST(CKELMPenCtrl, SamplesThatShareATimeAreAllRecorded) {
    ControlHost host;
    host.Activate();
    // Three samples share time 5 and two share time 10. All five must be kept, not merged by time.
    std::vector<ink::InkSample> samples{Sample(ink::InkSampleKind::Down, 40, 60), Sample(ink::InkSampleKind::Move, 50, 60),
                                        Sample(ink::InkSampleKind::Move, 60, 60), Sample(ink::InkSampleKind::Move, 70, 60),
                                        Sample(ink::InkSampleKind::Up, 70, 60)};
    const std::uint64_t times[] = {5, 5, 5, 10, 10};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].timeMs = times[i];
    }
    // FeedNow posts the samples to the control window; the message loop then delivers them.
    ASSERT_EQ(ink::ScriptedInkSource::FeedNow(host.ControlWindowHandle(), samples), 0u);
    // The loop is pumped until every touch has been heard, then once more to let anything queued
    // after them run.
    ASSERT_TRUE(win::PumpUntil([&] { return TouchCount(*host.sink) >= samples.size(); }));
    win::PumpMessages();
    EXPECT_EQ(TouchCount(*host.sink), samples.size());
    const std::string list = AsText(host.Call(id::ListStrokeId));
    // The list must begin "1:1, ", and the stroke id is read from the text after those five
    // characters.
    ASSERT_EQ(list.rfind("1:1, ", 0), 0u) << list;
    const LONG strokeId = std::stol(list.substr(5));
    // The track holds "5:" followed by the x, y pairs of all five samples, including those that
    // share a time.
    EXPECT_EQ(AsText(host.Call(id::GetStrokeTrack, {Variant(LONG{1}), Variant(strokeId)})),
              "5:40.0, 60.0, 50.0, 60.0, 60.0, 60.0, 70.0, 60.0, 70.0, 60.0");
}

// A host that has run for a month records and draws as a fresh one: sample
// times keep whole milliseconds, so the pens that follow speed draw the same.
TEST(CKELMPenCtrl, AClockStartedThirtyDaysAgoGivesTheSameInkAsAFreshOne) {
    // Each call starts a fresh clock at the given time and clears the carried speeds. It draws two
    // timed lines and returns the canvas bytes with the stroke-count prefix.
    const auto draw = [](std::uint64_t clockStartMs, int penType, int pressure) {
        win::ManualClock clock(clockStartMs);
        WriteCarriedSpeeds({});  // what earlier strokes of the process carried over
        ControlHost host;
        host.Activate(300, 200);
        host.Call(id::SelectPen, {Variant(LONG{penType})});
        DrawTimedLine(host, clock, pressure, 30, 60, 270, 80, 20);
        DrawTimedLine(host, clock, pressure, 30, 150, 270, 120, 20);
        // The dispatch pointer is the control itself, which gives access to its view's canvas
        // layer.
        const gfx::Bitmap& layer = static_cast<CKELMPenCtrl*>(host.dispatch.Get())->GetView()->GetCanvasLayer()->GetBitmap();
        // The canvas is copied as width times height four-byte pixels.
        const std::vector<std::uint8_t> pixels(layer.Scan0(), layer.Scan0() + static_cast<std::size_t>(layer.GetWidth()) *
                                                                                  layer.GetHeight() * 4);
        std::string track = AsText(host.Call(id::ListStrokeId));
        return std::pair{pixels, track.substr(0, 2)};
    };
    // Thirty days is 2,592,000,000 ms, so the second clock starts at 2,592,005,000.
    constexpr std::uint64_t kThirtyDaysMs = 30ull * 24 * 3600 * 1000;
    for (const auto& [penType, pressure] : {std::pair{kPenTypeChinese, -1}, std::pair{kPenTypeSpeed, -1},
                                            std::pair{kPenTypeBrush, 700}}) {
        SCOPED_TRACE(penType);
        const auto fresh = draw(5000, penType, pressure);
        const auto old = draw(kThirtyDaysMs + 5000, penType, pressure);
        EXPECT_EQ(fresh.second, "2:");
        EXPECT_EQ(old.second, "2:");
        std::size_t inked = 0;
        // Byte 3 of each four-byte pixel is counted as inked when non-zero.
        for (std::size_t i = 3; i < fresh.first.size(); i += 4) {
            inked += fresh.first[i] != 0 ? 1 : 0;
        }
        // Requiring more than 500 inked pixels keeps the comparison below from passing on two
        // blank canvases.
        EXPECT_GT(inked, 500u);
        // Both canvases must match byte for byte.
        EXPECT_TRUE(fresh.first == old.first);
    }
}

// IViewObject::Draw renders the control into a caller's bitmap without a display.
TEST(CKELMPenCtrl, AHostTakesAPictureOfTheControlWithoutADisplay) {
    ControlHost host;
    host.Activate(200, 120);
    host.Call(id::SelectPen, {Variant(LONG{1})});
    host.Put(id::PenColor, Variant(ULONG{0xFF000000}));
    DrawLine(host, 30, 60, 170, 60, 8);
    ComPtr<IViewObject> view;
    ASSERT_EQ(host.dispatch.As(&view), S_OK);
    std::unique_ptr<gfx::Bitmap> picture = gfx::Bitmap::Create(220, 140);
    // The bounds are 200 by 120 at offset (10, 10), so the stroke drawn at y 60 lands on picture
    // row 70.
    const RECT bounds{10, 10, 210, 130};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, picture.get(), &bounds), S_OK);
    // The stroke's row holds ink, a row away from it none.
    auto blackIn = [&](int y) {
        int black = 0;
        for (int x = 10; x < 210; ++x) {
            gfx::ARGB argb = 0;
            picture->GetPixel(x, y, &argb);
            black += argb == 0xFF000000u ? 1 : 0;
        }
        return black;
    };
    EXPECT_GT(blackIn(10 + 60), 10);
    EXPECT_EQ(blackIn(10 + 20), 0);
    // outside starts at 1 so that a 0 afterwards shows GetPixel read an untouched pixel.
    gfx::ARGB outside = 1;
    picture->GetPixel(5, 5, &outside);
    EXPECT_EQ(outside, 0u);  // nothing drawn outside the bounds
}

// In writing mode 2 the drag gives four touches and no OnStrokeFinished, and it pans the view
// instead of drawing.
TEST(CKELMPenCtrl, EditModeReportsTouchesButNoStrokeEnd) {
    ControlHost host;
    host.Activate();
    host.Put(id::WritingMode, Variant(SHORT{2}));
    DrawLine(host, 100, 100, 150, 100, 2);
    EXPECT_EQ(host.sink->Ids(), (std::vector<DISPID>{id::OnTouch, id::OnTouch, id::OnTouch, id::OnTouch}));
    EXPECT_NE(AsDouble(host.Get(id::MoveX)), 0.0);  // the drag panned the view
}

TEST(CKELMPenCtrl, PrivateMessagesFireTheirEvents) {
    ControlHost host;
    host.Activate();
    // The messages are posted straight to the control window, as the player and driver would post
    // them, and are handled only when the loop is pumped.
    const HWND hwnd = host.ControlWindowHandle();
    // Only the low word of the status lParam reaches the event: 0x10002 is heard as 2.
    win::PostMessage(hwnd, WM_PENCTRL_PLAY_STATUS, 0, 0x10002);
    // 0xFFFF as a SHORT is heard as -1.
    win::PostMessage(hwnd, WM_PENCTRL_PLAY_PROGRESS, 0, 0xFFFF);
    // The load messages raise no event, which the three-event check below confirms.
    win::PostMessage(hwnd, WM_PENCTRL_LOAD_PROGRESS, 0, 40);
    win::PostMessage(hwnd, WM_PENCTRL_LOAD_SHOW, 0, 1);
    // -3.0 comes out as 65533, which is 65536 minus 3, so x travels as an unsigned 16-bit value.
    // 5.5 comes out as 5.
    win::PostMessage(hwnd, WM_PENCTRL_TOUCH_NOTIFY, 2, PackTouchPosition(-3.0f, 5.5f));
    win::PostMessage(hwnd, WM_PENCTRL_CANVAS_CALL, 4, 0);  // a block-less move does nothing
    // An unknown canvas call code is ignored.
    win::PostMessage(hwnd, WM_PENCTRL_CANVAS_CALL, 99, 0);
    win::PumpMessages();
    const auto& events = host.sink->events;
    ASSERT_EQ(host.sink->Ids(), (std::vector<DISPID>{id::OnTrackPlayStatusChanged, id::OnTrackPlayProgressChanged,
                                                      id::OnTouch}));
    EXPECT_EQ(events[0].args[0].iVal, 2);
    EXPECT_EQ(events[1].args[0].iVal, -1);
    EXPECT_EQ(events[2].args[0].iVal, 2);
    EXPECT_EQ(events[2].args[1].fltVal, 65533.0f);
    EXPECT_EQ(events[2].args[2].fltVal, 5.0f);
    EXPECT_EQ(AsLong(host.Get(id::WritingMode)), 1);  // the status message changed nothing else
}

// The manual clock lets the test step the playback worker; WaitForSleepers(1) waits until the
// worker is blocked on the clock.
TEST(CKELMPenCtrl, TrackPlayReportsStatusAndProgressThroughAManualClock) {
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate();
    DrawTwoStrokesASecondApart(host, clock);
    host.sink->events.clear();
    std::vector<LONG> modeAtStatus;
    // The writing mode is recorded at every status event, so the test can check when the view
    // switched.
    host.sink->onEvent = [&](const HeardEvent& e) {
        if (e.id == id::OnTrackPlayStatusChanged) modeAtStatus.push_back(AsLong(host.Get(id::WritingMode)));
    };

    host.Call(id::TrackPlay);
    // The worker reports its own start: nothing is heard inside TrackPlay.
    EXPECT_TRUE(host.sink->events.empty());
    clock.WaitForSleepers(1);
    win::PumpMessages();
    ASSERT_FALSE(host.sink->events.empty());
    EXPECT_EQ(host.sink->events.front().id, id::OnTrackPlayStatusChanged);
    EXPECT_EQ(host.sink->events.front().args[0].iVal, 1);
    host.Call(id::TrackPause);
    // Heard before TrackPause returned.
    ASSERT_FALSE(host.sink->events.empty());
    EXPECT_EQ(host.sink->events.back().id, id::OnTrackPlayStatusChanged);
    EXPECT_EQ(host.sink->events.back().args[0].iVal, 2);
    const std::size_t heard = host.sink->events.size();
    // A second pause changes nothing, so no event is added.
    host.Call(id::TrackPause);  // paused already: nothing
    EXPECT_EQ(host.sink->events.size(), heard);
    // Skipping to half way while paused affects where play resumes.
    host.Call(id::TrackSkip, {Variant(FLOAT{0.5f})});
    host.Call(id::TrackPlay);

    PlayToTheEnd(host, clock);
    const std::vector<SHORT> statuses = ShortsHeard(*host.sink, id::OnTrackPlayStatusChanged);
    const std::vector<SHORT> progress = ShortsHeard(*host.sink, id::OnTrackPlayProgressChanged);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), 1);
    EXPECT_EQ(statuses.back(), 0);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 2), statuses.end());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // The first progress report is left out of the order check; every later one must not fall.
    EXPECT_TRUE(std::is_sorted(progress.begin() + 1, progress.end()));
    // The view switched into playback before the host heard status 1, and out before status 0.
    EXPECT_EQ(modeAtStatus.front(), 3);
    EXPECT_EQ(modeAtStatus.back(), 1);
}

// ---------------------------------------------------------------------------
// Lifecycle and mended faults

TEST(CKELMPenCtrl, ControlPointerIsASmallIdThatFindsOnlyALiveControl) {
    // The id is kept outside the scope so it can be looked up after both hosts are gone.
    LONG firstId = 0;
    {
        ControlHost a;
        ControlHost b;
        firstId = AsLong(a.Get(id::ControlPointer));
        const LONG secondId = AsLong(b.Get(id::ControlPointer));
        EXPECT_NE(firstId, secondId);
        EXPECT_EQ(FindControlById(firstId), static_cast<CKELMPenCtrl*>(a.dispatch.Get()));
        EXPECT_EQ(FindControlById(secondId), static_cast<CKELMPenCtrl*>(b.dispatch.Get()));
        // Zero, a negative id and an id far past those handed out resolve to no control.
        EXPECT_EQ(FindControlById(0), nullptr);
        EXPECT_EQ(FindControlById(-7), nullptr);
        EXPECT_EQ(FindControlById(secondId + 1000), nullptr);
    }
    // Once its host is destroyed, the first control's id no longer resolves.
    EXPECT_EQ(FindControlById(firstId), nullptr);
}

// InPlaceDeactivate removes the window; a second Activate must then build a fresh view.
TEST(CKELMPenCtrl, ASecondWindowTearsDownTheFirstWindowsMembers) {
    ControlHost host;
    host.Activate();
    DrawLine(host, 50, 50, 150, 50, 2);
    host.Put(id::DataFlag, Variant(ULONG{0x01}));
    ComPtr<IOleInPlaceObject> inPlace;
    ASSERT_EQ(host.dispatch.As(&inPlace), S_OK);
    ASSERT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    // Without its window the control keeps its members but the input driver,
    // which listened to that window.
    EXPECT_EQ(AsULong(host.Get(id::DataFlag)), 0x01u);
    EXPECT_FALSE(static_cast<CKELMPenCtrl*>(host.dispatch.Get())->HasDriver());
    host.sink->events.clear();
    // Reactivation builds a new view with the defaults back: DataFlag 0xC6 and no strokes. The old
    // view's teardown raises no event.
    host.Activate();
    // A fresh view: defaults, no history; the old one's teardown told the host nothing.
    EXPECT_EQ(AsULong(host.Get(id::DataFlag)), 0xC6u);
    EXPECT_EQ(AsText(host.Call(id::ListStrokeId)), "0:");
    EXPECT_TRUE(host.sink->events.empty());
    EXPECT_TRUE(static_cast<CKELMPenCtrl*>(host.dispatch.Get())->HasDriver());
    // The new driver records input again, starting from an empty history.
    DrawLine(host, 50, 50, 150, 50, 2);
    EXPECT_EQ(AsText(host.Call(id::ListStrokeId)).substr(0, 2), "1:");
}

// Playback is running, and its start has been heard, before the control is released.
TEST(CKELMPenCtrl, DestroyingTheControlDuringPlaybackFiresNothing) {
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate();
    DrawLine(host, 50, 60, 250, 60, 8);
    host.Call(id::TrackPlay);
    clock.WaitForSleepers(1);
    win::PumpMessages();
    host.sink->events.clear();
    // The sink is held separately so its events can be read after the control is gone.
    ComPtr<EventSink> sink = host.sink;
    // The host lets go without unadvising: the control ends with its sink advised.
    host.point = nullptr;
    host.dispatch = nullptr;
    // Pumping after release gives any message the worker queued a chance to arrive; nothing may
    // reach the sink.
    win::PumpMessages();
    EXPECT_TRUE(sink->events.empty());
}

// On the second touch the handler unadvises and releases the control while the control is still
// delivering that event.
TEST(CKELMPenCtrl, AHostMayReleaseTheControlInsideItsTouchHandler) {
    auto host = std::make_unique<ControlHost>();
    host->Activate();
    const HWND hwnd = host->ControlWindowHandle();
    int touches = 0;
    ComPtr<EventSink> sink = host->sink;
    sink->onEvent = [&](const HeardEvent& e) {
        // The null check on host guards against a touch raised after the host is reset.
        if (e.id == id::OnTouch && ++touches == 2 && host != nullptr) {
            host->point->Unadvise(host->cookie);
            host->point = nullptr;
            host->dispatch = nullptr;
        }
    };
    std::vector<ink::InkSample> samples{Sample(ink::InkSampleKind::Down, 10, 10),
                                        Sample(ink::InkSampleKind::Move, 20, 10),
                                        Sample(ink::InkSampleKind::Move, 30, 10),
                                        Sample(ink::InkSampleKind::Up, 40, 10)};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Distinct times 0 to 3 keep the samples in order.
        samples[i].timeMs = i;
    }
    ASSERT_EQ(ink::ScriptedInkSource::FeedNow(hwnd, samples), 0u);
    win::PumpUntil([&] { return touches >= 2; });
    // 50 ms more of pumping gives the remaining samples time to arrive; the touch count must stay
    // at 2.
    win::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(touches, 2);
    // The released control is gone from the id table.
    EXPECT_EQ(ControlIdTable::LiveCount(), 0u);
    // The host is destroyed only now, because the handler captured it by reference.
    host.reset();
}

TEST(CKELMPenCtrl, WithoutAnInkServiceTheControlStillDraws) {
    // The failure is set only while the control is built, then reset to S_OK so it does not carry
    // into later tests.
    ink::SetInkServiceFailure(E_NOTIMPL);
    ControlHost host;
    host.Activate();
    ink::SetInkServiceFailure(S_OK);
    EXPECT_FALSE(static_cast<CKELMPenCtrl*>(host.dispatch.Get())->HasDriver());
    EXPECT_GT(AsLong(host.Get(id::CanvasWidth)), 0);
    // A fill works without the ink driver, and it is recorded in the undo history.
    host.Call(id::FillColor, {Variant(LONG{5}), Variant(LONG{5}), Variant(ULONG{0xFF0000FF})});
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_TRUE);  // the fill was recorded
}

TEST(CKELMPenCtrl, RefusesCallsFromAnotherThread) {
    ControlHost host;
    host.Activate();
    HRESULT get = S_OK;
    HRESULT call = S_OK;
    // The calls are made from a second thread; join ensures both results are written before they
    // are checked.
    std::thread other([&] {
        Variant result;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        get = host.dispatch->Invoke(id::Zoom, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        call = host.dispatch->Invoke(id::Clear, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    });
    other.join();
    // Both a property get and a method call are refused with RPC_E_WRONG_THREAD.
    EXPECT_EQ(get, RPC_E_WRONG_THREAD);
    EXPECT_EQ(call, RPC_E_WRONG_THREAD);
}

// Zoom is set to 4 before saving, so a load that restored drawing state from the stream would show
// as a change.
TEST(CKELMPenCtrl, PersistsOnlyItsVersionAndTheStockState) {
    ControlHost host;
    host.Activate();
    host.Put(id::Zoom, Variant(FLOAT{4}));
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(host.dispatch.As(&persist), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    // A save with fClearDirty TRUE clears the dirty mark.
    EXPECT_FALSE(host.IsDirty());
    ULONGLONG size = 0;
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size, 4u + 3u * 4u);  // a count, then version, extent x and extent y
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(persist->Load(stream.Get()), S_OK);
    EXPECT_EQ(AsDouble(host.Get(id::Zoom)), 4.0);  // loading changes no drawing state
}

}  // namespace
}  // namespace kelm
