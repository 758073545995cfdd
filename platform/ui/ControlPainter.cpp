/*
 * Draws the standard controls from two primitives: Fill, which paints solid rectangles through the
 * graphics layer, and Text, which hands strings to the text painter on the graphics' bitmap within
 * the clip. Frame and FocusRect are built from one-pixel fills. Each control method draws its
 * parts in order (face, border, text, then focus mark), so later parts land on top of earlier
 * ones.
 */
#include "platform/ui/ControlPainter.h"

#include <algorithm>
#include <cstdint>

namespace kelm::ui {

void ControlPainter::Fill(const gfx::Rect& rect, gfx::ARGB color) {
    // Empty or negative sizes are skipped, so callers can pass shrunken rectangles (such as Width
    // - 6 on a four-pixel button) without drawing anything.
    if (rect.Width > 0 && rect.Height > 0) {
        m_graphics.FillRectangle(gfx::SolidBrush(color), rect.X, rect.Y, rect.Width, rect.Height);
    }
}

void ControlPainter::Frame(const gfx::Rect& rect, gfx::ARGB color) {
    if (rect.Width <= 0 || rect.Height <= 0) {
        return;
    }
    // Top, bottom, left and right strips; the corners are painted twice, and a one-pixel-high
    // rectangle gets its top and bottom on the same row.
    Fill({rect.X, rect.Y, rect.Width, 1}, color);
    Fill({rect.X, rect.Y + rect.Height - 1, rect.Width, 1}, color);
    Fill({rect.X, rect.Y, 1, rect.Height}, color);
    Fill({rect.X + rect.Width - 1, rect.Y, 1, rect.Height}, color);
}

void ControlPainter::Text(const gfx::Rect& box, std::string_view text, const Font& font, gfx::ARGB color,
                          unsigned format) {
    // With no bitmap behind the graphics, no text is drawn, because the text painter writes
    // straight into the bitmap, limited to m_clip.
    if (gfx::Bitmap* bitmap = m_graphics.GetBitmap(); bitmap != nullptr) {
        TextPainter::Draw(*bitmap, m_clip, box, text, font, color, format);
    }
}

void ControlPainter::FocusRect(const gfx::Rect& rect) {
    if (rect.Width <= 0 || rect.Height <= 0) {
        return;
    }
    // Every other pixel, counted round the frame so the dots meet at the corners.
    const int right = rect.X + rect.Width - 1;
    const int bottom = rect.Y + rect.Height - 1;
    for (int x = rect.X; x <= right; x += 2) {
        Fill({x, rect.Y, 1, 1}, colors::kText);
        Fill({x, bottom, 1, 1}, colors::kText);
    }
    // The sides start two rows below the top row, keeping its two-pixel spacing, and stop before
    // the bottom row, which is already dotted; for a 7x7 rectangle at 0,0 the rows get x = 0, 2,
    // 4, 6 and the sides y = 2, 4.
    for (int y = rect.Y + 2; y < bottom; y += 2) {
        Fill({rect.X, y, 1, 1}, colors::kText);
        Fill({right, y, 1, 1}, colors::kText);
    }
}

void ControlPainter::PushButton(const gfx::Rect& rect, std::string_view text, const Font& font, bool isDefault,
                                bool pressed, bool enabled, bool focused) {
    Fill(rect, pressed ? colors::kButtonPressedFace : colors::kButtonFace);
    // A default or pressed button gets a two-pixel border: the second frame is inset by one pixel.
    if (isDefault || pressed) {
        const gfx::ARGB border = pressed ? colors::kButtonPressedBorder : colors::kDefaultBorder;
        Frame(rect, border);
        Frame({rect.X + 1, rect.Y + 1, rect.Width - 2, rect.Height - 2}, border);
    } else {
        Frame(rect, colors::kButtonBorder);
    }
    Text(rect, text, font, enabled ? colors::kText : colors::kGrayText, kTextCenter | kTextVCenter | kTextSingleLine);
    if (focused) {
        // Inset by three pixels so the dots sit inside even the double border.
        FocusRect({rect.X + 3, rect.Y + 3, rect.Width - 6, rect.Height - 6});
    }
}

void ControlPainter::CheckBox(const gfx::Rect& rect, std::string_view text, const Font& font, bool checked,
                              bool pressed, bool enabled, bool focused) {
    // The square is 13 pixels, or the control's height if that is smaller, centred vertically: a
    // height of 21 gives a box of 13 at an offset of (21 - 13) / 2 = 4.
    const int box = std::min(13, rect.Height);
    const gfx::Rect square{rect.X, rect.Y + (rect.Height - box) / 2, box, box};
    Fill(square, pressed ? colors::kButtonPressedFace : colors::kWindow);
    Frame(square, enabled ? 0xFF333333 : colors::kGrayText);
    if (checked) {
        // A tick of two strokes inside the box.
        const float x = static_cast<float>(square.X);
        const float y = static_cast<float>(square.Y);
        // The tick's points are laid out on a 13-pixel grid and scaled by s; a 13-pixel box gives
        // s = 1 and a two-pixel pen.
        const float s = static_cast<float>(box) / 13.0f;
        gfx::Pen tick(enabled ? colors::kText : colors::kGrayText, 2.0f * s);
        // Anti-aliasing is on only for the tick and is then restored, so later fills keep hard
        // edges.
        m_graphics.SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
        m_graphics.DrawLine(tick, x + 3.0f * s, y + 6.5f * s, x + 5.5f * s, y + 9.0f * s);
        m_graphics.DrawLine(tick, x + 5.5f * s, y + 9.0f * s, x + 10.0f * s, y + 3.5f * s);
        m_graphics.SetSmoothingMode(gfx::SmoothingMode::Default);
    }
    const gfx::Rect label{rect.X + box + 4, rect.Y, rect.Width - box - 4, rect.Height};
    Text(label, text, font, enabled ? colors::kText : colors::kGrayText, kTextLeft | kTextVCenter | kTextSingleLine);
    if (focused) {
        // Round the label's text.
        const TextSize size = TextPainter::Measure(font, text);
        // The mark begins two pixels left of the text, and its width is the text width plus 4,
        // capped at label.Width + 2 so it never passes the control's right edge.
        FocusRect({label.X - 2, rect.Y, std::min(size.width + 4, label.Width + 2), rect.Height});
    }
}

void ControlPainter::GroupBox(const gfx::Rect& rect, std::string_view text, const Font& font) {
    // Measuring "Xg" gives the height of a full line, including ascenders and descenders.
    const int lineHeight = TextPainter::Measure(font, "Xg").height;
    const int top = rect.Y + lineHeight / 2;
    // The top line runs through the middle of the caption's line; the height shrinks by the same
    // offset so the bottom stays on the rectangle's bottom edge.
    Frame({rect.X, top, rect.Width, rect.Height - (top - rect.Y)}, colors::kFrameLine);
    if (!text.empty()) {
        const TextSize size = TextPainter::Measure(font, text);
        const gfx::Rect label{rect.X + 6, rect.Y, std::min(size.width + 4, rect.Width - 12), lineHeight};
        // Filling the caption area with the face colour cuts a gap into the top line, six pixels
        // in from the left, where the text is drawn.
        Fill(label, colors::kFace);
        Text({label.X + 2, label.Y, label.Width - 2, label.Height}, text, font, colors::kText,
             kTextLeft | kTextSingleLine);
    }
}

void ControlPainter::ProgressBar(const gfx::Rect& rect, int low, int high, int position) {
    Fill(rect, colors::kProgressBack);
    Frame(rect, colors::kProgressBorder);
    // An empty or inverted range leaves the bar empty.
    if (high <= low) {
        return;
    }
    // The position is clamped and the product is taken in 64 bits, so filled lies between 0 and
    // inner; low 0, high 100, position 50 and a width of 202 give 50 * 200 / 100 = 100 pixels.
    const std::int64_t clamped = std::clamp(position, low, high) - std::int64_t{low};
    const int inner = rect.Width - 2;
    const int filled = static_cast<int>(clamped * inner / (std::int64_t{high} - low));
    Fill({rect.X + 1, rect.Y + 1, filled, rect.Height - 2}, colors::kProgressFill);
}

void ControlPainter::Arrow(const gfx::Rect& rect, bool up, gfx::ARGB color) {
    const float cx = rect.X + rect.Width / 2.0f;
    const float cy = rect.Y + rect.Height / 2.0f;
    // The half-width is a quarter of the shorter side, at least 2; for a 16x16 box pointing up,
    // the base runs from x 4 to 12 at y 10 and the tip is at (8, 6).
    const float half = std::max(2.0f, std::min(rect.Width, rect.Height) / 4.0f);
    const float dy = up ? -half / 2.0f : half / 2.0f;
    const gfx::PointF points[3] = {{cx - half, cy - dy}, {cx + half, cy - dy}, {cx, cy + dy}};
    m_graphics.FillPolygon(gfx::SolidBrush(color), points, 3);
}

}  // namespace kelm::ui
