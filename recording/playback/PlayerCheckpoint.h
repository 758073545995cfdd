#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace kelm {

// A snapshot of the canvas and of everything a replay reads, as a replay of
// the history through one action leaves them. Its content belongs to the
// canvas that made it; the player only hands it back through
// PenTrackPlayerCanvas::RestoreCheckpoint.
class PlayerCheckpoint {
public:
    virtual ~PlayerCheckpoint() = default;
};

// Where the player finds checkpoints (the writing view keeps them).
class PlayerCheckpointSource {
public:
    static constexpr std::uint64_t kAnyTime = std::numeric_limits<std::uint64_t>::max();

    virtual ~PlayerCheckpointSource() = default;

    // The checkpoint nearest before or at the history position lastIndex whose
    // actions all end by endTimeMs (a point of the history's time line), with
    // its position in *index; null for none. With forPlayback only those that
    // hold whatever the playback's own clearing may change. User-interface
    // thread only.
    virtual std::shared_ptr<const PlayerCheckpoint> FindCheckpoint(std::size_t lastIndex, std::uint64_t endTimeMs,
                                                                   bool forPlayback, std::size_t* index) = 0;
    // An at-once redraw has just drawn the action at this position completely;
    // the canvas shows the history through it. User-interface thread only.
    virtual void OnActionRedrawn(std::size_t index) = 0;
};

}  // namespace kelm
