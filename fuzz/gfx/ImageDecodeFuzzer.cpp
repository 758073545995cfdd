// Decodes arbitrary bytes as an image under the real pixel limit and draws the
// result scaled, so that every decoder and the image path of Graphics see
// hostile input. Run with inputs up to 1 MB and a time limit per input: an
// input that fails slowly is reported like a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelm::gfx;
    Status status = Status::Ok;
    auto image = LoadImageFromBytes(std::span<const std::uint8_t>(data, size), &status);
    if (!image) return 0;
    static auto target = Bitmap::Create(32, 32);
    static auto graphics = Graphics::FromImage(target.get());
    graphics->DrawImage(*image, Rect{0, 0, 32, 32});
    graphics->DrawImage(*image, 3, 3);
    return 0;
}
