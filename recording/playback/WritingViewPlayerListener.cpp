/*
 * Turns each player notification into a player-notify message on the writing window, with the code
 * in WPARAM and the value in LPARAM, for PerformPlayerNotification to unpack.
 */
#include "recording/playback/WritingViewPlayerListener.h"

#include "recording/playback/PlaybackTags.h"
#include "recording/playback/PlayerMessages.h"
#include "recording/playback/PlayerStatus.h"
#include "view/WritingWindow.h"

namespace kelm {

void WritingViewPlayerListener::Send(int code, std::int32_t value) {
    if (m_window != nullptr) {
        m_window->SendNotifyMessage(WM_PENCTRL_PLAYER_NOTIFY, static_cast<win::WPARAM>(code),
                                    static_cast<win::LPARAM>(value));
    }
}

void WritingViewPlayerListener::OnStatusChanged(std::int32_t status) {
    // A worker's end report outlives its playback's stop, its start report
    // only until a pause (see PlaybackTags).
    const bool start = status == static_cast<std::int32_t>(PlayerStatus::Playing);
    // The tag scope lasts until Send returns, so it covers just this message. Playing takes the
    // start tag; Stopped, Paused and any other status take the end tag.
    const win::MessageTagScope statusTag(start ? PlaybackTags::Start() : PlaybackTags::End());
    Send(kPlayerNotifyStatusChanged, status);
}

void WritingViewPlayerListener::OnProgress(std::int32_t percent) { Send(kPlayerNotifyProgress, percent); }

// Codes without a value send 0.
void WritingViewPlayerListener::OnRedrawBegin() { Send(kPlayerNotifyRedrawBegin, 0); }

void WritingViewPlayerListener::OnRedrawEnd() { Send(kPlayerNotifyRedrawEnd, 0); }

void WritingViewPlayerListener::OnRedrawProgress(std::int32_t percent) { Send(kPlayerNotifyRedrawProgress, percent); }

}  // namespace kelm
