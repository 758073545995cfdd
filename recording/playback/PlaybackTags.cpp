#include "recording/playback/PlaybackTags.h"

namespace kelm {

PlaybackTags::Scope::Scope(win::MessageTag canvas, win::MessageTag status, win::MessageTag start)
    : m_canvas(std::move(canvas)),
      m_status(std::move(status)),
      m_start(std::move(start)),
      m_canvasScope(&m_canvas) {
    t_status = &m_status;
    t_start = &m_start;
}

PlaybackTags::Scope::~Scope() {
    t_status = nullptr;
    t_start = nullptr;
}

}  // namespace kelm
