// Paints a stroke over a canvas with any settings text read over a
// preset (the first byte picks it, and whether the width is then set to 0.5):
// every sample must finish within the engine's bounds of dabs and of time,
// and the stroke state must stay usable. A sample slower than the limit
// fails the input like a crash, so slow settings are found as crashes are.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "brush/PaintTools.h"
#include "fuzz/SlowInput.h"
#include "pens/PenType.h"
#include "platform/gfx/Graphics.h"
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

// A short move, a jump across the canvas without pressure, a touch-down
// after a pause, a sample that is not
// usable, and a pause long enough to start afresh: few samples, since each
// may take the whole bound of work, which the sanitizers make slow.
constexpr Sample kStroke[] = {
    {200, 150, 0.2f, 0.3f, 0},  {230, 162, -1.0f, 0, 4},  {470, 265, 0.0f, 0, 8},  {471, 266, 0.9f, -1, 300},
    {900000, 5, kNaN, kNaN, 304}, {240, 135, 0.4f, 0.5f, 6400},
};

// The goal is 10 ms a sample in an optimised build (the benchmark of hostile
// brush texts checks it). Address and undefined-behaviour checks slow the
// dab loop down twenty to thirty times, so a sanitized build allows fifty
// times the goal: still far below what unbounded work takes (seconds in an
// optimised build).
#if defined(KELM_FUZZ_SANITIZED)
constexpr double kSampleLimitMs = 10.0 * 50.0;
#else
constexpr double kSampleLimitMs = 10.0;
#endif

kelm::RecordingCanvas& Canvas() {
    // Big enough for the biggest dab and its smudge sample; smaller than full
    // HD so that each input stays cheap under the sanitizers.
    static kelm::RecordingCanvas canvas(480, 270);
    return canvas;
}

// The canvas as each input finds it: cleared, with stripes of ink to blend
// over, smudge and erase.
void ResetCanvas() {
    kelm::RecordingCanvas& canvas = Canvas();
    canvas.Layer()->Clear();
    canvas.ResetRecord();
    kelm::gfx::Graphics* g = canvas.GetGraphics();
    const kelm::gfx::SolidBrush ink(0xA03090D0u);
    for (int x = 0; x < 480; x += 80) g->FillRectangle(ink, x, 0, 40, 270);
}

// Paints the stroke; the slowest sample's time in milliseconds.
double PaintStroke(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<kelm::HardPen> pen = kelm::CreatePaintTool(kTypes[data[0] % 10]);
    pen->GetProperties()->FromString(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (data[0] & 0x80) pen->GetProperties()->SetWidth(0.5f);
    ResetCanvas();
    kelm::RecordingCanvas& canvas = Canvas();
    double slowest = 0.0;
    for (std::size_t i = 0; i < std::size(kStroke); ++i) {
        const Sample& s = kStroke[i];
        const auto start = std::chrono::steady_clock::now();
        if (i == 0) {
            pen->PenDown(&canvas, s.x, s.y, s.pressure, s.tiltX, 0, s.timeMs, nullptr);
        } else {
            pen->PenMove(&canvas, s.x, s.y, s.pressure, s.tiltX, 0, s.timeMs, nullptr);
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, ms);
        if (i == 0) continue;  // a pen-down only sets the stroke up
        if (pen->LastSampleDabs() > kelm::HardPen::kMaxDabsPerSample) std::abort();
        if (!std::isfinite(pen->GetState(kelm::kStatePartialDabs))) std::abort();
        // A pause of more than five seconds zeroes the states; otherwise the
        // radius stays within its limits.
        const float radius = pen->GetState(kelm::kStateRadius);
        if (radius != 0.0f && !(radius >= 0.2f && radius <= 80.0f)) std::abort();
        canvas.ResetRecord();
    }
    return slowest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (PaintStroke(data, size) <= kSampleLimitMs) return 0;
    // Once more before failing: a machine busy with other work can stall any
    // sample. A second slow run is the settings' own doing.
    const double again = PaintStroke(data, size);
    if (again > kSampleLimitMs) {
        std::fprintf(stderr, "a sample took %.1f ms, over the limit of %.1f ms\n", again, kSampleLimitMs);
        std::abort();
    }
    return 0;
}
