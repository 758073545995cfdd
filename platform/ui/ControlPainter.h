#pragma once

#include <string_view>

#include "platform/gfx/Graphics.h"
#include "platform/ui/TextPainter.h"

namespace kelm::ui {

// The look of the standard controls, drawn through the graphics layer and
// the text painter so that a dialog looks the same with or without a display.
namespace colors {
constexpr gfx::ARGB kFace = 0xFFF0F0F0;
constexpr gfx::ARGB kWindow = 0xFFFFFFFF;
constexpr gfx::ARGB kText = 0xFF000000;
constexpr gfx::ARGB kGrayText = 0xFF838383;
constexpr gfx::ARGB kButtonFace = 0xFFE1E1E1;
constexpr gfx::ARGB kButtonBorder = 0xFFADADAD;
constexpr gfx::ARGB kButtonPressedFace = 0xFFCCE4F7;
constexpr gfx::ARGB kButtonPressedBorder = 0xFF005499;
constexpr gfx::ARGB kDefaultBorder = 0xFF0078D7;
constexpr gfx::ARGB kFrameLine = 0xFFDCDCDC;
constexpr gfx::ARGB kDarkLine = 0xFFA0A0A0;
constexpr gfx::ARGB kProgressBack = 0xFFE6E6E6;
constexpr gfx::ARGB kProgressBorder = 0xFFBCBCBC;
constexpr gfx::ARGB kProgressFill = 0xFF06B025;
constexpr gfx::ARGB kHighlight = 0xFF0078D7;
constexpr gfx::ARGB kHighlightText = 0xFFFFFFFF;
}  // namespace colors

// Each draws into the graphics' bitmap, inside `clip`.
class ControlPainter {
public:
    ControlPainter(gfx::Graphics& graphics, const gfx::Rect& clip) : m_graphics(graphics), m_clip(clip) {}

    void Fill(const gfx::Rect& rect, gfx::ARGB color);
    // A one-pixel frame just inside the rectangle.
    void Frame(const gfx::Rect& rect, gfx::ARGB color);
    void Text(const gfx::Rect& box, std::string_view text, const Font& font, gfx::ARGB color, unsigned format);

    // `focused` adds the focus mark.
    void PushButton(const gfx::Rect& rect, std::string_view text, const Font& font, bool isDefault, bool pressed,
                    bool enabled, bool focused = false);
    void CheckBox(const gfx::Rect& rect, std::string_view text, const Font& font, bool checked, bool pressed,
                  bool enabled, bool focused = false);
    // The keyboard focus mark: a dotted one-pixel frame just inside the rectangle.
    void FocusRect(const gfx::Rect& rect);
    void GroupBox(const gfx::Rect& rect, std::string_view text, const Font& font);
    void ProgressBar(const gfx::Rect& rect, int low, int high, int position);
    // A small triangle pointing up or down, centred in the rectangle.
    void Arrow(const gfx::Rect& rect, bool up, gfx::ARGB color);

private:
    gfx::Graphics& m_graphics;
    gfx::Rect m_clip;
};

}  // namespace kelm::ui
