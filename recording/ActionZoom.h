/*
 * A zoom action: a time-stamped action that carries one zoom factor, fixed when it is constructed.
 */
#pragma once

#include "recording/IAction.h"

namespace kelm {

// The view's zoom factor (1.0 unscaled).
class ActionZoom : public IAction {
public:
    // Lets ActionAs pick this class out of a plain IAction by its type number.
    static constexpr int kType = kActionTypeZoom;

    ActionZoom(std::uint64_t startMs, std::uint32_t durationMs, float zoom)
        : IAction(kType, startMs, durationMs), m_zoom(zoom) {}

    float GetZoom() const { return m_zoom; }

private:
    float m_zoom;
};

}  // namespace kelm
