/*
 * Publishes the worker's status-report tags per thread while a Scope lives, and keeps its canvas
 * calls tagged.
 */
#include "recording/playback/PlaybackTags.h"

namespace kelm {

PlaybackTags::Scope::Scope(win::MessageTag canvas, win::MessageTag start)
    : m_canvas(std::move(canvas)),
      m_start(std::move(start)),
      m_end{m_start.live, win::MessageTag::kNeverStale},
      m_canvasScope(&m_canvas) {
    t_start = &m_start;
    t_end = &m_end;
}

PlaybackTags::Scope::~Scope() {
    t_start = nullptr;
    t_end = nullptr;
}

}  // namespace kelm
