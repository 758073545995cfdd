#pragma once

namespace kelm {

struct TouchContact;

// Receives input packets from an input driver, one call per packet, on the
// user-interface thread. Positions are in pixels of the control's window;
// pressure is 0..1, or -1.0 when the device reports none; timeMs is on the
// GetTickMs scale. The order of the virtual operations is part of the contract.
class TouchListener {
public:
    virtual ~TouchListener() = default;

    virtual void OnTouchDown(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                             const TouchContact* contact) = 0;
    virtual void OnTouchUp(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                           const TouchContact* contact) = 0;
    virtual void OnTouchMove(int cursorId, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                             const TouchContact* contact) = 0;
};

}  // namespace kelm
