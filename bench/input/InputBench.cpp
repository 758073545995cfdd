// Latency of pen input, headless, in real time: 10,000 scripted samples at
// 240 Hz enter the collector of a 1920 x 1080 window; its driver hands them
// to a listener that draws each through a Chinese pen of width 50 onto a
// canvas layer, and the window's paint copies the dirty rectangle into the
// back buffer. Counters, in milliseconds:
//   total_p50 / total_p99 / total_max: sample entering the collector -> its
//     pixels in the back buffer at the end of the paint (goal: p99 < 4.17, p50 < 1);
//     a sample the pen turns into no pixels (its points are spaced by the tip's
//     width) has nothing to wait for once the listener is done with it;
//   without_pixels: how many samples those were;
//   driver_p50 / driver_p99 / driver_max: sample entering the collector ->
//     the listener called (collector thread, queue, pump; goal: p99 <= 0.2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "input/InputMessages.h"
#include "input/TabletPCDriver.h"
#include "pens/ChinesePen.h"
#include "pens/KELMPenProperties.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/Graphics.h"
#include "platform/ink/InkCollector.h"
#include "platform/win/Clock.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Window.h"
#include "view/RecordingCanvas.h"
#include "view/TouchListener.h"

namespace kelm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSampleCount = 10000;
constexpr int kStrokeLength = 480;  // two seconds per stroke
constexpr std::chrono::nanoseconds kPeriod(1'000'000'000 / 240);

// A wave across the window, the pressure swelling and fading along each stroke.
std::vector<ink::InkSample> Script() {
    std::vector<ink::InkSample> samples;
    for (int i = 0; i < kSampleCount; ++i) {
        const int at = i % kStrokeLength;
        const float t = static_cast<float>(at) / (kStrokeLength - 1);
        ink::InkSample sample;
        sample.cursorId = 2;
        sample.kind = at == 0 ? ink::InkSampleKind::Down
                              : (at == kStrokeLength - 1 || i == kSampleCount - 1 ? ink::InkSampleKind::Up
                                                                                 : ink::InkSampleKind::Move);
        sample.x = 100.0f + 1700.0f * t;
        sample.y = 540.0f + 300.0f * std::sin(t * 4.0f * std::numbers::pi_v<float>);
        sample.hasPressure = true;
        sample.pressureMaximum = 1023;
        sample.pressure = static_cast<int>(1023.0f * (0.2f + 0.8f * std::sin(t * std::numbers::pi_v<float>)));
        samples.push_back(sample);
    }
    return samples;
}

// The control's part: a canvas the pen draws on, painted into the back buffer.
class InkWindow final : public win::Window, public TouchListener {
public:
    explicit InkWindow(std::vector<Clock::time_point>* driverDone, std::vector<Clock::time_point>* painted)
        : m_canvas(kWidth, kHeight), m_driverDone(driverDone), m_painted(painted) {
        m_pen.GetProperties()->FromString("W=50;L=16");
    }
    ~InkWindow() override { Destroy(); }

    TabletPCDriver* driver = nullptr;

    void OnTouchDown(int, float x, float y, float p, float, float, double t, const TouchContact*) override {
        Noted();
        m_pen.PenDown(&m_canvas, x, y, p, 0, 0, t, nullptr);
        Invalidated();
    }
    void OnTouchUp(int, float x, float y, float p, float, float, double t, const TouchContact*) override {
        Noted();
        m_pen.PenUp(&m_canvas, x, y, p, 0, 0, t, nullptr);
        Invalidated();
    }
    void OnTouchMove(int, float x, float y, float p, float, float, double t, const TouchContact*) override {
        Noted();
        m_pen.PenMove(&m_canvas, x, y, p, 0, 0, t, nullptr);
        Invalidated();
    }
    std::size_t Received() const { return m_received; }
    std::size_t WithoutPixels() const { return m_withoutPixels; }

protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM, win::LPARAM) override {
        if (message == WM_PENCTRL_TABLET_PACKETS && driver != nullptr) {
            driver->Pump();
        }
        return 0;
    }
    void OnPaint(gfx::Graphics& graphics, const gfx::Rect& invalid) override {
        graphics.FillRectangle(gfx::SolidBrush(0xFFFFFFFF), invalid.X, invalid.Y, invalid.Width, invalid.Height);
        graphics.DrawImage(m_canvas.Layer()->GetBitmap(), invalid.X, invalid.Y, invalid.X, invalid.Y, invalid.Width,
                           invalid.Height);
        const Clock::time_point now = Clock::now();
        for (; m_paintedUpTo < m_received; ++m_paintedUpTo) {
            if ((*m_painted)[m_paintedUpTo] == Clock::time_point{}) {
                (*m_painted)[m_paintedUpTo] = now;
            }
        }
    }

private:
    void Noted() { (*m_driverDone)[m_received++] = Clock::now(); }
    void Invalidated() {
        if (m_canvas.Invalidated().empty()) {
            (*m_painted)[m_received - 1] = Clock::now();
            ++m_withoutPixels;
        }
        for (const gfx::Rect& rect : m_canvas.Invalidated()) {
            InvalidateRect(rect);
        }
        m_canvas.ResetRecord();
    }

    RecordingCanvas m_canvas;
    ChinesePen m_pen;
    std::vector<Clock::time_point>* m_driverDone;
    std::vector<Clock::time_point>* m_painted;
    std::size_t m_received = 0;
    std::size_t m_paintedUpTo = 0;
    std::size_t m_withoutPixels = 0;
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(fraction * values.size())) - 1);
    return values[at];
}

