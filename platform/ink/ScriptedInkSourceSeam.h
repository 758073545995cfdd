#pragma once

#include <functional>

// For tests of a stroke whose player cannot start: what the hook throws stands
// for what starting the player's thread throws (std::system_error when the
// system has no thread to give, std::bad_alloc).
namespace kelm::ink::seam {

// Called on the calling thread each time Play starts a player, before its
// thread starts. Only while no play starts; an empty hook restores the normal
// behaviour.
void SetPlayerStartHook(std::function<void()> hook);

}  // namespace kelm::ink::seam
