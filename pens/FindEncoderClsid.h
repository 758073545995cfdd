#pragma once

#include <string_view>

#include "platform/gfx/ImageCodec.h"

namespace kelm {

// The index of the first image encoder whose MIME type equals mimeType
// exactly (case matters), with its class id in *clsid; -1 when none does,
// leaving *clsid untouched.
int FindEncoderClsid(std::string_view mimeType, gfx::Clsid* clsid);

}  // namespace kelm
