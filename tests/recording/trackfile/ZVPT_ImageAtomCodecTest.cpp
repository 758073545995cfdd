#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "recording/trackfile/ZVPT_AtomFactory.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "tests/recording/trackfile/TrackFileTestSupport.h"

namespace kelm {
namespace {

std::unique_ptr<gfx::Bitmap> Gradient(int width, int height) {
    auto bitmap = gfx::Bitmap::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, gfx::MakeARGB(255, static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 128));
        }
    }
    return bitmap;
}

TEST(ZVPT_ImageAtom, EncodesAJpegOfQuality50AndDecodesIt) {
    auto bitmap = Gradient(16, 12);
    ZVPT_ImageAtom atom;
    ASSERT_EQ(atom.EncodeImage(bitmap.get()), gfx::Status::Ok);

    // Picks the JPEG encoder by MIME type; if several match, the last one is kept. The test stops
    // if none is registered.
    const gfx::ImageCodecInfo* jpeg = nullptr;
    for (const auto& codec : gfx::GetImageEncoders()) {
        if (codec.MimeType == "image/jpeg") jpeg = &codec;
    }
    ASSERT_NE(jpeg, nullptr);
    gfx::EncoderParameters quality50;
    quality50.quality = 50;
    std::vector<std::uint8_t> reference;
    // Encodes the same bitmap directly through the graphics layer at quality 50. The atom's stored
    // bytes must equal this reference byte for byte.
    ASSERT_EQ(gfx::SaveImageToBytes(*bitmap, jpeg->ClassId, &quality50, &reference), gfx::Status::Ok);
    const ZVPT_DataBuffer& data = atom.GetData();
    EXPECT_EQ(std::vector<std::uint8_t>(data.GetData(), data.GetData() + data.GetDataSize()), reference);
    // The atom's size is its data plus 20 bytes of its own. For example, a 700-byte JPEG gives an
    // atom of 720 bytes.
    EXPECT_EQ(atom.GetSize(), 20u + reference.size());

    gfx::Status status = gfx::Status::GenericError;
    std::unique_ptr<gfx::Image> decoded = atom.DecodeImage(&status);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(status, gfx::Status::Ok);
    EXPECT_EQ(decoded->GetWidth(), 16);
    EXPECT_EQ(decoded->GetHeight(), 12);
}

// An atom with no data fails to decode. It returns nullptr and a status other than Ok, and the
// status starts at Ok so that an unchanged value is caught.
TEST(ZVPT_ImageAtom, AFailedDecodeIsAFailure) {
    ZVPT_ImageAtom empty;
    gfx::Status status = gfx::Status::Ok;
    EXPECT_EQ(empty.DecodeImage(&status), nullptr);
    EXPECT_NE(status, gfx::Status::Ok);

    ZVPT_ImageAtom garbage;
    // Ten bytes that the decoder must reject as an image.
    const std::uint8_t bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9};
    garbage.SetData(bytes, sizeof bytes);
    status = gfx::Status::Ok;
    EXPECT_EQ(garbage.DecodeImage(&status), nullptr);
    EXPECT_NE(status, gfx::Status::Ok);

    // No image to encode: nothing changes.
    EXPECT_EQ(garbage.EncodeImage(nullptr), gfx::Status::InvalidParameter);
    // The failed encode left the earlier ten bytes in place.
    EXPECT_EQ(garbage.GetData().GetDataSize(), sizeof bytes);
}

TEST(ZVPT_ImageAtom, DecodingKeepsTheGraphicsLayersPixelLimit) {
    auto bitmap = Gradient(32, 32);
    ZVPT_ImageAtom atom;
    ASSERT_EQ(atom.EncodeImage(bitmap.get()), gfx::Status::Ok);
    // The pixel limit is global graphics state. It is saved here and restored right after the
    // decode, before any assertion can end the test, so a lowered limit never leaks into later
    // tests.
    const std::uint64_t limit = gfx::GetDecodePixelLimit();
    // The limit is 992 pixels, one row short of the 1024 in the 32×32 image.
    gfx::SetDecodePixelLimit(32 * 31);
    gfx::Status status = gfx::Status::Ok;
    std::unique_ptr<gfx::Image> decoded = atom.DecodeImage(&status);
    gfx::SetDecodePixelLimit(limit);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_NE(status, gfx::Status::Ok);
    // With the limit restored, the same atom decodes. This shows the failure came from the limit
    // and not from the data.
    EXPECT_NE(atom.DecodeImage(), nullptr);
}

}  // namespace
}  // namespace kelm
