// Renders every registered row into one PNG, each under its title, over white.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/ImageCodec.h"
#include "tools/gallery/Gallery.h"

namespace kelm::gallery {

namespace {

// Every row starts kMargin pixels from the left and is followed by a kMargin gap; kTitleHeight is
// the band above each row that holds its title, whose baseline sits 18 pixels into it.
constexpr int kMargin = 10;
constexpr int kTitleHeight = 26;

// A function-local static is built on first use, so RowRegistrar constructors in other files can
// register rows during start-up whatever order the files are initialised in.
std::vector<Row>& Registry() {
    static std::vector<Row> rows;
    return rows;
}

// A cairo surface (premultiplied) showing the straight-alpha bitmap.
cairo_surface_t* ToSurface(const gfx::Bitmap& bitmap) {
    // If cairo cannot create the surface, that surface is returned unchanged and the pixel loop is
    // skipped.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.GetWidth(), bitmap.GetHeight());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        // Cairo rows may be padded, so each output row is found by the surface's stride rather
        // than by width times four.
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const gfx::ARGB* in = bitmap.Row(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const std::uint32_t a = gfx::AlphaOf(in[x]);
            // Rounded premultiplication: a channel of 200 under alpha 128 becomes (25600 + 127) /
            // 255 = 100.
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiply(gfx::RedOf(in[x])) << 16) | (premultiply(gfx::GreenOf(in[x])) << 8) |
                     premultiply(gfx::BlueOf(in[x]));
        }
    }
    // Tells cairo its pixel data was written directly, so it drops anything it cached.
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

void RegisterRow(Row row) { Registry().push_back(std::move(row)); }

int Run(const std::string& path) {
    // Sorting a copy leaves the registry in registration order; the stable sort keeps rows that
    // share an order number in that order.
    std::vector<Row> rows = Registry();
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
    int totalHeight = kMargin;
    // Heights below 1 count as 1; two rows of 160 give 10 + 2 * (26 + 160 + 10) = 402 pixels, and
    // the width is 1200 + 20 = 1220.
    for (const Row& row : rows) totalHeight += kTitleHeight + std::max(row.height, 1) + kMargin;
    const int totalWidth = kRowWidth + 2 * kMargin;

    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, totalWidth, totalHeight);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);

    int y = kMargin;
    for (const Row& row : rows) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_move_to(cr, kMargin, y + 18);
        // The title shows the row's order number, two spaces, then the row's own title.
        const std::string title = std::to_string(row.order) + "  " + row.title;
        cairo_show_text(cr, title.c_str());
        y += kTitleHeight;
        const int height = std::max(row.height, 1);
        // Each row draws into its own fresh canvas, so nothing one row draws reaches another.
        RecordingCanvas canvas(kRowWidth, height);
        if (row.draw) row.draw(canvas);
        // A canvas without a layer puts no picture on the sheet; only its frame is drawn.
        if (CanvasLayer* layer = canvas.Layer()) {
            cairo_surface_t* picture = ToSurface(layer->GetBitmap());
            cairo_set_source_surface(cr, picture, kMargin, y);
            cairo_paint(cr);
            cairo_surface_destroy(picture);
        }
        // A hairline frame shows where the row's canvas ends.
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        cairo_set_line_width(cr, 1);
        // The half-pixel offsets put the one-pixel line on pixel centres just outside the row's
        // canvas.
        cairo_rectangle(cr, kMargin - 0.5, y - 0.5, kRowWidth + 1, height + 1);
        cairo_stroke(cr);
        y += height + kMargin;
    }
    cairo_destroy(cr);
    // Cairo must finish any pending drawing before its pixel data is read directly below.
    cairo_surface_flush(sheet);

    // The sheet is opaque, so its premultiplied pixels are straight ones too.
    auto out = gfx::Bitmap::Create(totalWidth, totalHeight);
    if (!out) {
        cairo_surface_destroy(sheet);
        std::fprintf(stderr, "gallery: cannot make a %d x %d picture\n", totalWidth, totalHeight);
        return 1;
    }
    const std::uint8_t* data = cairo_image_surface_get_data(sheet);
    const int stride = cairo_image_surface_get_stride(sheet);
    // Rows are copied one at a time because the cairo stride can be wider than totalWidth pixels.
    for (int row = 0; row < totalHeight; ++row) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        std::copy(in, in + totalWidth, out->Row(row));
    }
    cairo_surface_destroy(sheet);

    const gfx::ImageCodecInfo* png = nullptr;
    // When several encoders report PNG, the last one listed is used.
    for (const auto& info : gfx::GetImageEncoders()) {
        if (info.MimeType == "image/png") png = &info;
    }
    // A missing PNG encoder and a failed save both end with exit code 1.
    if (!png || gfx::SaveImageToFile(*out, path, png->ClassId, nullptr) != gfx::Status::Ok) {
        std::fprintf(stderr, "gallery: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("gallery: %zu rows written to %s\n", rows.size(), path.c_str());
    return 0;
}

}  // namespace kelm::gallery

// Exit codes: 0 after writing or after help, 1 when the sheet cannot be made or saved, 2 for more
// than one argument or an unknown option.
int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: gallery [picture.png]\n";
    std::string path = "gallery.png";
    if (argc > 2) {
        std::fprintf(stderr, "gallery: one picture at a time\n%s", kUsage);
        return 2;
    }
    if (argc == 2) {
        const std::string arg = argv[1];
        if (arg == "--help" || arg == "-h") {
            std::printf("%sDraws every pen, paint tool and view feature on one sheet and writes it as PNG\n"
                        "(gallery.png when no path is given).\n",
                        kUsage);
            return 0;
        }
        // A lone "-" is longer than nothing but not than one character, so it passes as a file
        // name.
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "gallery: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        path = arg;
    }
    return kelm::gallery::Run(path);
}
