#include "recording/playback/WritingViewPlayerListener.h"

#include "recording/playback/PlaybackTags.h"
#include "recording/playback/PlayerMessages.h"
#include "view/WritingWindow.h"

namespace kelm {

void WritingViewPlayerListener::Send(int code, std::int32_t value, const win::MessageTag* tag) {
    if (m_window == nullptr) {
        return;
    }
    win::MessageParam lParam(static_cast<win::LPARAM>(value));
    if (tag != nullptr) {
        lParam.SetTag(tag);
    }
    m_window->SendNotifyMessage(WM_PENCTRL_PLAYER_NOTIFY, static_cast<win::WPARAM>(code), std::move(lParam));
}

void WritingViewPlayerListener::OnStatusChanged(std::int32_t status) {
    Send(kPlayerNotifyStatusChanged, status, PlaybackTags::Status());
}

void WritingViewPlayerListener::OnProgress(std::int32_t percent) {
    Send(kPlayerNotifyProgress, percent, PlaybackTags::Canvas());
}

void WritingViewPlayerListener::OnRedrawBegin() { Send(kPlayerNotifyRedrawBegin, 0, nullptr); }

void WritingViewPlayerListener::OnRedrawEnd() { Send(kPlayerNotifyRedrawEnd, 0, nullptr); }

void WritingViewPlayerListener::OnRedrawProgress(std::int32_t percent) {
    Send(kPlayerNotifyRedrawProgress, percent, nullptr);
}

}  // namespace kelm
