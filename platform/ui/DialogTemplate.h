#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/ui/TextPainter.h"

namespace kelm::ui {

// The kinds of control a dialog template names.
enum class ControlKind {
    PushButton,
    DefPushButton,  // the button Enter presses, drawn with a heavier frame
    AutoCheckBox,   // toggles itself when clicked
    Static,         // text; see kStaticCenter
    GroupBox,       // a frame with an optional title
    ProgressBar,
    Custom,         // a window of a registered class (className)
};

enum ControlStyle : unsigned {
    kStaticCenter = 0x1,
    kControlDisabled = 0x2,
    kControlHidden = 0x4,
    kControlTabStop = 0x8,  // a custom control that Tab stops at (buttons always are)
};

// One control: id, text and rectangle in dialog units.
struct ControlTemplate {
    ControlTemplate() = default;
    ControlTemplate(ControlKind kind, int id, std::string text, int x, int y, int cx, int cy,
                    std::string className = {}, unsigned style = 0)
        : kind(kind), id(id), text(std::move(text)), x(x), y(y), cx(cx), cy(cy),
          className(std::move(className)), style(style) {}

    ControlKind kind = ControlKind::Static;
    int id = -1;
    std::string text;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::string className;  // Custom controls only
    unsigned style = 0;
};

enum DialogStyle : unsigned {
    kDialogChild = 0x1,    // a page inside another window, no frame
    kDialogVisible = 0x2,  // shown when created
    kDialogCaption = 0x4,  // a title bar with the caption
};

// A dialog as data: its size in dialog units, caption, font and controls. The
// dialog units become pixels through the font's average character size:
// x × average width / 4, y × line height / 8.
struct DialogTemplate {
    int id = 0;
    int cx = 0;
    int cy = 0;
    std::string caption;
    Font font;
    unsigned style = 0;
    std::vector<ControlTemplate> controls;
};

// Dialog base units of a font: the average character width and height in pixels.
struct DialogBaseUnits {
    int charWidth = 0;
    int charHeight = 0;

    static DialogBaseUnits ForFont(const Font& font);

    int ToPixelsX(int dialogX) const;
    int ToPixelsY(int dialogY) const;
    gfx::Rect ToPixels(int x, int y, int cx, int cy) const;
};

}  // namespace kelm::ui
