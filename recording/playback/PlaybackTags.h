#pragma once

#include "platform/win/MessageParam.h"

namespace kelm {

// The message tags of the playback whose worker is the calling thread; null
// on every other thread. The player's worker sets them for its whole life.
//
// Canvas calls and progress reports carry the canvas tag: once the playback
// is stopped, the ones still queued are dropped, so nothing it sent lands
// after the stop's redraw. Status reports carry the status tag, which moves
// on only when a new playback starts: a stopped playback's final status
// still arrives, unless a newer playback has already reported its own.
class PlaybackTags {
public:
    static const win::MessageTag* Canvas() { return t_canvas; }
    static const win::MessageTag* Status() { return t_status; }

    class Scope {
    public:
        Scope(win::MessageTag canvas, win::MessageTag status);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        win::MessageTag m_canvas;
        win::MessageTag m_status;
    };

private:
    // Plain pointers, so reading them costs the user-interface thread nothing.
    static inline thread_local const win::MessageTag* t_canvas = nullptr;
    static inline thread_local const win::MessageTag* t_status = nullptr;
};

}  // namespace kelm
