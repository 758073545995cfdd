#pragma once

#include "platform/win/MessageTag.h"

namespace kelm {

// The message tags of the playback whose worker is the calling thread. The
// player's worker holds a Scope for its whole life.
//
// Everything the worker queues carries the canvas tag (see
// win::MessageTagScope): once the playback is stopped, its canvas calls and
// progress reports that are still queued are dropped, so nothing it sent
// lands after the stop's redraw. Its two status reports carry tags of the
// player's status counter instead, which mark them as the player's, so that
// a pause can hand them on before its own report (see PenTrackPlayer::Pause).
// The start report's tag goes stale when the player pauses: "paused" is told
// at once and supersedes a "playing" still queued. The end report's never
// does: every playback's end is heard, before anything reported after it.
class PlaybackTags {
public:
    // The tags of the calling thread's playback, or null on any other thread.
    static const win::MessageTag* Start() { return t_start; }
    static const win::MessageTag* End() { return t_end; }

    class Scope {
    public:
        // The end report's tag is made from the start report's counter.
        Scope(win::MessageTag canvas, win::MessageTag start);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        win::MessageTag m_canvas;
        win::MessageTag m_start;
        win::MessageTag m_end;
        win::MessageTagScope m_canvasScope;
    };

private:
    static inline thread_local const win::MessageTag* t_start = nullptr;
    static inline thread_local const win::MessageTag* t_end = nullptr;
};

}  // namespace kelm
