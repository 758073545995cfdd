#pragma once

#include <string>

namespace kelm::ui {

// Window classes that dialog templates may name for their custom controls.
// A class is registered once per process; a dialog whose template names a
// class that is not registered cannot be created.
bool RegisterWindowClass(const std::string& className);
bool IsWindowClassRegistered(const std::string& className);

}  // namespace kelm::ui
