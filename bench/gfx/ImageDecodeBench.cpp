// What a failing image costs: the time LoadImageFromBytes takes to refuse each
// hostile input, and the peak memory of a process that does nothing else
// (peak_MB, measured in a child: the resident size the decode added). And what
// a whole image costs: the time to decode a 4096 x 4096 picture of each format
// and the decode's peak memory per decoded byte (peak_per_decoded_byte; the
// decoded bitmap alone is 1.0). And, beside each hostile JPEG that floods a
// picture with a repeated scan, the time to decode that picture with the scans
// its encoder wrote, and with as many repeats as the work bound lets through.
// And JPEG layouts that pass over a 4096 x 4096 picture's blocks again and
// again, with as many scans as hostile files had and with as many as the work
// bound lets through (DecodeScanLayout: the scans begun, their work over the
// picture's in one scan, decoded 1 or refused 0), beside ordinary decodes of
// busy pictures of that size; and arithmetic-coded JPEGs, refused, among them
// the layouts of hostile files whose every coefficient is large, beside the
// same layouts Huffman-coded.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/gfx/Codecs.h"
#include "platform/gfx/ImageCodec.h"
#include "tests/platform/gfx/HostileImages.h"
#include "tests/platform/gfx/PeakMemory.h"

namespace {

using kelm::gfx::LoadImageFromBytes;
using kelm::gfx::test::HostileImage;

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The resident memory a decode in a fresh child adds to what the child had.
double ChildPeakMB(const HostileImage& image) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const long before = PeakKiB();
        auto decoded = LoadImageFromBytes(std::span<const std::uint8_t>(image.bytes));
        long added = PeakKiB() - before;
        if (write(pipeFds[1], &added, sizeof added) != sizeof added) _exit(1);
        _exit(decoded ? 2 : 0);
    }
    close(pipeFds[1]);
    long added = -1;
    if (read(pipeFds[0], &added, sizeof added) != sizeof added) added = -1;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<double>(added) / 1024.0;
}

void DecodeHostile(benchmark::State& state, const HostileImage* image) {
    bool failed = true;
    for (auto _ : state) {
        auto decoded = LoadImageFromBytes(std::span<const std::uint8_t>(image->bytes));
        failed = failed && !decoded;
        benchmark::DoNotOptimize(decoded.get());
    }
    state.counters["failed"] = failed ? 1 : 0;
    state.counters["input_KB"] = static_cast<double>(image->bytes.size()) / 1024.0;
    state.counters["peak_MB"] = ChildPeakMB(*image);
}

using kelm::gfx::Bitmap;

constexpr int kSide = 4096;

std::unique_ptr<Bitmap> Picture() {
    auto picture = Bitmap::Create(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        auto* row = picture->Row(y);
        for (int x = 0; x < kSide; ++x) {
            row[x] = 0xFF000000u | (std::uint32_t(x >> 4) << 16) | (std::uint32_t(y >> 4) << 8) | ((x ^ y) & 0x3F);
        }
    }
    return picture;
}

std::vector<std::uint8_t> Encode(const Bitmap& picture, const char* mime) {
    for (const auto& info : kelm::gfx::GetImageEncoders()) {
        if (info.MimeType != mime) continue;
        std::vector<std::uint8_t> bytes;
        if (kelm::gfx::SaveImageToBytes(picture, info.ClassId, nullptr, &bytes) == kelm::gfx::Status::Ok) return bytes;
    }
    std::abort();
}

struct ValidImage {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

const std::vector<ValidImage>& ValidImages() {
    static const std::vector<ValidImage> images = [] {
        const auto picture = Picture();
        std::vector<ValidImage> out;
        for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
            out.push_back({std::string(mime).substr(6), Encode(*picture, mime)});
        }
        kelm::gfx::test::PngSpec interlaced;
        interlaced.width = kSide;
        interlaced.height = kSide;
        interlaced.colorType = 6;
        interlaced.interlaced = true;
        out.push_back({"png_interlaced", kelm::gfx::test::MakePng(interlaced)});
        // A progressive JPEG: every coefficient of the image waits for the
        // last scan, in the end of the bitmap it is decoded into.
        const auto row = [&](std::uint32_t y) { return reinterpret_cast<const std::uint8_t*>(picture->Row(int(y))); };
        kelm::gfx::test::JpegSpec progressive;
        progressive.width = progressive.height = kSide;
        progressive.bgra = progressive.progressive = true;
        out.push_back({"jpeg_progressive", kelm::gfx::test::MakeJpeg(progressive, row)});
        return out;
    }();
    return images;
}

