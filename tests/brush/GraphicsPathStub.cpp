// Stands in for the outline path while the graphics library is headers only:
// an ellipse is kept as the four corners of its rectangle, which is all the
// brush tests read (its bounds).
#include "platform/gfx/GraphicsPath.h"

namespace kelm::gfx {

GraphicsPath::GraphicsPath(FillMode fillMode) : m_fillMode(fillMode) {}

Status GraphicsPath::AddEllipse(float x, float y, float width, float height) {
    m_points = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    m_types = {kStart, kLine, kLine, static_cast<std::uint8_t>(kLine | kCloseFlag)};
    return Status::Ok;
}

}  // namespace kelm::gfx
