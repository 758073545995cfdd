#pragma once

#include "platform/win/MessageTag.h"

namespace kelm {

// The message tags of the playback whose worker is the calling thread. The
// player's worker holds a Scope for its whole life.
//
// Everything the worker queues carries the canvas tag (see
// win::MessageTagScope): once the playback is stopped, its canvas calls and
// progress reports that are still queued are dropped, so nothing it sent
// lands after the stop's redraw. Status reports carry the status tag instead,
// which moves on only when a new playback starts: a stopped playback's final
// status still arrives, unless a newer playback has already reported its own.
// The report of the playback's start carries the start tag, which a pause
// moves on as well: "paused" is told at once, and a "playing" still queued
// would otherwise arrive after it.
class PlaybackTags {
public:
    // The tags of the calling thread's playback, or null on any other thread.
    static const win::MessageTag* Status() { return t_status; }
    static const win::MessageTag* Start() { return t_start; }

    class Scope {
    public:
        Scope(win::MessageTag canvas, win::MessageTag status, win::MessageTag start);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        win::MessageTag m_canvas;
        win::MessageTag m_status;
        win::MessageTag m_start;
        win::MessageTagScope m_canvasScope;
    };

private:
    static inline thread_local const win::MessageTag* t_status = nullptr;
    static inline thread_local const win::MessageTag* t_start = nullptr;
};

}  // namespace kelm
