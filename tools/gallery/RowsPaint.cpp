// Rows of the view's painting: the composed picture (control colour,
// background colour and image, ink, pen-shape outline) at zoom 1 and 2, a
// flood fill inside a ring, and region exports written and read back.
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

#include "pens/PenType.h"
#include "platform/gfx/ImageCodec.h"
#include "tools/gallery/Gallery.h"
#include "view/WritingView.h"
#include "view/testing/ViewTestWindow.h"

namespace kelm::gallery {

namespace {

// Each panel is kPanelWidth wide, but its view is 10 pixels narrower, which leaves a gap between
// panels in the row.
constexpr int kHeight = 220;
constexpr int kPanelWidth = 390;

// A picture for the background: bands of colour with a dark disc.
std::unique_ptr<gfx::Bitmap> Landscape() {
    // An opaque 300 x 160 picture: inside a radius of 30 around (210, 60) one warm colour;
    // elsewhere red grows downward while green falls downward and blue falls rightward, from (120,
    // 170, 230) at (0, 0) to (199, 117, 131) at (299, 159).
    auto image = gfx::Bitmap::Create(300, 160);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 300; ++x) {
            const double d = std::hypot(x - 210.0, y - 60.0);
            const auto r = static_cast<std::uint8_t>(d < 30 ? 240 : 120 + y / 2);
            const auto g = static_cast<std::uint8_t>(d < 30 ? 200 : 170 - y / 3);
            const auto b = static_cast<std::uint8_t>(d < 30 ? 60 : 230 - x / 3);
            image->Row(y)[x] = gfx::MakeARGB(255, r, g, b);
        }
    }
    return image;
}

// A straight stroke of 25 samples 12 ms apart; the last sample gets a move and then an up at the
// same point.
void Line(WritingView& view, float x0, float y0, float x1, float y1, double* timeMs, float pressure = 0.7f) {
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        const float x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        // Pressure follows a sine hump, from 0.4 times `pressure` at both ends to all of it
        // halfway; with the default of 0.7 the ends get 0.28.
        const float p = pressure * (0.4f + 0.6f * std::sin(t * std::numbers::pi_v<float>));
        if (i == 0) view.OnTouchDown(1, x, y, p, 0, 0, *timeMs, nullptr);
        else view.OnTouchMove(1, x, y, p, 0, 0, *timeMs, nullptr);
        if (i == steps) view.OnTouchUp(1, x, y, p, 0, 0, *timeMs, nullptr);
        *timeMs += 12.0;
    }
}

void Ring(WritingView& view, float cx, float cy, float radius, double* timeMs) {
    const int steps = 72;
    // The loop runs two steps past a full turn, 74 samples in all, so the stroke's ends overlap.
    for (int i = 0; i <= steps + 2; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / steps;
        const float x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        if (i == 0) view.OnTouchDown(1, x, y, 0.8f, 0, 0, *timeMs, nullptr);
        else view.OnTouchMove(1, x, y, 0.8f, 0, 0, *timeMs, nullptr);
        if (i == steps + 2) view.OnTouchUp(1, x, y, 0.8f, 0, 0, *timeMs, nullptr);
        *timeMs += 8.0;
    }
}

// A view of kPanelWidth x kHeight set up by `make`, painted whole, its
// window picture copied into the row at x.
void PaintedPanel(RecordingCanvas& row, int x, const std::function<void(WritingView&)>& make) {
    // The view is declared after the window and so is destroyed first; the window is detached from
    // it at the end, before that happens.
    ViewTestWindow window(kPanelWidth - 10, kHeight);
    WritingView view(&window);
    window.Attach(&view);
    view.OnSize(kPanelWidth - 10, kHeight);
    // The pen is chosen before `make` runs, so every stroke that `make` writes uses it.
    view.SelectPen(kPenTypeChinese);
    make(view);
    // The view paints itself whole into its own bitmap, which is then placed at x along the top of
    // the row.
    auto shown = gfx::Bitmap::Create(kPanelWidth - 10, kHeight);
    auto graphics = gfx::Graphics::FromImage(shown.get());
    view.Paint(graphics.get(), 0, 0, kPanelWidth - 10, kHeight);
    row.Layer()->GetGraphics()->DrawImage(*shown, x, 0);
    window.Attach(nullptr);
}

