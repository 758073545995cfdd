#pragma once

#include <cstdint>

namespace kelm {

// Notification codes: each operation's position after the destructor. They
// travel as the WPARAM of WM_PENCTRL_PLAYER_NOTIFY.
constexpr int kPlayerNotifyStatusChanged = 1;
constexpr int kPlayerNotifyProgress = 2;
constexpr int kPlayerNotifyRedrawBegin = 3;
constexpr int kPlayerNotifyRedrawEnd = 4;
constexpr int kPlayerNotifyRedrawProgress = 5;

// What the player reports. The order of the virtual operations is part of
// the contract.
class PenTrackPlayerListener {
public:
    virtual ~PenTrackPlayerListener() = default;

    // A PlayerStatus value: 0 stopped, 1 playing, 2 paused.
    virtual void OnStatusChanged(std::int32_t status) = 0;
    // Play position over total play time, 0..100.
    virtual void OnProgress(std::int32_t percent) = 0;
    virtual void OnRedrawBegin() = 0;
    virtual void OnRedrawEnd() = 0;
    virtual void OnRedrawProgress(std::int32_t percent) = 0;
};

}  // namespace kelm
