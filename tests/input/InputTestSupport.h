/*
 * Test doubles shared by the input tests. RecordingListener turns each down, move and up into a
 * TouchCall, keeps it in order and passes it on to onCall when one is set. DriverWindow counts
 * every WM_PENCTRL_TABLET_PACKETS message and calls Pump on its driver when one is set. Sample
 * builds an InkSample for the ink feeders. The tests set DriverWindow::driver to the driver they
 * attach and clear it before freeing that driver, so a later drain finds no driver.
 */
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "input/InputMessages.h"
#include "input/TabletPCDriver.h"
#include "platform/ink/InkSample.h"
#include "platform/win/Window.h"
#include "view/TouchListener.h"

namespace kelm::testing {

// One call of the listener: 'd'own, 'm'ove or 'u'p.
struct TouchCall {
    char kind;
    int cursorId;
    float x;
    float y;
    // Pressure as the tests expect it: 0 to 1 across the stroke's range, or -1 when the stroke has
    // none.
    float pressure;
    double timeMs;
    // Defaulted equality compares every field exactly, float pressure and time included, so
    // expected vectors must carry the exact values.
    friend bool operator==(const TouchCall&, const TouchCall&) = default;
};

class RecordingListener : public TouchListener {
public:
    std::vector<TouchCall> calls;
    std::function<void(const TouchCall&)> onCall;

    // The two unnamed floats and the contact are dropped; only id, position, pressure and time are
    // recorded.
    void OnTouchDown(int id, float x, float y, float p, float, float, double t, const TouchContact*) override {
        Note({'d', id, x, y, p, t});
    }
    void OnTouchUp(int id, float x, float y, float p, float, float, double t, const TouchContact*) override {
        Note({'u', id, x, y, p, t});
    }
    void OnTouchMove(int id, float x, float y, float p, float, float, double t, const TouchContact*) override {
        Note({'m', id, x, y, p, t});
    }

private:
    // Records first and then calls onCall, so a callback already finds its own call at
    // calls.back() and may pump, or destroy the driver, from inside it.
    void Note(const TouchCall& call) {
        calls.push_back(call);
        if (onCall) {
            onCall(call);
        }
    }
};

// The control's part: pumps the driver for each drain message.
class DriverWindow : public win::Window {
public:
    TabletPCDriver* driver = nullptr;
    int drains = 0;

protected:
    // Every message returns 0. Only the drain message has an effect, and drains counts it even
    // when no driver is set.
    win::LRESULT WindowProc(win::UINT message, win::WPARAM, win::LPARAM) override {
        if (message == WM_PENCTRL_TABLET_PACKETS) {
            ++drains;
            if (driver != nullptr) {
                driver->Pump();
            }
        }
        return 0;
    }
};

// Leaving pressure out gives hasPressure false and pressure 0. The range defaults to 0..1023, so
// Sample(7, kDown, 10, 20, 512) reaches the listener as 512/1023, about 0.5.
inline ink::InkSample Sample(int cursorId, ink::InkSampleKind kind, float x, float y,
                             std::optional<int> pressure = std::nullopt, int minimum = 0, int maximum = 1023) {
    ink::InkSample sample;
    sample.cursorId = cursorId;
    sample.kind = kind;
    sample.x = x;
    sample.y = y;
    sample.hasPressure = pressure.has_value();
    sample.pressure = pressure.value_or(0);
    sample.pressureMinimum = minimum;
    sample.pressureMaximum = maximum;
    return sample;
}

}  // namespace kelm::testing
