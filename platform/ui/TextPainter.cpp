/*
 * Measures and draws text by laying it out with Pango, all on one Pango context per thread. Fonts
 * reach Pango as absolute pixel sizes from Font::PixelSize. Draw renders the layout into an 8-bit
 * Cairo coverage mask, then blends that mask pixel by pixel into the target bitmap in the given
 * colour.
 */
#include "platform/ui/TextPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/gfx/Compositor.h"

namespace kelm::ui {

namespace {

// Largest box side Draw accepts, which bounds the A8 mask at 4096 by 4096 bytes before stride.
constexpr int kMaxTextBox = 4096;

const char* FamilyFor(const std::string& face) {
    // Faces of the platform the dialogs were designed on, mapped to what
    // fontconfig always resolves; the Chinese captions fall back to the CJK font.
    if (face == "MS Shell Dlg" || face == "MS Shell Dlg 2" || face == "MS Sans Serif" || face == "Tahoma" ||
        face == "Segoe UI" || face == "Microsoft Sans Serif") {
        return "Sans";
    }
    if (face == "Times New Roman") {
        return "Serif";
    }
    if (face == "Courier New") {
        return "Monospace";
    }
    return face.c_str();
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// One Pango context per thread, with fixed font options so that text looks
// the same on every machine whatever the desktop's settings.
PangoContext* ThreadContext() {
    thread_local struct Holder {
        PangoContext* context = nullptr;
        Holder() {
            PangoFontMap* map = pango_cairo_font_map_new();
            context = pango_font_map_create_context(map);
            // The context holds its own reference to the map, so ours is dropped here.
            g_object_unref(map);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
            pango_cairo_context_set_font_options(context, options);
            pango_cairo_context_set_resolution(context, 96.0);
            cairo_font_options_destroy(options);
        }
        ~Holder() { g_object_unref(context); }
    } holder;
    return holder.context;
}

LayoutPtr MakeLayout(const Font& font, std::string_view text, int wrapWidth) {
    LayoutPtr layout(pango_layout_new(ThreadContext()));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, FamilyFor(font.face));
    // Pango sizes are in units of PANGO_SCALE per pixel: an 8 pt font gives 11 px, so 11 * 1024.
    pango_font_description_set_absolute_size(description, static_cast<double>(font.PixelSize()) * PANGO_SCALE);
    pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), description);
    pango_font_description_free(description);
    // At most 1 << 20 bytes are laid out, which keeps the length within Pango's int.
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 1 << 20)));
    if (wrapWidth > 0) {
        pango_layout_set_width(layout.get(), wrapWidth * PANGO_SCALE);
        // Breaks at word boundaries and falls back to breaking between characters when a single
        // word is wider than the line.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

TextSize PixelSizeOf(PangoLayout* layout) {
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    return {width, height};
}

}  // namespace

int Font::PixelSize() const {
    // MulDiv(points, 96, 72), rounded half up.
    const int size = (std::clamp(pointSize, 1, 400) * 96 + 36) / 72;
    return std::max(1, size);
}

TextSize TextPainter::Measure(const Font& font, std::string_view text, int wrapWidth) {
    return PixelSizeOf(MakeLayout(font, text, wrapWidth).get());
}

TextSize TextPainter::AverageCharSize(const Font& font) {
    // The platform's rule: the width of the 52 Latin letters over 26, plus
    // one, halved; the height of a line of the font.
    const TextSize letters = Measure(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const TextSize line = Measure(font, "Xg");
    // Example: letters 312 px wide give (312 / 26 + 1) / 2 = 6.
    return {(letters.width / 26 + 1) / 2, line.height};
}

void TextPainter::Draw(gfx::Bitmap& target, const gfx::Rect& clip, const gfx::Rect& box, std::string_view text,
                       const Font& font, gfx::ARGB color, unsigned format) {
    // Empty text or a box side outside 1..4096 returns before any mask surface is made.
    if (text.empty() || box.Width <= 0 || box.Height <= 0 || box.Width > kMaxTextBox || box.Height > kMaxTextBox) {
        return;
    }
    // Text wraps at the box width only when word-break is set and single-line is not; otherwise
    // the layout has no width.
    const bool singleLine = (format & kTextSingleLine) != 0 || (format & kTextWordBreak) == 0;
    LayoutPtr layout = MakeLayout(font, text, singleLine ? 0 : box.Width);
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if ((format & kTextCenter) != 0) alignment = PANGO_ALIGN_CENTER;
    if ((format & kTextRight) != 0) alignment = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(layout.get(), alignment);
    const TextSize size = PixelSizeOf(layout.get());
    int offsetX = 0;
    // An unwrapped layout has no width for Pango to align within, so the horizontal offset is
    // computed here. For example, box 100 and text 60 gives 20 centred and 40 right, and text 120
    // centred gives -10. When both centre and right are set, right wins.
    if (singleLine) {
        // A line wider than the box stays anchored as the alignment says and is cut.
        if ((format & kTextCenter) != 0) offsetX = (box.Width - size.width) / 2;
        if ((format & kTextRight) != 0) offsetX = box.Width - size.width;
    }
    // Vertical centring: a box 20 high with text 14 high gives 3.
    const int offsetY = (format & kTextVCenter) != 0 ? (box.Height - size.height) / 2 : 0;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box.Width, box.Height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_t* cr = cairo_create(mask);
    cairo_move_to(cr, offsetX, offsetY);
    // The layout was made before this cairo_t existed, so the shared context is matched to it
    // before showing.
    pango_cairo_update_context(cr, ThreadContext());
    pango_cairo_show_layout(cr, layout.get());
    cairo_destroy(cr);
    cairo_surface_flush(mask);

    // Only the intersection of clip, box and bitmap is written, so the mask indices x - box.X and
    // y - box.Y stay inside the mask.
    const int left = std::max({clip.X, box.X, 0});
    const int top = std::max({clip.Y, box.Y, 0});
    const int right = std::min({clip.X + clip.Width, box.X + box.Width, target.GetWidth()});
    const int bottom = std::min({clip.Y + clip.Height, box.Y + box.Height, target.GetHeight()});
    const unsigned char* coverage = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const std::uint32_t alpha = gfx::AlphaOf(color);
    for (int y = top; y < bottom; ++y) {
        const unsigned char* row = coverage + static_cast<std::size_t>(y - box.Y) * stride;
        gfx::ARGB* out = target.Row(y);
        for (int x = left; x < right; ++x) {
            const std::uint32_t c = row[x - box.X];
            if (c != 0) {
                // The effective alpha is the coverage times the colour's alpha, through Div255.
                // Pixels with zero coverage are left untouched.
                out[x] = gfx::BlendOver(out[x], gfx::Div255(c * alpha), gfx::RedOf(color), gfx::GreenOf(color),
                                        gfx::BlueOf(color));
            }
        }
    }
    cairo_surface_destroy(mask);
}

}  // namespace kelm::ui
