// Rows of the pens: each draws the standard strokes so that the ink can be judged at a glance.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "pens/ChineseFillPen.h"
#include "pens/ChinesePen.h"
#include "pens/ChinesePenPointNP.h"
#include "pens/GlintPen.h"
#include "pens/SpeedPen.h"
#include "pens/TouchContact.h"
#include "platform/gfx/Graphics.h"
#include "tools/gallery/Gallery.h"

namespace kelm::gallery {

namespace {

// These match DrawStrokes's shift of (cellIndex * 190 + 10, 10), so hand-placed drawing lines up
// with its cells.
constexpr float kCellStep = 190.0f;
constexpr float kCellLeft = 10.0f;
constexpr float kCellTop = 10.0f;

// Only stroke `index` of the standard set, so DrawStrokes puts it in its own cell.
std::vector<Stroke> OnlyStroke(const std::vector<Stroke>& strokes, std::size_t index) {
    // All other strokes are left empty, so the kept stroke stays at its own index and thus in its
    // own cell.
    std::vector<Stroke> one(strokes.size());
    one[index] = strokes[index];
    return one;
}

// A model glyph for the fill pen: a thick ring crossed by a bar, black on white.
std::unique_ptr<gfx::Bitmap> GlyphTemplate() {
    // The glyph is the size of one cell; the ring is 25 pixels thick (outer diameter 110, inner
    // 60), and the bar runs 18 pixels high across it.
    auto image = gfx::Bitmap::Create(180, 140);
    auto graphics = gfx::Graphics::FromImage(image.get());
    graphics->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
    graphics->Clear(0xFFFFFFFFu);
    const gfx::SolidBrush black(0xFF000000u);
    const gfx::SolidBrush white(0xFFFFFFFFu);
    graphics->FillEllipse(black, 45.0f, 15.0f, 110.0f, 110.0f);
    graphics->FillEllipse(white, 70.0f, 40.0f, 60.0f, 60.0f);
    graphics->FillRectangle(black, 10.0f, 62.0f, 160.0f, 18.0f);
    return image;
}

// Resets the smoothed speed that ChinesePenPointNP keeps at class level, so a row's ink does not
// depend on strokes drawn before it.
void ResetSpeed() { ChinesePenPointNP::ResetSmoothedSpeed(); }

const RowRegistrar kChinesePenRow({200, "ChinesePen (type 1): pressure ramps slow/fast, no pressure slow/fast, curve, hook", 160,
                                   [](RecordingCanvas& canvas) {
                                       ResetSpeed();
                                       ChinesePen pen;
                                       DrawStrokes(pen, canvas, StandardStrokes());
                                   }});

const RowRegistrar kChinesePenWideRow({201, "ChinesePen, W=40 in a blue ink", 160, [](RecordingCanvas& canvas) {
                                           ResetSpeed();
                                           ChinesePen pen;
                                           pen.GetProperties()->FromString("W=40;C=-871415638");
                                           DrawStrokes(pen, canvas, StandardStrokes());
                                       }});

const RowRegistrar kFillPenRow({210, "ChineseFillPen (type 11) without a template", 160, [](RecordingCanvas& canvas) {
                                    ResetSpeed();
                                    ChineseFillPen pen;
                                    DrawStrokes(pen, canvas, StandardStrokes());
                                }});

const RowRegistrar kFillPenTemplateRow(
    {211, "ChineseFillPen over a model glyph (shown faint): ink only on the glyph", 160, [](RecordingCanvas& canvas) {
         ResetSpeed();
         std::unique_ptr<gfx::Bitmap> glyph = GlyphTemplate();
         // The model, faint, so that the cut can be judged.
         const gfx::SolidBrush faint(0x30000000u);
         const std::vector<Stroke> strokes = StandardStrokes();
         ChineseFillPen pen;
         pen.GetProperties()->FromString("W=30;C=-855638016");
         // Template and template rectangle are set again for every cell, since each cell's copy of
         // the glyph sits at a different offset.
         for (std::size_t i = 0; i < strokes.size(); ++i) {
             const int left = static_cast<int>(kCellLeft + kCellStep * static_cast<float>(i));
             const int top = static_cast<int>(kCellTop);
             for (int y = 0; y < glyph->GetHeight(); ++y) {
                 for (int x = 0; x < glyph->GetWidth(); ++x) {
                     // Only exactly opaque black pixels are shown, in light grey, so the glyph's
                     // antialiased edge is left out of the faint model.
                     if (glyph->Row(y)[x] == 0xFF000000u) canvas.SetPixel(left + x, top + y, 0xD0, 0xD0, 0xD0, 0xFF);
                 }
             }
             pen.SetTemplate(glyph.get(), false);
             pen.SetTemplateRect({left, top, glyph->GetWidth(), glyph->GetHeight()});
             DrawStrokes(pen, canvas, OnlyStroke(strokes, i));
         }
     }});

const RowRegistrar kSpeedPenRow({220, "SpeedPen (type 13): wide where slow, thin where fast, tapered ends", 160,
                                 [](RecordingCanvas& canvas) {
                                     SpeedPen pen;
                                     DrawStrokes(pen, canvas, StandardStrokes());
                                 }});

const RowRegistrar kGlintPenRow(
    {230, "GlintPen (type 14): fills each sample's touch contact (an ellipse growing with pressure)", 160,
     [](RecordingCanvas& canvas) {
         GlintPen pen;
         // A semi-transparent colour lets overlapping contacts show where they stack.
         pen.GetProperties()->SetColor(0x60C00000u);
         const std::vector<Stroke> strokes = StandardStrokes();
         for (std::size_t c = 0; c < strokes.size(); ++c) {
             const Stroke& s = strokes[c];
             const float dx = kCellLeft + kCellStep * static_cast<float>(c);
             for (std::size_t i = 0; i < s.size(); ++i) {
                 const Sample& p = s[i];
                 // Strokes without device pressure (-1) get 0.6 only for sizing the outline; the
                 // pen still receives the sample's own pressure.
                 const float pressure = p.pressure < 0.0f ? 0.6f : p.pressure;
                 TouchContact contact;
                 contact.x = p.x + dx;
                 contact.y = p.y + kCellTop;
                 // Sixteen points on an ellipse with radii 9 and 5 times the pressure: at pressure
                 // 1 it spans 18 x 10 pixels, at 0.6 about 11 x 6.
                 for (int k = 0; k < 16; ++k) {
                     const float a = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 16.0f;
                     contact.outline.push_back({static_cast<int>(std::lround(contact.x + 9.0f * pressure * std::cos(a))),
                                                static_cast<int>(std::lround(contact.y + 5.0f * pressure * std::sin(a)))});
                 }
                 // Because the first sample is tested first, a one-sample stroke would get only
                 // PenDown.
                 if (i == 0) {
                     pen.PenDown(&canvas, contact.x, contact.y, p.pressure, 0, 0, p.timeMs, &contact);
                 } else if (i + 1 == s.size()) {
                     pen.PenUp(&canvas, contact.x, contact.y, p.pressure, 0, 0, p.timeMs, &contact);
                 } else {
                     pen.PenMove(&canvas, contact.x, contact.y, p.pressure, 0, 0, p.timeMs, &contact);
                 }
             }
         }
     }});

}  // namespace

}  // namespace kelm::gallery
