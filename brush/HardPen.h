#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "brush/BrushMappingSet.h"
#include "brush/BrushRng.h"
#include "brush/HardPenProperties.h"
#include "pens/KELMPen.h"

namespace kelm {

// The stroke state of a brush pen, in order.
enum BrushStateIndex : int {
    kStateX = 0,
    kStateY,
    kStatePressure,
    kStatePartialDabs,
    kStateRadius,
    kStateSmudgeRed,
    kStateSmudgeGreen,
    kStateSmudgeBlue,
    kStateSmudgeAlpha,
    kStateDabX,
    kStateDabY,
    kStateSlowDx,
    kStateSlowDy,
    kStateSlowSpeed1,
    kStateSlowSpeed2,
    kStateStroke,
    kStateStrokeStarted,
    kStateCustom,
    kStateRandomSeed,
    kStateEllipseRatio,
    kStateEllipseAngle,
    kStateDirectionDx,
    kStateDirectionDy,
    kStateDeclination,
    kStateAscension,
    kBrushStateCount
};

// The pen of the ten paint tools: turns the samples of a stroke into dabs,
// stepping its state and evaluating its 39 settings from dab to dab. Times
// between samples are seconds in doubles; a step works in floats. Each kind
// derives from it and supplies only GetType.
class HardPen : public KELMPen {
public:
    // Samples whose position lies beyond this many pixels from the origin, or
    // is not finite, are dropped: taken as a sample at (0, 0) they would paint
    // a streak to the canvas corner and back. Below this bound a float still
    // resolves a sixteenth of a pixel, so the dab loop always advances.
    static constexpr float kMaxCoordinate = 1.0e6f;
    // Bounds the work of one sample, whatever the settings or the movement:
    // at most this many dabs...
    static constexpr int kMaxDabsPerSample = 10000;
    // ...and at most this much work, counted per dab as kDabWork plus the
    // pixels its box blends on the canvas plus kSampledPixelWork for each
    // pixel its smudge samples, so that big dabs and smudge sampling are
    // bounded in time too (a few milliseconds a sample). The count depends only
    // on the dabs and the canvas size, so a replayed stroke paints the same.
    static constexpr std::int64_t kMaxWorkPerSample = 2'500'000;
    static constexpr std::int64_t kDabWork = 1000;
    static constexpr std::int64_t kSampledPixelWork = 4;

    ~HardPen() override;

    HardPen(const HardPen&) = delete;
    HardPen& operator=(const HardPen&) = delete;

    KELMPenProperties* GetProperties() override;
    void TakeWidthAndColor(const KELMPenProperties* other) override;
    int Reserved() override;
    // A pen-down at an unusable position starts the stroke at the first
    // usable sample that follows, which then draws nothing.
    void PenDown(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    // Exactly PenMove: the stroke state stays until the next PenDown.
    void PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
               const TouchContact* contact) override;
    // A sample at an unusable position is dropped: nothing changes, and the
    // next sample's time step reaches back to the last usable one.
    void PenMove(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                 const TouchContact* contact) override;
    void DrawOverlay(gfx::Graphics* graphics, int x, int y, int width, int height) override;

    HardPenProperties& Properties() { return m_properties; }
    BrushMappingSet& Mappings() { return m_mappings; }
    void UpdateSpeedMapping() { m_mappings.UpdateSpeedMapping(); }

    // The stroke-split flag of the last PenMove or PenUp.
    bool LastStrokeSplit() const { return m_lastStrokeSplit; }
    float GetState(int index) const { return m_states[index]; }
    // Computed setting values of the last step.
    float ComputedValue(int index) const { return m_values[index]; }
    int LastSampleDabs() const { return m_lastSampleDabs; }
    // The work the last PenMove or PenUp counted (see kMaxWorkPerSample).
    std::int64_t LastSampleWork() const { return m_sampleWork; }
    // A tighter bound than kMaxDabsPerSample, for callers that must keep
    // every sample cheap (the fuzzers); values outside 1..kMaxDabsPerSample
    // restore the default.
    void SetDabLimit(int limit) {
        m_dabLimit = limit >= 1 && limit <= kMaxDabsPerSample ? limit : kMaxDabsPerSample;
    }

protected:
    HardPen();

private:
    void StartStroke(float x, float y, float pressure, double timeMs);
    bool ProcessSample(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double dt);
    void StepDynamics(float dx, float dy, float dpressure, float ddeclination, float dascension, float dt);
    float DabsOwed(float x, float y, double dt);
    bool EmitDab(PaintCanvas* canvas);

    float Base(int index) const { return m_mappings.mappings[index].baseValue; }

    double m_paintingTime = 0.0;
    double m_idleTime = 0.0;
    std::array<float, kBrushStateCount> m_states{};
    BrushRng m_rng;
    BrushMappingSet m_mappings;
    std::array<float, kBrushSettingCount> m_values{};
    HardPenProperties m_properties;
    double m_lastSampleTimeMs = 0.0;
    bool m_lastStrokeSplit = false;
    bool m_awaitingStart = false;  // the pen-down's position was unusable
    int m_lastSampleDabs = 0;
    std::int64_t m_sampleWork = 0;
    std::vector<std::uint8_t> m_dabBuffer;  // the dabs' locked pixels, reused
    int m_dabLimit = kMaxDabsPerSample;
};

}  // namespace kelm
