#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "recording/StrokeReplayState.h"
#include "recording/playback/PlayerCheckpoint.h"

namespace kelm {

// Argument blocks of the player's canvas calls. A block travels inside its
// message and is freed by the message layer after the call was performed.
// The text of a set-pen call travels as a std::string block.

struct PlayerMoveArgs {  // code 4
    float x;
    float y;
};

struct PlayerStrokeArgs {  // codes 8, 9, 10; the contact is not carried
    std::int32_t cursorId;
    float x;
    float y;
    float pressure;
    float tiltX;
    float tiltY;
    double time;
};

struct PlayerFillArgs {  // code 11
    std::int32_t x;
    std::int32_t y;
    std::uint32_t color;
};

struct PlayerImageArgs {  // code 12
    // Shared with the draw-image action, so a call still queued when the
    // action is deleted never reaches a freed image.
    std::shared_ptr<gfx::Image> image;
    std::int32_t srcX;
    std::int32_t srcY;
    std::int32_t srcW;
    std::int32_t srcH;
    std::int32_t x;
    std::int32_t y;
};

struct PlayerRestoreStrokeArgs {  // code 13
    std::int32_t cursorId;
    std::shared_ptr<const StrokeReplayState> state;
};

struct PlayerCheckpointArgs {  // code 14
    std::shared_ptr<const PlayerCheckpoint> checkpoint;
};

}  // namespace kelm
