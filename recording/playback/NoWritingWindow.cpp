/*
 * Provides a window that is not there. A single function-local static is built on the first call
 * and shared by every caller. Its invalidations and progress calls do nothing, it reports a size
 * of 0 by 0, and every message call returns false.
 */
#include "recording/playback/NoWritingWindow.h"

#include "view/WritingWindow.h"

namespace kelm {

namespace {

class NoWindow final : public WritingWindow {
public:
    void InvalidateViewRect(int, int, int, int) override {}
    void InvalidateAll() override {}
    // Each out-pointer that is not null gets 0, and null ones are skipped, so a caller may ask for
    // only one dimension.
    void GetViewSize(int* width, int* height) override {
        if (width != nullptr) {
            *width = 0;
        }
        if (height != nullptr) {
            *height = 0;
        }
    }
    // False reports that the message was not delivered, so callers take their not-sent path.
    bool SendMessage(win::UINT, win::WPARAM, win::MessageParam) noexcept override { return false; }
    bool PostMessage(win::UINT, win::WPARAM, win::MessageParam) noexcept override { return false; }
    bool SendNotifyMessage(win::UINT, win::WPARAM, win::MessageParam) noexcept override { return false; }
    void ShowLoadProgress() override {}
    void SetLoadProgress(int) override {}
    void HideLoadProgress() override {}
};

}  // namespace

WritingWindow& NoWritingWindow() {
    static NoWindow window;
    return window;
}

}  // namespace kelm