void Picture(WritingView& view, float zoom) {
    view.SetControlColor(0xFF5A6270);
    view.SetBackgroundColor(0xFFFFF8E8);
    view.SetBackgroundImage(Landscape());
    double timeMs = 1000.0;
    Line(view, 40, 40, 330, 70, &timeMs);
    Line(view, 60, 170, 300, 120, &timeMs, 0.9f);
    Line(view, 190, 30, 200, 200, &timeMs, 0.5f);
    // The ink is written before the zoom is set, so both panels show the same strokes.
    view.SetZoom(zoom);
    // Panned so that the canvas's top-left corner shows, with the control colour around it.
    view.SetMove(zoom == 1.0f ? 40.0f : 115.0f, zoom == 1.0f ? 25.0f : 70.0f);
    view.SetShowPenShape(true);
    gfx::GraphicsPath tip;
    tip.AddEllipse(120.0f, 100.0f, 36.0f, 24.0f);
    view.SetPenShapePath(&tip);
}

const RowRegistrar kPainted{
    {620,
     "View paint: control colour, background colour and image, ink, pen-shape outline; zoom 1, then zoom 2",
     kHeight, [](RecordingCanvas& c) {
         PaintedPanel(c, 0, [](WritingView& view) { Picture(view, 1.0f); });
         PaintedPanel(c, kPanelWidth, [](WritingView& view) { Picture(view, 2.0f); });
     }}};

const RowRegistrar kFill{
    {621,
     "View fill: inside a ring; then outside too; a seed off the canvas leaves layer and image as they were",
     kHeight, [](RecordingCanvas& c) {
         PaintedPanel(c, 0, [](WritingView& view) {
             double timeMs = 1000.0;
             Ring(view, 190, 110, 70, &timeMs);
             // The seed is the ring's centre, inside the closed stroke.
             view.FillColor(190, 110, 0xFF30B050);
         });
         PaintedPanel(c, kPanelWidth, [](WritingView& view) {
             double timeMs = 1000.0;
             Ring(view, 190, 110, 70, &timeMs);
             view.FillColor(190, 110, 0xFF30B050);
             // The second seed, at (5, 5), lies outside the ring.
             view.FillColor(5, 5, 0xFFC8E0F8);
         });
         PaintedPanel(c, 2 * kPanelWidth, [](WritingView& view) {
             view.SetBackgroundImage(Landscape());
             double timeMs = 1000.0;
             Ring(view, 190, 110, 70, &timeMs);
             // The seed's x of -1 lies off the canvas.
             view.FillColor(-1, 5, 0xFFC8E0F8);
         });
     }}};

const RowRegistrar kExports{
    {622,
     "View exports at zoom 2 (canvas resolution), read back: PNG, JPEG, GIF, transparent PNG over white",
     kHeight, [](RecordingCanvas& c) {
         ViewTestWindow window(380, 220);
         WritingView view(&window);
         window.Attach(&view);
         view.OnSize(380, 220);
         view.SelectPen(kPenTypeChinese);
         // The picture is composed at zoom 1 and only then zoomed to 2, so the exports are taken
         // at zoom 2.
         Picture(view, 1.0f);
         view.SetZoom(2.0f);
         // Exports go through a scratch folder under the system temporary directory, which is
         // removed again afterwards.
         const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kelm_gallery_exports";
         std::filesystem::create_directories(dir);
         struct Export {
             int type;
             int options;
             const char* name;
         } exports[] = {{kImageTypePng, kRegionBackgroundImage, "e.png"},
                        {kImageTypeJpeg, kRegionBackgroundImage, "e.jpg"},
                        {kImageTypeGif, kRegionBackgroundImage, "e.gif"},
                        {kImageTypePng, kRegionTransparent, "t.png"}};
         int x = 0;
         for (const Export& e : exports) {
             const std::string path = (dir / e.name).string();
             // A failed save or load leaves its slot empty; the slots start at x = 0, 200, 400 and
             // 600.
             if (view.SaveImage(path, e.type, e.options, 0, 0, 0, 0)) {
                 if (auto read = gfx::LoadImageFromFile(path)) c.Layer()->GetGraphics()->DrawImage(*read, x, 0);
             }
             x += 200;
         }
         std::filesystem::remove_all(dir);
         window.Attach(nullptr);
     }}};

}  // namespace

}  // namespace kelm::gallery