void BM_InputLatency240Hz(benchmark::State& state) {
    const std::vector<ink::InkSample> script = Script();
    for (auto _ : state) {
        std::vector<Clock::time_point> entered(script.size());
        std::vector<Clock::time_point> driverDone(script.size());
        std::vector<Clock::time_point> painted(script.size());
        InkWindow window(&driverDone, &painted);
        if (!window.CreateTopLevel(kWidth, kHeight, "input")) {
            state.SkipWithError("no window");
            return;
        }
        win::PumpMessages();
        TabletPCDriver driver;
        window.driver = &driver;
        if (com::FAILED(driver.Attach(window.GetHandle(), &window))) {
            state.SkipWithError("no driver");
            return;
        }
        std::thread device([&] {
            const Clock::time_point start = Clock::now();
            for (std::size_t i = 0; i < script.size(); ++i) {
                std::this_thread::sleep_until(start + kPeriod * static_cast<long>(i));
                ink::InkSample sample = script[i];
                entered[i] = Clock::now();
                sample.timeMs = win::GetTickMs();
                ink::FeedInkToWindow(window.GetHandle(), std::span<const ink::InkSample>(&sample, 1));
            }
        });
        const bool complete = win::PumpUntil(
            [&] { return window.Received() == script.size() && painted.back() != Clock::time_point{}; },
            std::chrono::seconds(120));
        device.join();
        window.driver = nullptr;
        if (!complete) {
            state.SkipWithError("samples lost");
            return;
        }
        std::vector<double> total;
        std::vector<double> driverShare;
        for (std::size_t i = 0; i < script.size(); ++i) {
            total.push_back(std::chrono::duration<double, std::milli>(painted[i] - entered[i]).count());
            driverShare.push_back(std::chrono::duration<double, std::milli>(driverDone[i] - entered[i]).count());
        }
        state.counters["total_p50"] = Percentile(total, 0.50);
        state.counters["total_p99"] = Percentile(total, 0.99);
        state.counters["total_max"] = Percentile(total, 1.0);
        state.counters["driver_p50"] = Percentile(driverShare, 0.50);
        state.counters["driver_p99"] = Percentile(driverShare, 0.99);
        state.counters["driver_max"] = Percentile(driverShare, 1.0);
        state.counters["without_pixels"] = static_cast<double>(window.WithoutPixels());
    }
}
BENCHMARK(BM_InputLatency240Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kelm
