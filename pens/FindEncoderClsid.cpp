/*
 * Looks up an image encoder by exact MIME type in the platform's list, reporting its index and,
 * when asked, its class id.
 */
#include "pens/FindEncoderClsid.h"

namespace kelm {

int FindEncoderClsid(std::string_view mimeType, gfx::Clsid* clsid) {
    const std::vector<gfx::ImageCodecInfo>& encoders = gfx::GetImageEncoders();
    for (std::size_t i = 0; i < encoders.size(); ++i) {
        if (encoders[i].MimeType == mimeType) {
            if (clsid != nullptr) *clsid = encoders[i].ClassId;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace kelm