using LayoutMaker = std::function<std::vector<std::uint8_t>(int side, int scans)>;

// The most scans `make` may add to its layout and still decode: the work of
// a layout over the picture's does not depend on the picture's size.
int MostWithinTheBound(const LayoutMaker& make) {
    int scans = 0;
    kelm::gfx::Status status = kelm::gfx::Status::Ok;
    while (scans < kelm::gfx::codec::kMaxJpegScans &&
           kelm::gfx::codec::DecodeJpeg(make(64, scans + 1), kelm::gfx::GetDecodePixelLimit(), &status)) {
        ++scans;
    }
    return scans;
}

// The pictures of the hostile scan floods, with libjpeg's 6 scans for grey and
// with as many repeats more as the work bound lets through.
const std::vector<ValidImage>& FloodedPictures() {
    using kelm::gfx::test::MakeJpegScanFlood;
    static const std::vector<ValidImage> images = [] {
        const int repeats = MostWithinTheBound([](int side, int n) {
            return MakeJpegScanFlood(std::uint16_t(side), std::uint16_t(side), false, n);
        });
        return std::vector<ValidImage>{
            {"jpeg_scan_flood/scripted", MakeJpegScanFlood(4096, 4096, false, 0)},
            {"jpeg_scan_flood/at_work_bound", MakeJpegScanFlood(4096, 4096, false, repeats)},
        };
    }();
    return images;
}

void DecodeFloodedPicture(benchmark::State& state, const ValidImage* image) {
    kelm::gfx::codec::JpegDecodeWork work;
    for (auto _ : state) {
        kelm::gfx::Status status = kelm::gfx::Status::GenericError;
        auto decoded = kelm::gfx::codec::DecodeJpeg(image->bytes, kelm::gfx::GetDecodePixelLimit(), &status, &work);
        if (!decoded) state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(decoded.get());
    }
    state.counters["scans"] = work.scans;
}

// Noise over edges and gradients: a picture whose every coefficient costs.
std::vector<std::uint8_t> BusyJpeg(int components, bool progressive, bool arithmetic) {
    kelm::gfx::test::JpegSpec spec;
    spec.width = spec.height = kSide;
    spec.components = components;
    spec.lumaH = spec.lumaV = 1;
    spec.quality = 90;
    spec.progressive = progressive;
    spec.arithmetic = arithmetic;
    std::vector<std::uint8_t> row(std::size_t(kSide) * components);
    std::uint32_t state = 1;
    return kelm::gfx::test::MakeJpeg(spec, [&](std::uint32_t y) {
        for (int x = 0; x < kSide; ++x) {
            for (int c = 0; c < components; ++c) {
                state = state * 1664525u + 1013904223u;
                const int pattern = ((x * (3 + c) + int(y) * (5 - c)) ^ ((x / 7 + int(y) / 5) * 40 * (c + 1))) & 255;
                row[std::size_t(x) * components + c] = std::uint8_t((pattern * 3 + int(state >> 24)) / 4);
            }
        }
        return row.data();
    });
}

// Progressive layouts of three components, every coefficient zero: the DC scan
// `dcScans` times, then `firsts` scans of the AC band 1 to firstLast and
// `refinements` refinements of it, component after component.
std::vector<std::uint8_t> ProgressiveFlood(int side, int dcScans, int firstLast, int firsts, int refinements) {
    kelm::gfx::test::JpegMarkerSpec spec;
    spec.frame = 0xC2;
    spec.width = spec.height = std::uint16_t(side);
    for (int i = 0; i < dcScans; ++i) spec.scans.push_back({{0, 1, 2}, 0, 0});
    for (int i = 0; i < firsts; ++i) spec.scans.push_back({{i % 3}, 1, firstLast, 0, refinements > 0 ? 1 : 0});
    for (int i = 0; i < refinements; ++i) spec.scans.push_back({{i % 3}, 1, firstLast, 1, 0});
    return kelm::gfx::test::WriteJpegMarkers(spec);
}

