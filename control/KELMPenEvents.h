/*
 * Describes each event of the control's event interface by its dispatch id, its name and its
 * parameter names, with the template arguments giving the parameter types in the same order.
 */
#pragma once

#include "control/KELMPenControlIds.h"
#include "platform/com/Event.h"

namespace kelm {

// The four events of _DKELMPenControlLibEvents.
inline const com::Event<com::SHORT, com::FLOAT, com::FLOAT> kOnTouch{dispid::OnTouch, "OnTouch",
                                                                     {"buttonStatus", "x", "y"}};
inline const com::Event<com::SHORT> kOnTrackPlayStatusChanged{dispid::OnTrackPlayStatusChanged,
                                                              "OnTrackPlayStatusChanged", {"newStatus"}};
inline const com::Event<com::SHORT> kOnTrackPlayProgressChanged{dispid::OnTrackPlayProgressChanged,
                                                                "OnTrackPlayProgressChanged", {"progress"}};
// OnStrokeFinished carries no arguments, so its list of names is empty.
inline const com::Event<> kOnStrokeFinished{dispid::OnStrokeFinished, "OnStrokeFinished", {}};

}  // namespace kelm
