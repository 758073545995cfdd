/*
 * Tests how canvas and listener calls become window messages. RecordingWindow keeps what each
 * SendNotifyMessage received, so the tests can check the code in wParam and the value or block in
 * lParam. PlayerMessageWindow performs the calls on a log, and PerformPlayerCanvasCall and
 * PerformPlayerNotification are checked to ignore unknown codes and null targets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/MessagePump.h"
#include "recording/playback/PlayerArgs.h"
#include "recording/playback/PlayerMessages.h"
#include "tests/recording/playback/PlayerTestRig.h"

namespace kelm {
namespace {

// A WritingWindow that keeps what it is sent (LPARAMs as values only).
class RecordingWindow : public WritingWindow {
public:
    // lParam is stored as 0 when the parameter carries a block.
    struct Sent {
        win::UINT message;
        win::WPARAM wParam;
        win::LPARAM lParam;
        bool block;
    };
    std::vector<Sent> sent;

    void InvalidateViewRect(int, int, int, int) override {}
    void InvalidateAll() override {}
    void GetViewSize(int*, int*) override {}
    // Only SendNotifyMessage records; the other sends report failure.
    bool SendMessage(win::UINT, win::WPARAM, win::MessageParam) noexcept override { return false; }
    bool PostMessage(win::UINT, win::WPARAM, win::MessageParam) noexcept override { return false; }
    bool SendNotifyMessage(win::UINT message, win::WPARAM wParam, win::MessageParam lParam) noexcept override {
        sent.push_back({message, wParam, lParam.CarriesBlock() ? 0 : lParam.Get(), lParam.CarriesBlock()});
        return true;
    }
    void ShowLoadProgress() override {}
    void SetLoadProgress(int) override {}
    void HideLoadProgress() override {}
};

TEST(WritingWindowPlayerCanvas, EveryCallIsAMessageWithItsCodeAndValueOrBlock) {
    RecordingWindow window;
    WritingWindowPlayerCanvas canvas(&window);
    canvas.Clear();
    canvas.EnableRefresh(true);
    canvas.EnableRefresh(false);
    canvas.Refresh();
    canvas.Move(1, 2);
    canvas.Zoom(1.5f);
    canvas.ChangePen(-7);
    canvas.SetPen("x");
    canvas.StrokeBegin(1, 0, 0, 0, 0, 0, 0, nullptr);
    canvas.StrokeEnd(1, 0, 0, 0, 0, 0, 0, nullptr);
    canvas.StrokeMove(1, 0, 0, 0, 0, 0, 0, nullptr);
    canvas.FillColor(1, 2, 3);
    EXPECT_TRUE(canvas.DrawImage(nullptr, 0, 0, 0, 0, 0, 0));
    ASSERT_EQ(window.sent.size(), 13u);
    // Clear is code 1, both EnableRefresh calls share code 2 with value 1 or 0, and the other
    // calls take 3 to 12 in call order.
    const win::WPARAM codes[] = {1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const win::LPARAM values[] = {0, 1, 0, 0, 0, 0x3FC00000, -7, 0, 0, 0, 0, 0, 0};
    // Move, SetPen, the three stroke calls, FillColor and DrawImage send a block; the rest send
    // their value directly, such as -7 for ChangePen.
    const bool blocks[] = {false, false, false, false, true, false, false, true, true, true, true, true, true};
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(window.sent[i].message, WM_PENCTRL_CANVAS_CALL);
        EXPECT_EQ(window.sent[i].wParam, codes[i]);
        EXPECT_EQ(window.sent[i].lParam, values[i]) << i;
        EXPECT_EQ(window.sent[i].block, blocks[i]) << i;
    }
}

// Passes if none of these calls fails with a null window; DrawImage still returns true.
TEST(WritingWindowPlayerCanvas, WithoutAWindowNothingIsSentAndDrawImageStillSaysTrue) {
    WritingWindowPlayerCanvas canvas(nullptr);
    canvas.Clear();
    canvas.SetPen("x");
    canvas.StrokeMove(1, 0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_TRUE(canvas.DrawImage(nullptr, 0, 0, 0, 0, 0, 0));
    WritingViewPlayerListener listener(nullptr);
    listener.OnStatusChanged(1);
}

TEST(WritingViewPlayerListener, EveryNotificationIsAMessageWithItsCodeAndValue) {
    RecordingWindow window;
    WritingViewPlayerListener listener(&window);
    listener.OnStatusChanged(2);
    listener.OnProgress(40);
    listener.OnRedrawBegin();
    listener.OnRedrawEnd();
    listener.OnRedrawProgress(75);
    ASSERT_EQ(window.sent.size(), 5u);
    const win::LPARAM values[] = {2, 40, 0, 0, 75};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(window.sent[i].message, WM_PENCTRL_PLAYER_NOTIFY);
        // Notification codes run from 1 to 5 in the order of the calls above.
        EXPECT_EQ(window.sent[i].wParam, i + 1);
        EXPECT_EQ(window.sent[i].lParam, values[i]);
    }
}

// Sent from the window's own thread, each call is performed before the send returns, so the log is
// full without pumping and the queue stays empty.
TEST(PlayerMessages, TheReceiverPerformsTheCallOnItsOwnThreadBeforeTheSendReturns) {
    PlayerLog log;
    PlayerMessageWindow window(&log, &log);
    ASSERT_TRUE(window.Create());
    WritingWindowPlayerCanvas canvas(&window);
    canvas.Zoom(1.5f);
    canvas.Move(-3, 7);
    canvas.SetPen("W=1;");
    canvas.StrokeMove(4, 1, 2, 0.5f, 0, 0, 1234.0, nullptr);
    canvas.FillColor(1, 2, 0xFF);
    auto image = std::shared_ptr<gfx::Image>(gfx::Bitmap::Create(2, 2));
    canvas.DrawImage(image, 0, 0, 2, 2, 5, 6);
    EXPECT_EQ(log.Take(), "zoom1.5 move(-3,7) set:W=1; M1234 fill(1,2,255) image(5,6)");
    // Once the call is performed, the test holds the image's only reference.
    EXPECT_EQ(image.use_count(), 1);  // the block's reference went with the call
    EXPECT_EQ(win::QueuedMessageCount(), 0u);
}

TEST(PlayerMessages, UnknownCodesAndMissingBlocksAreIgnored) {
    PlayerLog log;
    EXPECT_EQ(PerformPlayerCanvasCall(&log, 0, 0), 0);
    EXPECT_EQ(PerformPlayerCanvasCall(&log, 15, 0), 0);
    // These codes with an lParam of 0 each return 0 and log nothing.
    for (win::WPARAM code : {4, 7, 8, 9, 10, 11, 12, 13, 14}) {
        EXPECT_EQ(PerformPlayerCanvasCall(&log, code, 0), 0);
    }
    EXPECT_EQ(PerformPlayerCanvasCall(nullptr, 1, 0), 0);
    // Codes 0 and 6 lie outside the five notification codes, and a null listener is skipped.
    PerformPlayerNotification(&log, 0, 5);
    PerformPlayerNotification(&log, 6, 5);
    PerformPlayerNotification(nullptr, 1, 5);
    EXPECT_EQ(log.Take(), "");

    auto image = std::shared_ptr<gfx::Image>(gfx::Bitmap::Create(1, 1));
    PlayerImageArgs args{image, 0, 0, 1, 1, 0, 0};
    // With a real image block, code 12 is performed and returns 1.
    EXPECT_EQ(PerformPlayerCanvasCall(&log, 12, reinterpret_cast<win::LPARAM>(&args)), 1);
}

}  // namespace
}  // namespace kelm
