// Image transfer: background images from a path, a URL or bytes, images
// drawn onto the canvas from bytes, and regions of the view exported to a
// file or to bytes.
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "control/CKELMPenCtrl.h"
#include "pens/FindEncoderClsid.h"
#include "platform/com/SafeArray.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/net/Location.h"
#include "platform/net/UrlDownload.h"
#include "view/WritingView.h"

namespace kelm {

namespace {

constexpr com::VARTYPE kByteArray = com::VT_ARRAY | com::VT_UI1;
constexpr std::int32_t kExportQuality = 100;

// The encoded bytes a host passes, read where they lie: a one-dimensional
// SAFEARRAY of unsigned bytes, held by the variant or by reference, whose data
// stay accessed (so not freed) while this lives. Anything else gives no bytes.
class HostBytes {
public:
    explicit HostBytes(const com::VARIANT& data) {
        com::SAFEARRAY* array = nullptr;
        if (data.vt == kByteArray) {
            array = data.parray;
        } else if (data.vt == (kByteArray | com::VT_BYREF) && data.pparray != nullptr) {
            array = *data.pparray;
        }
        if (array == nullptr || com::SafeArrayGetDim(array) != 1) {
            return;
        }
        com::VARTYPE vt = com::VT_EMPTY;
        if (com::FAILED(com::SafeArrayGetVartype(array, &vt)) || vt != com::VT_UI1) {
            return;
        }
        com::LONG lower = 0;
        com::LONG upper = 0;
        if (com::FAILED(com::SafeArrayGetLBound(array, 1, &lower)) ||
            com::FAILED(com::SafeArrayGetUBound(array, 1, &upper))) {
            return;
        }
        const std::int64_t count = std::int64_t{upper} - lower + 1;
        void* source = nullptr;
        if (count <= 0 || com::FAILED(com::SafeArrayAccessData(array, &source))) {
            return;
        }
        m_array = array;
        m_bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(source),
                                                static_cast<std::size_t>(count));
    }
    ~HostBytes() {
        if (m_array != nullptr) {
            com::SafeArrayUnaccessData(m_array);
        }
    }
    HostBytes(const HostBytes&) = delete;
    HostBytes& operator=(const HostBytes&) = delete;

    std::span<const std::uint8_t> Get() const { return m_bytes; }

private:
    com::SAFEARRAY* m_array = nullptr;
    std::span<const std::uint8_t> m_bytes;
};

std::unique_ptr<gfx::Image> Decode(std::span<const std::uint8_t> bytes) {
    return bytes.empty() ? nullptr : gfx::LoadImageFromBytes(bytes);
}

// The image a host's byte array holds, or none (not such an array, or no
// image in it). The array is decoded in place and the image owns its pixels:
// the host may free its array at once, and a recorded action still draws on
// undo, redo and playback.
std::unique_ptr<gfx::Image> ImageOf(const com::VARIANT& data) {
    const HostBytes bytes(data);
    return Decode(bytes.Get());
}

// The bytes a "URL or path" names: a path read from disk, a URL fetched
// under the download limits (which may switch URL loading off).
net::DownloadResult Fetch(const std::string& location) {
    if (net::ClassifyLocation(location) == net::LocationKind::Path) {
        return net::ReadLocalFile(location);
    }
    return net::DownloadUrl(location);
}

const char* MimeTypeOf(int type) {
    switch (type) {
        case 1:
            return "image/png";
        case 2:
            return "image/jpeg";
        case 3:
            return "image/gif";
        default:
            return nullptr;
    }
}

}  // namespace

bool CKELMPenCtrl::LoadImage(const std::string& file) {
    if (m_view == nullptr || file.empty()) {
        return false;
    }
    const net::DownloadResult fetched = Fetch(file);
    if (!fetched.Ok()) {
        return false;
    }
    // An image that does not decode leaves the background as it was.
    std::unique_ptr<gfx::Image> image = Decode(fetched.bytes);
    return image != nullptr && m_view->SetBackgroundImage(std::move(image));
}

bool CKELMPenCtrl::LoadPicture(const com::VARIANT& data) {
    if (m_view == nullptr) {
        return false;
    }
    std::unique_ptr<gfx::Image> image = ImageOf(data);
    return image != nullptr && m_view->SetBackgroundImage(std::move(image));
}

bool CKELMPenCtrl::DrawImage(const com::VARIANT& data, LONG x, LONG y, LONG l, LONG t, LONG w, LONG h) {
    if (m_view == nullptr) {
        return false;
    }
    std::unique_ptr<gfx::Image> image = ImageOf(data);
    return image != nullptr && m_view->DrawImage(std::move(image), l, t, w, h, x, y);
}

bool CKELMPenCtrl::SaveImage(LONG x, LONG y, LONG width, LONG height, SHORT type, LONG options,
                             const std::string& file) {
    return m_view != nullptr && m_view->SaveImage(file, type, options, x, y, width, height);
}

bool CKELMPenCtrl::SavePicture(LONG x, LONG y, LONG width, LONG height, SHORT type, LONG options,
                               com::VARIANT* datas) {
    if (m_view == nullptr || datas == nullptr) {
        return false;
    }
    const char* mimeType = MimeTypeOf(type);
    gfx::Clsid encoder;
    if (mimeType == nullptr || FindEncoderClsid(mimeType, &encoder) < 0) {
        return false;
    }
    std::unique_ptr<gfx::Bitmap> region = m_view->RenderRegion(options, x, y, width, height);
    if (region == nullptr) {
        return false;
    }
    std::vector<std::uint8_t> encoded;
    gfx::EncoderParameters params;
    params.quality = kExportQuality;
    if (gfx::SaveImageToBytes(*region, encoder, &params, &encoded) != gfx::Status::Ok) {
        return false;
    }
    region.reset();
    // One element per byte written, counted in 64 bits.
    if (encoded.empty() || encoded.size() > std::numeric_limits<com::ULONG>::max()) {
        return false;
    }
    com::SAFEARRAY* array = com::SafeArrayCreateVector(com::VT_UI1, 0, static_cast<com::ULONG>(encoded.size()));
    if (array == nullptr) {
        return false;
    }
    void* target = nullptr;
    if (com::FAILED(com::SafeArrayAccessData(array, &target))) {
        com::SafeArrayDestroy(array);
        return false;
    }
    std::memcpy(target, encoded.data(), encoded.size());
    com::SafeArrayUnaccessData(array);
    // The caller's variant changes only on success.
    if (com::FAILED(com::VariantClear(datas))) {
        com::SafeArrayDestroy(array);
        return false;
    }
    datas->vt = kByteArray;
    datas->parray = array;
    return true;
}

}  // namespace kelm
