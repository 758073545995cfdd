#pragma once

#include <span>

#include "platform/ink/InkInterfaces.h"
#include "platform/ink/InkSample.h"

namespace kelm::ink {

// Makes an ink collector, as the platform's ink service would: S_OK and one
// reference, or the service's failure.
HRESULT CreateInkCollector(IInkCollector** collector) noexcept;

// Makes CreateInkCollector fail with `failure` (S_OK restores it), for hosts
// and tests that play a machine without an ink service.
void SetInkServiceFailure(HRESULT failure) noexcept;

// Hands samples to the enabled collector of the window, from any thread, as
// one report of the device: consecutive moves of one cursor in it travel in
// one NewPackets event. False when no enabled collector serves the window.
bool FeedInkToWindow(win::WindowHandle window, std::span<const InkSample> samples);

}  // namespace kelm::ink