const std::vector<ValidImage>& ScanLayouts() {
    using namespace kelm::gfx::test;
    static const std::vector<ValidImage> images = [] {
        std::vector<ValidImage> out = {
            {"ordinary/baseline_cmyk", BusyJpeg(4, false, false)},
            {"ordinary/baseline_444", BusyJpeg(3, false, false)},
            {"ordinary/progressive_444", BusyJpeg(3, true, false)},
            {"refused/arithmetic_cmyk", BusyJpeg(4, false, true)},
            {"refused/progressive_arithmetic_444", BusyJpeg(3, true, true)},
            {"refused/arithmetic_scan_flood", MakeJpegScanFlood(16384, 16384, true, 0)},
            {"rescans/99", MakeJpegRescans(kSide, 99)},
            {"refinements/96", MakeJpegRefinementFlood(kSide, 96)},
            {"hidden_scans/150", MakeJpegHiddenScans(kSide, 150)},
        };
        // The hostile files' layouts, their data cut after 10,000 bytes a scan
        // as theirs were; Huffman-coded, coefficients as large as Huffman
        // codes take and data whole.
        for (CoefficientJpegLayout layout : CostlyCoefficientLayouts(kSide)) {
            layout.spec.scanBytes = 10000;
            out.push_back({std::string("refused/") + layout.name, MakeCoefficientJpeg(layout.spec)});
            layout.spec.arithmetic = false;
            layout.spec.value = 1000;
            layout.spec.scanBytes = 0;
            out.push_back({std::string("huffman/") + layout.name, MakeCoefficientJpeg(layout.spec)});
        }
        // Each layout with as many scans as the bound lets through: what a
        // JPEG of scans that carry nothing may cost at most.
        const std::pair<const char*, LayoutMaker> layouts[] = {
            {"rescans", [](int side, int n) { return MakeJpegRescans(std::uint16_t(side), n); }},
            {"refinements", [](int side, int n) { return MakeJpegRefinementFlood(std::uint16_t(side), n); }},
            {"hidden_scans", [](int side, int n) { return MakeJpegHiddenScans(std::uint16_t(side), n); }},
            {"dc_rescans", [](int side, int n) { return ProgressiveFlood(side, 1 + n, 0, 0, 0); }},
            {"narrow_firsts", [](int side, int n) { return ProgressiveFlood(side, 1, 1, n, 0); }},
            {"narrow_refinements", [](int side, int n) { return ProgressiveFlood(side, 1, 1, 3, n); }},
        };
        for (const auto& [name, make] : layouts) {
            out.push_back({std::string(name) + "/at_bound", make(kSide, MostWithinTheBound(make))});
        }
        return out;
    }();
    return images;
}

void DecodeScanLayout(benchmark::State& state, const ValidImage* image) {
    kelm::gfx::codec::JpegDecodeWork work;
    bool decoded = false;
    for (auto _ : state) {
        kelm::gfx::Status status = kelm::gfx::Status::GenericError;
        auto bitmap = kelm::gfx::codec::DecodeJpeg(image->bytes, kelm::gfx::GetDecodePixelLimit(), &status, &work);
        decoded = bitmap != nullptr;
        benchmark::DoNotOptimize(bitmap.get());
    }
    state.counters["scans"] = work.scans;
    const double pictureWork = double(work.bound) / double(kelm::gfx::codec::kMaxJpegWorkRatio);
    state.counters["work_ratio"] = work.bound ? double(work.work) / pictureWork : 0;
    state.counters["decoded"] = decoded ? 1 : 0;
    state.counters["input_KB"] = static_cast<double>(image->bytes.size()) / 1024.0;
}

void DecodeValid(benchmark::State& state, const ValidImage* image) {
    for (auto _ : state) {
        auto decoded = LoadImageFromBytes(std::span<const std::uint8_t>(image->bytes));
        if (!decoded) state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(decoded.get());
    }
    const double decodedBytes = double(kSide) * kSide * 4;
    const long addedKiB = kelm::gfx::test::ChildPeakKiB(
        [image] { return LoadImageFromBytes(std::span<const std::uint8_t>(image->bytes)) != nullptr; });
    state.counters["input_MB"] = static_cast<double>(image->bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_per_decoded_byte"] = addedKiB < 0 ? -1 : double(addedKiB) * 1024.0 / decodedBytes;
}

const bool kRegistered = [] {
    for (const ValidImage& image : ValidImages()) {
        benchmark::RegisterBenchmark(("DecodeValid/" + image.name).c_str(), DecodeValid, &image)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    for (const HostileImage& image : kelm::gfx::test::HostileImages()) {
        benchmark::RegisterBenchmark(("DecodeHostile/" + image.name).c_str(), DecodeHostile, &image)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    }
    for (const ValidImage& image : FloodedPictures()) {
        benchmark::RegisterBenchmark(("DecodeFloodedPicture/" + image.name).c_str(), DecodeFloodedPicture, &image)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    for (const ValidImage& image : ScanLayouts()) {
        benchmark::RegisterBenchmark(("DecodeScanLayout/" + image.name).c_str(), DecodeScanLayout, &image)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

}  // namespace
