/*
 * Keeps a window's client area in memory only: display, focus and resize calls do nothing, picture
 * and frame waits report success at once, and a snapshot is left to the back buffers. TranslateTo
 * does the only real work, walking each window up to its top-most ancestor while summing origins,
 * then shifting the point by the difference.
 */
#include "platform/win/WindowSurface.h"

namespace kelm::win {

namespace {

// A client area in memory: the back buffer is all there is to show.
class HeadlessSurface final : public WindowSurface {
public:
    explicit HeadlessSurface(Window& window) : m_window(window) {}

    void SetRect(const gfx::Rect&) override {}
    void Show(bool) override {}
    bool ShowPicture(const gfx::Bitmap&) override { return true; }
    bool WaitForFrame() override { return true; }
    void Resize(const gfx::Bitmap&) override {}
    void Present(const gfx::Bitmap&, const gfx::Rect&) override {}
    void GrabFocus() override {}
    bool TranslateTo(const Window& other, int* x, int* y) const override {
        int fromX = 0;
        int fromY = 0;
        int toX = 0;
        int toY = 0;
        const Window* fromRoot = RootOf(m_window, &fromX, &fromY);
        const Window* toRoot = RootOf(other, &toX, &toY);
        // Windows under different roots share no coordinates, so the point is left as it was.
        // Example: `m_window` at (10,5) and `other` at (30,0) in one root turn x=1 into 1+10-30 =
        // -19.
        if (fromRoot != toRoot) {
            return false;
        }
        *x += fromX - toX;
        *y += fromY - toY;
        return true;
    }
    Snapshot SaveSnapshotPng(const std::string&, io::SaveStatus*) override { return Snapshot::FromBackBuffers; }
    void* NativeWidget() const override { return nullptr; }

private:
    // The top-most window of ours above `window`, and `window`'s origin in it.
    static const Window* RootOf(const Window& window, int* originX, int* originY) {
        const Window* at = &window;
        while (at->GetParent() != nullptr) {
            *originX += at->GetRect().X;
            *originY += at->GetRect().Y;
            at = at->GetParent();
        }
        return at;
    }

    Window& m_window;
};

}  // namespace

std::unique_ptr<WindowSurface> CreateHeadlessSurface(Window& window) {
    return std::make_unique<HeadlessSurface>(window);
}

}  // namespace kelm::win
