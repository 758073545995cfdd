/*
 * Checks that FindEncoderClsid returns the index of the gfx::GetImageEncoders entry whose MimeType
 * equals the given string exactly and writes that entry's ClassId. For a mismatch in case or
 * spacing, an unknown type or an empty string, it returns -1 and leaves the output untouched.
 */
#include <gtest/gtest.h>

#include "pens/FindEncoderClsid.h"

namespace kelm {
namespace {

TEST(FindEncoderClsid, FindsTheEncoderOfAnExactMimeType) {
    const std::vector<gfx::ImageCodecInfo>& encoders = gfx::GetImageEncoders();
    for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
        gfx::Clsid clsid;
        const int index = FindEncoderClsid(mime, &clsid);
        ASSERT_GE(index, 0) << mime;
        ASSERT_LT(index, static_cast<int>(encoders.size()));
        EXPECT_EQ(encoders[static_cast<std::size_t>(index)].MimeType, mime);
        EXPECT_EQ(clsid, encoders[static_cast<std::size_t>(index)].ClassId);
    }
}

TEST(FindEncoderClsid, UnknownOrDifferentlyCasedTypesLeaveTheClassIdAlone) {
    // Setting one field makes any write to the output detectable.
    gfx::Clsid untouched;
    untouched.Data1 = 0x12345678;
    for (const char* mime : {"image/PNG", "Image/png", "image/webp", "", "image/png ", "png"}) {
        gfx::Clsid clsid = untouched;
        EXPECT_EQ(FindEncoderClsid(mime, &clsid), -1) << mime;
        EXPECT_EQ(clsid, untouched);
    }
}

}  // namespace
}  // namespace kelm
