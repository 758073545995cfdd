#include "recording/playback/PlaybackTags.h"

namespace kelm {

namespace {

thread_local win::MessageTag t_canvasTag;
thread_local win::MessageTag t_statusTag;

}  // namespace

const win::MessageTag& PlaybackTags::Canvas() { return t_canvasTag; }

const win::MessageTag& PlaybackTags::Status() { return t_statusTag; }

PlaybackTags::Scope::Scope(win::MessageTag canvas, win::MessageTag status) {
    t_canvasTag = std::move(canvas);
    t_statusTag = std::move(status);
}

PlaybackTags::Scope::~Scope() {
    t_canvasTag = {};
    t_statusTag = {};
}

}  // namespace kelm
