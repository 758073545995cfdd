/*
 * Stores the process-wide smoothed writing speed as one global float that callers read, replace or
 * zero.
 */
#include "strokes/StrokeSmoothedSpeed.h"

namespace kelm {

namespace {
float g_strokeSmoothedSpeed = 0.0f;
}  // namespace

float GetStrokeSmoothedSpeed() { return g_strokeSmoothedSpeed; }
void SetStrokeSmoothedSpeed(float speed) { g_strokeSmoothedSpeed = speed; }
void ResetStrokeSmoothedSpeed() { g_strokeSmoothedSpeed = 0.0f; }

}  // namespace kelm
