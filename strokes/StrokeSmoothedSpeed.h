#pragma once

namespace kelm {

// The writing speed, smoothed over every analysed stroke of the process (in
// unit lengths per second): it carries the pace of one stroke into the
// simulated pressure of the next. 0 at start-up; user-interface thread only.
float GetStrokeSmoothedSpeed();
void SetStrokeSmoothedSpeed(float speed);
// Back to 0, for tests.
void ResetStrokeSmoothedSpeed();

}  // namespace kelm
