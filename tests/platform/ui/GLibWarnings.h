#pragma once

namespace kelm::ui::testing {

// From the call on, every GLib, GDK or GTK warning or critical message fails
// the running test (and is printed as usual): a dialog that makes GTK complain
// is broken even when it looks right. Once per process; later calls do nothing.
void FailTestsOnGLibWarnings();

}  // namespace kelm::ui::testing
