#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"

namespace kelm::ui {

// A font as dialogs name it: a face name of the platform ("MS Shell Dlg",
// "Times New Roman") and a size in points at 96 pixels per inch. Faces that
// this system does not have map to fontconfig's generic families; Chinese
// text falls back to the installed CJK font.
struct Font {
    std::string face = "MS Shell Dlg";
    int pointSize = 8;
    bool bold = false;

    // The em height in pixels, as the platform rounds a point size at 96 dpi.
    int PixelSize() const;
    friend bool operator==(const Font&, const Font&) = default;
};

struct TextSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const TextSize&, const TextSize&) = default;
};

// Layout flags of DrawText.
enum TextFormat : unsigned {
    kTextLeft = 0x0,
    kTextCenter = 0x1,
    kTextRight = 0x2,
    kTextVCenter = 0x4,
    kTextSingleLine = 0x20,
    kTextWordBreak = 0x10,
};

// Measures and draws UTF-8 text with Pango on Cairo, into our straight-alpha
// bitmaps. Needs no display. Calls from one thread at a time.
class TextPainter {
public:
    // The size of the text laid out on one line (or broken at `wrapWidth`
    // pixels when that is positive).
    static TextSize Measure(const Font& font, std::string_view text, int wrapWidth = 0);

    // The average width of the Latin letters and the line height, in pixels:
    // what dialog units are measured by.
    static TextSize AverageCharSize(const Font& font);

    // Draws the text into `box` (bitmap pixels) with the format's alignment,
    // blended source-over in `color`, touching no pixel outside `clip` or
    // the box.
    static void Draw(gfx::Bitmap& target, const gfx::Rect& clip, const gfx::Rect& box, std::string_view text,
                     const Font& font, gfx::ARGB color, unsigned format);
};

}  // namespace kelm::ui
