// A view-sized picture exported as PNG: our encoder (what SavePicture and
// SaveImage run) beside Cairo's own PNG writer on the same pixels, to memory
// and to a file. Compare the pairs as ratios, e.g. from
//   taskset -c 2 bench_gfx --benchmark_filter=PngExport
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=7
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageCodec.h"

namespace {

using namespace kelm::gfx;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Ink as a drawing holds it: a few hundred antialiased strokes of several
// widths and colours, some translucent, over the background colour (opaque)
// or over transparent white (the transparent-background export).
std::unique_ptr<Bitmap> Drawing(bool opaque) {
    auto bitmap = Bitmap::Create(kWidth, kHeight);
    auto graphics = Graphics::FromImage(bitmap.get());
    graphics->SetSmoothingMode(SmoothingMode::AntiAlias);
    graphics->Clear(opaque ? 0xFFFFFBF0u : 0x00FFFFFFu);
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    const ARGB colours[] = {0xFF202020u, 0xFFB01010u, 0xFF1040A0u, 0x80208020u, 0xC0E08000u};
    for (int stroke = 0; stroke < 300; ++stroke) {
        Pen pen(colours[stroke % 5], 2.0f + static_cast<float>(next(10)));
        float x = static_cast<float>(next(kWidth)), y = static_cast<float>(next(kHeight));
        for (int piece = 0; piece < 12; ++piece) {
            const float angle = static_cast<float>(next(628)) / 100.0f;
            const float nx = x + 40.0f * std::cos(angle), ny = y + 40.0f * std::sin(angle);
            graphics->DrawLine(pen, x, y, nx, ny);
            x = nx;
            y = ny;
        }
    }
    return bitmap;
}

// The same pixels as Cairo keeps them: premultiplied, native-endian ARGB.
cairo_surface_t* CairoCopy(const Bitmap& bitmap) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kHeight; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        const ARGB* in = bitmap.Row(y);
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t a = in[x] >> 24;
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiply((in[x] >> 16) & 0xFF) << 16) | (premultiply((in[x] >> 8) & 0xFF) << 8) |
                     premultiply(in[x] & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

const Clsid& PngEncoder() {
    static const Clsid clsid = [] {
        for (const ImageCodecInfo& info : GetImageEncoders()) {
            if (info.MimeType == "image/png") return info.ClassId;
        }
        std::abort();
    }();
    return clsid;
}

struct Pictures {
    std::unique_ptr<Bitmap> ours[2] = {Drawing(true), Drawing(false)};
    cairo_surface_t* cairo[2] = {CairoCopy(*ours[0]), CairoCopy(*ours[1])};
};

const Pictures& GetPictures() {
    static const Pictures pictures;
    return pictures;
}

// A file in a memory-backed folder when there is one, so the device's speed
// does not enter the figures; the same folder for both sides.
std::string OutputPath(const char* side) {
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/kelm-png-bench-" + std::to_string(getpid()) + "-" + side + ".png";
}

cairo_status_t AppendToVector(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void BM_PngExport_Ours(benchmark::State& state) {
    const Bitmap& picture = *GetPictures().ours[state.range(0)];
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        if (SaveImageToBytes(picture, PngEncoder(), nullptr, &bytes) != Status::Ok) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["png_KB"] = static_cast<double>(bytes.size()) / 1024.0;
}

void BM_PngExport_Cairo(benchmark::State& state) {
    cairo_surface_t* surface = GetPictures().cairo[state.range(0)];
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        bytes.clear();
        if (cairo_surface_write_to_png_stream(surface, AppendToVector, &bytes) != CAIRO_STATUS_SUCCESS) {
            state.SkipWithError("cairo failed");
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["png_KB"] = static_cast<double>(bytes.size()) / 1024.0;
}

void BM_PngExportFile_Ours(benchmark::State& state) {
    const Bitmap& picture = *GetPictures().ours[state.range(0)];
    const std::string path = OutputPath("ours");
    for (auto _ : state) {
        if (SaveImageToFile(picture, path, PngEncoder(), nullptr) != Status::Ok) state.SkipWithError("save failed");
    }
    std::remove(path.c_str());
}

void BM_PngExportFile_Cairo(benchmark::State& state) {
    cairo_surface_t* surface = GetPictures().cairo[state.range(0)];
    const std::string path = OutputPath("cairo");
    for (auto _ : state) {
        if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) state.SkipWithError("cairo failed");
    }
    std::remove(path.c_str());
}

// Argument 0: opaque (the background colour), 1: transparent background.
BENCHMARK(BM_PngExport_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngExport_Cairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngExportFile_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngExportFile_Cairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
