#include "recording/playback/PlaybackTags.h"

namespace kelm {

PlaybackTags::Scope::Scope(win::MessageTag canvas, win::MessageTag status)
    : m_canvas(std::move(canvas)), m_status(std::move(status)), m_canvasScope(&m_canvas) {
    t_status = &m_status;
}

PlaybackTags::Scope::~Scope() { t_status = nullptr; }

}  // namespace kelm
