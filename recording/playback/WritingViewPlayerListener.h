#pragma once

#include "platform/win/MessageParam.h"
#include "recording/playback/PenTrackPlayerListener.h"

namespace kelm {

class WritingWindow;

// The player's listener in the writing view: every notification becomes a
// WM_PENCTRL_PLAYER_NOTIFY sent with WritingWindow::SendNotifyMessage.
// Reports queued by a playback worker carry its tags (see PlaybackTags).
// Without a window nothing is sent.
class WritingViewPlayerListener : public PenTrackPlayerListener {
public:
    explicit WritingViewPlayerListener(WritingWindow* window) : m_window(window) {}

    void OnStatusChanged(std::int32_t status) override;
    void OnProgress(std::int32_t percent) override;
    void OnRedrawBegin() override;
    void OnRedrawEnd() override;
    void OnRedrawProgress(std::int32_t percent) override;

private:
    void Send(int code, std::int32_t value);

    WritingWindow* m_window;
};

}  // namespace kelm
