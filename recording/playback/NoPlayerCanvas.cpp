/*
 * Provides a do-nothing player canvas. A single function-local static is built on the first call,
 * and the language makes that construction thread-safe. Every caller then shares that one object.
 * Each of its operations is empty, and DrawImage reports failure.
 */
#include "recording/playback/NoPlayerCanvas.h"

#include "recording/playback/PenTrackPlayerCanvas.h"

namespace kelm {

namespace {

// Because it is final and in an anonymous namespace, the only way to reach it is through
// NoPlayerCanvas.
class NoCanvas final : public PenTrackPlayerCanvas {
public:
    void Clear() override {}
    void EnableRefresh(bool) override {}
    void Refresh() override {}
    void Move(float, float) override {}
    void Zoom(float) override {}
    void ChangePen(std::int32_t) override {}
    void SetPen(const std::string&) override {}
    void StrokeBegin(std::int32_t, float, float, float, float, float, double, const TouchContact*) override {}
    void StrokeEnd(std::int32_t, float, float, float, float, float, double, const TouchContact*) override {}
    void StrokeMove(std::int32_t, float, float, float, float, float, double, const TouchContact*) override {}
    void FillColor(std::int32_t, std::int32_t, std::uint32_t) override {}
    bool DrawImage(const std::shared_ptr<gfx::Image>&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, std::int32_t) override {
        // False tells the caller that no image was drawn.
        return false;
    }
};

}  // namespace

PenTrackPlayerCanvas& NoPlayerCanvas() {
    static NoCanvas canvas;
    return canvas;
}

}  // namespace kelm
