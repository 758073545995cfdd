// One row per paint tool: the standard strokes over a coloured patch, so that
// smudging, erasing and watercolour show against it.
#include <memory>
#include <string>

#include "brush/PaintTools.h"
#include "pens/PenType.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/Graphics.h"
#include "tools/gallery/Gallery.h"

namespace kelm::gallery {

namespace {

struct Tool {
    int type;
    const char* name;
    // A width fraction to set, or below 0 for the preset's: the eraser's preset
    // reaches 80 pixels at full pressure and would wipe whole cells.
    float width = -1.0f;
};

constexpr Tool kTools[] = {
    {kPenTypeHardPen, "pen"},        {kPenTypePencil, "pencil"},       {kPenTypeBrush, "brush"},
    {kPenTypePastel, "pastel"},      {kPenTypeCalligraphy, "calligraphy"}, {kPenTypeModelling, "modelling"},
    {kPenTypeKnife, "knife"},        {kPenTypeBeamlight, "beam light"}, {kPenTypeWaterColor, "watercolour"},
    {kPenTypeEraser, "eraser", 0.3f},
};

// An opaque band of three colours across the middle of every cell.
void DrawPatch(RecordingCanvas& canvas) {
    gfx::Graphics* graphics = canvas.GetGraphics();
    if (graphics == nullptr) return;
    const gfx::ARGB colors[] = {0xFFE8B830, 0xFF3090D0, 0xFFD04860};
    for (int cell = 0; cell < 6; ++cell) {
        const float left = static_cast<float>(cell * 190 + 10);
        for (int band = 0; band < 3; ++band) {
            graphics->FillRectangle(gfx::SolidBrush(colors[band]), left, 50.0f + band * 20.0f, 180.0f, 20.0f);
        }
    }
}

Row MakeRow(int index) {
    const Tool tool = kTools[index];
    Row row;
    row.order = 300 + index;
    row.title = std::string("paint tool: ") + tool.name + " (" + std::to_string(tool.type) + ")";
    if (tool.width >= 0.0f) row.title += ", width " + std::to_string(tool.width).substr(0, 4);
    row.height = 160;
    row.draw = [tool](RecordingCanvas& canvas) {
        DrawPatch(canvas);
        std::unique_ptr<HardPen> pen = CreatePaintTool(tool.type);
        if (pen == nullptr) return;
        if (tool.width >= 0.0f) pen->GetProperties()->SetWidth(tool.width);
        DrawStrokes(*pen, canvas, StandardStrokes());
    };
    return row;
}

const RowRegistrar kRows[] = {RowRegistrar(MakeRow(0)), RowRegistrar(MakeRow(1)), RowRegistrar(MakeRow(2)),
                              RowRegistrar(MakeRow(3)), RowRegistrar(MakeRow(4)), RowRegistrar(MakeRow(5)),
                              RowRegistrar(MakeRow(6)), RowRegistrar(MakeRow(7)), RowRegistrar(MakeRow(8)),
                              RowRegistrar(MakeRow(9))};

}  // namespace

}  // namespace kelm::gallery
