// Our flood fill beside OpenCV's cv::floodFill (4-connected, same seed, same
// pixels) on a 3840 x 2160 canvas: blank, covered with written strokes, and
// mazes. Both fill a fresh copy of the picture every iteration; the copy is
// not timed. Ours includes taking the device-independent copy and writing it
// back, as a fill from the view does. Compare the pairs as ratios.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "platform/dib/BitmapBridge.h"
#include "platform/gfx/Graphics.h"
#include "view/FloodFill.h"

namespace {

using namespace kelm;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr std::uint32_t kFillColour = 0x00336699;  // 0x00BBGGRR

struct Scene {
    std::unique_ptr<gfx::Bitmap> layer;  // the canvas layer, composited over white for the fill
    int seedX = 0;
    int seedY = 0;
};

Scene Blank() {
    Scene scene{gfx::Bitmap::Create(kWidth, kHeight), 1920, 1080};
    auto graphics = gfx::Graphics::FromImage(scene.layer.get());
    graphics->Clear(0x00FFFFFF);
    return scene;
}

// Lines of handwriting: characters of a few antialiased strokes each, in a
// grid with a margin, so the background stays one region around them all.
Scene Strokes() {
    Scene scene = Blank();
    auto graphics = gfx::Graphics::FromImage(scene.layer.get());
    graphics->SetSmoothingMode(gfx::SmoothingMode::HighQuality);
    graphics->SetPixelOffsetMode(gfx::PixelOffsetMode::HighQuality);
    std::mt19937 random(42);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (float top = 40; top + 100 < kHeight; top += 130) {
        for (float left = 40; left + 100 < kWidth; left += 110) {
            const int strokes = 3 + static_cast<int>(random() % 6);
            for (int i = 0; i < strokes; ++i) {
                gfx::PointF points[4];
                for (gfx::PointF& p : points) p = {left + uniform(0, 90), top + uniform(0, 90)};
                gfx::GraphicsPath path;
                path.AddBeziers(points, 4);
                gfx::Pen pen(0xFF000000 | (random() & 0x3F3F3F), uniform(2, 9));
                graphics->DrawPath(pen, path);
            }
        }
    }
    scene.seedX = 5;
    scene.seedY = 5;
    return scene;
}

// A maze of corridors `corridor` pixels wide between walls one pixel wide.
Scene MazeScene(int corridor) {
    Scene scene = Blank();
    const int pitch = corridor + 1;
    const int cellsX = (kWidth - 1) / pitch, cellsY = (kHeight - 1) / pitch;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) scene.layer->Row(y)[x] = 0xFF000000;
    auto open = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) scene.layer->Row(y)[x] = 0x00FFFFFF;
    };
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(cellsX) * cellsY, 0);
    std::vector<int> stack{0};
    seen[0] = 1;
    open(1, 1, corridor, corridor);
    std::mt19937 random(9);
    while (!stack.empty()) {
        const int cell = stack.back(), cx = cell % cellsX, cy = cell / cellsX;
        int options[4], count = 0;
        if (cx > 0 && !seen[cell - 1]) options[count++] = cell - 1;
        if (cx + 1 < cellsX && !seen[cell + 1]) options[count++] = cell + 1;
        if (cy > 0 && !seen[cell - cellsX]) options[count++] = cell - cellsX;
        if (cy + 1 < cellsY && !seen[cell + cellsX]) options[count++] = cell + cellsX;
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const int next = options[random() % count], nx = next % cellsX, ny = next / cellsX;
        seen[next] = 1;
        open(1 + nx * pitch, 1 + ny * pitch, corridor, corridor);
        open(1 + std::min(cx, nx) * pitch + (nx != cx ? corridor : 0), 1 + std::min(cy, ny) * pitch + (ny != cy ? corridor : 0),
             nx != cx ? 1 : corridor, ny != cy ? 1 : corridor);
        stack.push_back(next);
    }
    scene.seedX = 1;
    scene.seedY = 1;
    return scene;
}

Scene MakeScene(int which) {
    switch (which) {
        case 0: return Blank();
        case 1: return Strokes();
        case 2: return MazeScene(3);
        default: return MazeScene(1);
    }
}

const char* SceneName(int which) {
    static const char* const kNames[] = {"blank", "strokes", "maze3px", "maze1px"};
    return kNames[which];
}

void OurFill(benchmark::State& state) {
    const Scene scene = MakeScene(static_cast<int>(state.range(0)));
    state.SetLabel(SceneName(static_cast<int>(state.range(0))));
    auto pristine = dib::CreateDibFromBitmap(*scene.layer, 0xFFFFFFFF);
    auto work = dib::CreateDibFromBitmap(*scene.layer, 0xFFFFFFFF);
    const std::size_t bytes = static_cast<std::size_t>(pristine->RowBytes()) * kHeight;
    FloodFill fill;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work->Bits(), pristine->Bits(), bytes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fill.Fill(work.get(), scene.seedX, scene.seedY, kFillColour));
    }
}

void OpenCvFill(benchmark::State& state) {
    const Scene scene = MakeScene(static_cast<int>(state.range(0)));
    state.SetLabel(SceneName(static_cast<int>(state.range(0))));
    auto pristine = dib::CreateDibFromBitmap(*scene.layer, 0xFFFFFFFF);
    const cv::Mat source(kHeight, kWidth, CV_32SC1, pristine->Bits(), static_cast<std::size_t>(pristine->RowBytes()));
    cv::Mat work = source.clone();
    const int fillValue = static_cast<int>(0xFF996633u);
    for (auto _ : state) {
        state.PauseTiming();
        source.copyTo(work);
        state.ResumeTiming();
        benchmark::DoNotOptimize(cv::floodFill(work, cv::Point(scene.seedX, scene.seedY), cv::Scalar(fillValue),
                                               nullptr, cv::Scalar(), cv::Scalar(), 4));
    }
}

BENCHMARK(OurFill)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvFill)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
