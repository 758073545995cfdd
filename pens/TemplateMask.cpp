#include "pens/TemplateMask.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "platform/gfx/Graphics.h"

namespace kelm {

namespace {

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
    return Binarize(image, 30.0, cv::THRESH_BINARY);
}

std::unique_ptr<gfx::Bitmap> BinarizeLight(const gfx::Image* image) {
    return Binarize(image, 230.0, cv::THRESH_BINARY_INV);
}

}  // namespace kelm
