// Paints a fixed stroke with any settings text read over a preset (the first
// byte picks it): every sample finishes within the dab cap, whatever the
// settings, and the stroke state stays usable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "brush/PaintTools.h"
#include "pens/PenType.h"
#include "view/RecordingCanvas.h"

namespace {

constexpr int kTypes[] = {kelm::kPenTypeHardPen,    kelm::kPenTypePencil,     kelm::kPenTypeBrush,
                          kelm::kPenTypePastel,     kelm::kPenTypeCalligraphy, kelm::kPenTypeModelling,
                          kelm::kPenTypeKnife,      kelm::kPenTypeBeamlight,   kelm::kPenTypeWaterColor,
                          kelm::kPenTypeEraser};

struct Sample {
    float x, y, pressure, tiltX;
    double timeMs;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Keeps each input cheap; the engine's own cap is the same code path.
constexpr int kDabLimit = 48;

constexpr Sample kStroke[] = {
    {5, 5, 0.2f, 0, 0},          {30, 8, 0.6f, 0.3f, 8},      {45, 25, 1.0f, 0, 16},   {-20, 40, -1.0f, 0, 24},
    {20, 15, 0.0f, 0, 32},       {22, 16, 0.9f, 0, 300},      {900000, 5, 0.5f, 0, 310}, {10, 10, kNaN, kNaN, 320},
    {12, 12, 0.7f, 0, 6400},     {39, 29, 0.4f, -1, 6410},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::unique_ptr<kelm::HardPen> pen = kelm::CreatePaintTool(kTypes[data[0] % 10]);
    pen->SetDabLimit(kDabLimit);
    pen->GetProperties()->FromString(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    kelm::RecordingCanvas canvas(40, 30);
    for (int y = 8; y < 22; ++y) {
        for (int x = 0; x < 40; ++x) canvas.SetPixel(x, y, 0x30, 0x90, 0xD0, 0xFF);
    }
    for (std::size_t i = 0; i < std::size(kStroke); ++i) {
        const Sample& s = kStroke[i];
        if (i == 0) {
            pen->PenDown(&canvas, s.x, s.y, s.pressure, s.tiltX, 0, s.timeMs, nullptr);
            continue;
        }
        pen->PenMove(&canvas, s.x, s.y, s.pressure, s.tiltX, 0, s.timeMs, nullptr);
        if (pen->LastSampleDabs() > 2 * kDabLimit) std::abort();
        if (!std::isfinite(pen->GetState(kelm::kStatePartialDabs))) std::abort();
        if (!(pen->GetState(kelm::kStateRadius) >= 0.2f && pen->GetState(kelm::kStateRadius) <= 80.0f)) std::abort();
        canvas.ResetRecord();
    }
    return 0;
}
