#include "pens/TemplateMask.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "platform/gfx/Graphics.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KELM_MASK_AVX2 1
#endif

namespace kelm {

namespace {

constexpr gfx::ARGB kGlyph = 0xFFFFFFFFu;
constexpr gfx::ARGB kGround = 0xFF000000u;

// The grey level of an 8-bit BGR pixel as cv::cvtColor computes it
// (COLOR_BGR2GRAY): the weights 0.114, 0.587 and 0.299 in 15-bit fixed point,
// rounded. Every colour gives OpenCV's level (the tests check all of them).
constexpr int kBlueWeight = 3735;
constexpr int kGreenWeight = 19235;
constexpr int kRedWeight = 9798;
constexpr int kGreyShift = 15;
constexpr int kGreyRounding = 1 << (kGreyShift - 1);

// Grey levels above the threshold are glyph (a light glyph) or ground (a dark
// one). Levels compare as weighted sums: level > t when sum >= (t + 1) << 15.
constexpr int kDarkThreshold = 30;
constexpr int kLightThreshold = 230;

int WeightedSum(gfx::ARGB pixel) {
    // Drawn over transparent white, a transparent pixel stays white; any other
    // keeps its colour.
    if (gfx::AlphaOf(pixel) == 0) pixel = 0xFFFFFFFFu;
    return gfx::BlueOf(pixel) * kBlueWeight + gfx::GreenOf(pixel) * kGreenWeight + gfx::RedOf(pixel) * kRedWeight +
           kGreyRounding;
}

void MaskRowScalar(const gfx::ARGB* in, gfx::ARGB* out, int count, int limit, bool glyphAbove) {
    for (int i = 0; i < count; ++i) out[i] = (WeightedSum(in[i]) >= limit) == glyphAbove ? kGlyph : kGround;
}

#if defined(KELM_MASK_AVX2)
// Eight pixels at a time: the weighted sums in 32-bit lanes, in pixel order.
__attribute__((target("avx2"))) int MaskRowAvx2(const gfx::ARGB* in, gfx::ARGB* out, int count, int limit,
                                                bool glyphAbove) {
    const __m256i weights = _mm256_setr_epi16(kBlueWeight, kGreenWeight, kRedWeight, 0, kBlueWeight, kGreenWeight,
                                              kRedWeight, 0, kBlueWeight, kGreenWeight, kRedWeight, 0, kBlueWeight,
                                              kGreenWeight, kRedWeight, 0);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i white = _mm256_set1_epi32(static_cast<int>(0xFFFFFFFFu));
    const __m256i below = _mm256_set1_epi32(limit - 1 - kGreyRounding);
    const __m256i ground = _mm256_set1_epi32(static_cast<int>(kGround));
    const __m256i flip = glyphAbove ? zero : _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i transparent = _mm256_cmpeq_epi32(_mm256_srli_epi32(px, 24), zero);
        px = _mm256_or_si256(px, _mm256_and_si256(transparent, white));
        // Within each 128-bit half: pixels 0, 1 in lo and 2, 3 in hi; the
        // pairwise sums then come out in pixel order.
        const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), weights);
        const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), weights);
        const __m256i sums = _mm256_hadd_epi32(lo, hi);
        const __m256i glyph = _mm256_xor_si256(_mm256_cmpgt_epi32(sums, below), flip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(ground, glyph));
    }
    return i;
}

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

std::unique_ptr<gfx::Bitmap> Binarize(const gfx::Image* image, double level, int type) {
    try {
        cv::Mat color = BitmapToColorMat(image);
        if (color.empty()) return nullptr;
        cv::Mat gray;
        cv::cvtColor(color, gray, cv::COLOR_BGR2GRAY);
        color.release();
        cv::threshold(gray, gray, level, 255.0, type);
        return GrayMatToBitmap(gray);
    } catch (const std::exception&) {
        // Out of memory inside OpenCV: the pen then draws unmasked.
        return nullptr;
    }
}

}  // namespace
cv::Mat BitmapToColorMat(const gfx::Image* image) {
    if (image == nullptr) return {};
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    std::unique_ptr<gfx::Bitmap> canvas = gfx::Bitmap::Create(width, height);
    if (canvas == nullptr) return {};
    {
        std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(canvas.get());
        if (graphics == nullptr) return {};
        graphics->Clear(0x00FFFFFFu);
        graphics->DrawImage(*image, 0, 0);
    }
    gfx::BitmapData data;
    if (canvas->LockBits({0, 0, width, height}, gfx::ImageLockModeRead, gfx::PixelFormat::Format24bppRGB, &data) !=
        gfx::Status::Ok) {
        return {};
    }
    cv::Mat color(height, width, CV_8UC3);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int row = 0; row < height; ++row) {
        std::memcpy(color.ptr(row), static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(row) * data.Stride,
                    rowBytes);
    }
    canvas->UnlockBits(&data);
    return color;
}

std::unique_ptr<gfx::Bitmap> GrayMatToBitmap(const cv::Mat& gray) {
    if (gray.empty() || gray.type() != CV_8UC1) return nullptr;
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(gray.cols, gray.rows);
    if (bitmap == nullptr) return nullptr;
    gfx::BitmapData data;
    if (bitmap->LockBits({0, 0, gray.cols, gray.rows}, gfx::ImageLockModeWrite, gfx::PixelFormat::Format32bppARGB,
                         &data) != gfx::Status::Ok) {
        return nullptr;
    }
    for (int row = 0; row < gray.rows; ++row) {
        const std::uint8_t* level = gray.ptr(row);
        auto* out = reinterpret_cast<gfx::ARGB*>(static_cast<std::uint8_t*>(data.Scan0) +
                                                 static_cast<std::ptrdiff_t>(row) * data.Stride);
        for (int col = 0; col < gray.cols; ++col) out[col] = 0xFF000000u + level[col] * 0x010101u;
    }
    bitmap->UnlockBits(&data);
    return bitmap;
}

std::unique_ptr<gfx::Bitmap> BinarizeDark(const gfx::Image* image) {
    return Binarize(image, kDarkThreshold, cv::THRESH_BINARY);
}

std::unique_ptr<gfx::Bitmap> BinarizeLight(const gfx::Image* image) {
    return Binarize(image, kLightThreshold, cv::THRESH_BINARY_INV);
}

std::unique_ptr<gfx::Bitmap> BuildTemplateMask(const gfx::Image& image, bool whiteOnDark,
                                               std::unique_ptr<gfx::Bitmap> reuse) {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    std::unique_ptr<gfx::Bitmap> mask = std::move(reuse);
    if (mask == nullptr || mask->GetWidth() != width || mask->GetHeight() != height) {
        mask.reset();
        mask = gfx::Bitmap::Create(width, height);
        if (mask == nullptr) return nullptr;
    }
    const int limit = ((whiteOnDark ? kDarkThreshold : kLightThreshold) + 1) << kGreyShift;
    // A light glyph is what lies above the dark threshold; a dark glyph what
    // does not lie above the light one.
    const bool glyphAbove = whiteOnDark;
    for (int y = 0; y < height; ++y) {
        const gfx::ARGB* in = image.Row(y);
        gfx::ARGB* out = mask->Row(y);
        int done = 0;
#if defined(KELM_MASK_AVX2)
        if (HasAvx2()) done = MaskRowAvx2(in, out, width, limit, glyphAbove);
#endif
        MaskRowScalar(in + done, out + done, width - done, limit, glyphAbove);
    }
    return mask;
}

}  // namespace kelm
