#pragma once

#include <chrono>
#include <functional>

// For tests of the safe save's in-place rewrite: they stop a save at its
// stages to overlap two saves exactly, without timing, and shorten its wait
// for a lock that another holds.
namespace kelm::io::seam {

// How long an in-place save waits for a lock another holds before it gives up.
inline constexpr std::chrono::milliseconds kLockWait{10000};

enum class InPlaceStage {
    Opened,    // the regular file is open, not yet locked
    LockBusy,  // another holds the lock: called at each try
    Locked,    // the lock is held; no byte is written yet
};

struct InPlaceHooks {
    // Called on the saving thread, for every in-place save of a regular file.
    std::function<void(InPlaceStage)> onStage;
    std::chrono::milliseconds lockWait = kLockWait;
};

// Only while no save runs; InPlaceHooks{} restores the normal behaviour.
void SetInPlaceHooks(InPlaceHooks hooks);

}  // namespace kelm::io::seam
