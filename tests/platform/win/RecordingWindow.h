#pragma once

#include <functional>
#include <vector>

#include "platform/gfx/Brushes.h"
#include "platform/gfx/Graphics.h"
#include "platform/win/Window.h"

namespace kelm::win {

// A visual window that keeps the messages and paints it gets; each paint
// fills the whole back buffer with `fill`, so the clip shows what reached it.
class RecordingWindow : public Window {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Received> received;
    std::vector<gfx::Rect> paints;
    gfx::ARGB fill = 0xFFFF0000;
    // Runs for each message after it is recorded.
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;

    ~RecordingWindow() override { Destroy(); }

    std::vector<UINT> Messages() const {
        std::vector<UINT> messages;
        for (const Received& r : received) {
            messages.push_back(r.message);
        }
        return messages;
    }
    void Clear() {
        received.clear();
        paints.clear();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        if (onMessage) {
            onMessage(message, wParam, lParam);
        }
        return 0;
    }
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override {
        paints.push_back(invalid);
        gfx::SolidBrush brush(fill);
        graphics.FillRectangle(brush, 0, 0, GetClientWidth(), GetClientHeight());
    }
};

}  // namespace kelm::win
