/*
 * Turns pen samples into dabs on a PaintCanvas. PenDown clears the stroke state and seeds it
 * through StartStroke. Each PenMove, and PenUp which forwards to it, measures the time step and
 * hands the sample to ProcessSample. ProcessSample filters the sample, asks DabsOwed how many dabs
 * the movement is worth, and for each whole dab advances the state with StepDynamics, which
 * re-evaluates every setting mapping into m_values. It then calls EmitDab, which builds a
 * HardPenShape and renders it. m_states carries everything between samples, including fractional
 * dabs owed and the random seed, while m_sampleWork and m_dabLimit bound the cost of a single
 * sample.
 */
#include "brush/HardPen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brush/BrushMath.h"
#include "brush/ColorConversions.h"
#include "brush/HardPenShape.h"
#include "view/PaintCanvas.h"

namespace kelm {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// NaN and infinities fail isfinite, so they are rejected along with huge magnitudes.
bool IsUsableCoordinate(float v) { return std::isfinite(v) && std::fabs(v) <= HardPen::kMaxCoordinate; }

// Device pressure of -1 and below means "none", painted as full pressure.
float DevicePressure(float pressure) { return pressure <= -1.0f ? 1.0f : pressure; }

}  // namespace

// Borrows the owner's mapping set, so property edits write straight into the pen. m_mappings is
// declared before m_properties, so it is already constructed when this runs.
HardPenProperties::HardPenProperties(HardPen* owner) : HardPenProperties(&owner->Mappings()) {}

// Runs after all members exist, bringing the speed mapping in line with the base values the
// properties just loaded.
HardPen::HardPen() : m_properties(this) { UpdateSpeedMapping(); }

HardPen::~HardPen() = default;

KELMPenProperties* HardPen::GetProperties() { return &m_properties; }

// A null source changes nothing; any other source passes on only its width and colour.
void HardPen::TakeWidthAndColor(const KELMPenProperties* other) {
    if (other == nullptr) return;
    m_properties.SetWidth(other->GetWidth());
    m_properties.SetColor(other->GetColor());
}

int HardPen::Reserved() { return 0; }

void HardPen::DrawOverlay(gfx::Graphics* /*graphics*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}

void HardPen::PenDown(PaintCanvas* /*canvas*/, float x, float y, float pressure, float /*tiltX*/, float /*tiltY*/,
                      double timeMs, const TouchContact* /*contact*/) {
    m_paintingTime = 0.0;
    m_idleTime = 0.0;
    // Zeroes every state, including partial dabs and the random seed, so each stroke starts from
    // seed 0.
    m_states.fill(0.0f);
    m_lastStrokeSplit = false;
    m_lastSampleDabs = 0;
    // With an unusable position, the stroke stays unstarted and PenMove starts it at the next
    // usable sample.
    m_awaitingStart = !IsUsableCoordinate(x) || !IsUsableCoordinate(y);
    if (!m_awaitingStart) StartStroke(x, y, pressure, timeMs);
}

void HardPen::StartStroke(float x, float y, float pressure, double timeMs) {
    // -1 and below (even -inf) become full pressure, NaN becomes 0, and +inf clamps to 1.
    pressure = DevicePressure(pressure);
    if (std::isnan(pressure)) pressure = 0.0f;
    if (std::isinf(pressure)) pressure = ClampNaNSafe(pressure, 0.0f, 1.0f);
    m_states[kStateX] = x;
    m_states[kStateY] = y;
    m_states[kStatePressure] = pressure;
    m_states[kStateDabX] = x;
    m_states[kStateDabY] = y;
    m_states[kStateStroke] = 1.0f;
    // A non-finite time starts the clock at 0, and the next finite sample measures from there.
    m_lastSampleTimeMs = std::isfinite(timeMs) ? timeMs : 0.0;
}

void HardPen::PenUp(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                    const TouchContact* contact) {
    PenMove(canvas, x, y, pressure, tiltX, tiltY, timeMs, contact);
}

void HardPen::PenMove(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY, double timeMs,
                      const TouchContact* /*contact*/) {
    // Cleared before any early return, so the Last accessors describe this call even when the
    // sample is dropped.
    m_lastSampleDabs = 0;
    m_sampleWork = 0;
    m_lastStrokeSplit = false;
    if (!IsUsableCoordinate(x) || !IsUsableCoordinate(y)) return;
    if (m_awaitingStart) {
        m_awaitingStart = false;
        StartStroke(x, y, pressure, timeMs);
        return;
    }
    // Seconds since the last finite time, e.g. 1016 ms after 1000 ms gives 0.016. A non-finite
    // time leaves the clock where it was.
    double dt = 0.0;  // a time that is no number counts as no time passed
    if (std::isfinite(timeMs)) {
        dt = (timeMs - m_lastSampleTimeMs) / 1000.0;
        m_lastSampleTimeMs = timeMs;
    }
    m_lastStrokeSplit = ProcessSample(canvas, x, y, DevicePressure(pressure), tiltX, tiltY, dt);
}

bool HardPen::ProcessSample(PaintCanvas* canvas, float x, float y, float pressure, float tiltX, float tiltY,
                            double dt) {
    // 1. Tilt.
    float declination = 90.0f;
    float ascension = 0.0f;
    if (!std::isfinite(tiltX)) tiltX = 0.0f;
    if (!std::isfinite(tiltY)) tiltY = 0.0f;
    // For example, tiltX=0.5, tiltY=0 gives e=1, ascension -90 and declination acos(0.5)=60
    // degrees. With no tilt, declination stays at 90.
    if (tiltX != 0.0f || tiltY != 0.0f) {
        tiltX = ClampNaNSafe(tiltX, -1.0f, 1.0f);
        tiltY = ClampNaNSafe(tiltY, -1.0f, 1.0f);
        ascension = 180.0f * std::atan2(-tiltX, tiltY) / kPi;
        const float e = std::fabs(tiltX) > std::fabs(tiltY) ? std::sqrt(1.0f + tiltY * tiltY)
                                                            : std::sqrt(1.0f + tiltX * tiltX);
        declination = 180.0f * std::acos(std::min(1.0f, std::hypot(tiltX, tiltY) / e)) / kPi;
    }

    // 2. Pressure; the position is usable (PenMove drops other samples).
    pressure = ClampNaNSafe(pressure, 0.0f, 1.0f);

    // 3. Time step; a pen that touches down after a pause first catches up
    // without pressure, so the gap is not painted.
    if (!(dt > 0.0)) {
        // The negated test also catches NaN, and keeping dt positive keeps the divisions by dt in
        // StepDynamics finite.
        dt = 0.0001;
    } else if (dt > 0.1 && pressure != 0.0f && m_states[kStatePressure] == 0.0f) {
        // The catch-up call has zero pressure, so it cannot enter this branch again. It spends all
        // but 0.1 ms of the gap, and its dabs and work add to this sample's counters.
        ProcessSample(canvas, x, y, 0.0f, 0.0f, 0.0f, dt - 0.0001);
        dt = 0.0001;
    }

    // 4. Seed.
    const float seed = m_states[kStateRandomSeed];
    // Float seeds at or beyond 2^62, or non-finite ones, would overflow the int64 conversion, so
    // they seed 0.
    m_rng.Seed(std::isfinite(seed) && std::fabs(seed) < 0x1p62f ? static_cast<std::int64_t>(seed) : 0);

    // 5. Tracking noise.
    if (Base(kSettingTrackingNoise) != 0.0f) {
        const float radius = std::exp(Base(kSettingRadiusLogarithmic));
        x += m_rng.NextGaussian() * Base(kSettingTrackingNoise) * radius;
        y += m_rng.NextGaussian() * Base(kSettingTrackingNoise) * radius;
    }

    // 6. Slow tracking: the sample's target.
    const float trackFac = 1.0f - Decay(Base(kSettingSlowTracking), static_cast<float>(100.0 * dt));
    x = m_states[kStateX] + (x - m_states[kStateX]) * trackFac;
    y = m_states[kStateY] + (y - m_states[kStateY]) * trackFac;

    // 7.
    float n = DabsOwed(x, y, dt);

    // 8. A long pause starts afresh at the new position.
    if (dt > 5.0) {
        m_states.fill(0.0f);
        m_states[kStateX] = x;
        m_states[kStateY] = y;
        m_states[kStatePressure] = pressure;
        m_states[kStateDabX] = x;
        m_states[kStateDabY] = y;
        m_states[kStateStroke] = 1.0f;
        return true;
    }

    // 9. The dabs owed, each after a step of its share of the movement. The
    // loop stops when a step changes nothing or the cap is reached; the
    // remaining movement is then stepped without dabs.
    bool painted = false;
    double dtLeft = dt;
    int dabs = 0;
    float& partial = m_states[kStatePartialDabs];
    // For example, with partial 0.4 and n 2.1, the first step covers (1-0.4)/2.1 = 0.286 of the
    // movement. n is then re-measured from the new position (about 1.5), the next step covers
    // 1/1.5, and about 0.5 remains for step 11.
    while (partial + n >= 1.0f) {
        float frac;
        if (partial > 0.0f) {
            frac = (1.0f - partial) / n;
            partial = 0.0f;
        } else {
            frac = 1.0f / n;
        }
        // Each dab also takes the same share of the remaining time.
        const float stepDt = static_cast<float>(frac * dtLeft);
        const float xBefore = m_states[kStateX];
        const float yBefore = m_states[kStateY];
        const double dtLeftBefore = dtLeft;
        StepDynamics(frac * (x - m_states[kStateX]), frac * (y - m_states[kStateY]),
                     frac * (pressure - m_states[kStatePressure]), frac * (declination - m_states[kStateDeclination]),
                     frac * (ascension - m_states[kStateAscension]), stepDt);
        // EmitDab stands before the || so that it runs on every pass.
        painted = EmitDab(canvas) || painted;
        ++dabs;
        dtLeft -= stepDt;
        const float nBefore = n;
        n = DabsOwed(x, y, dtLeft);
        // If a step moved neither position nor time and the debt did not shrink, the loop would
        // never end.
        const bool stuck = n >= nBefore && m_states[kStateX] == xBefore && m_states[kStateY] == yBefore &&
                           dtLeft == dtLeftBefore;
        // Clearing partial and n here drops the unpainted debt instead of carrying it into the
        // next sample.
        if (stuck || dabs >= m_dabLimit || m_sampleWork >= kMaxWorkPerSample) {
            partial = 0.0f;
            n = 0.0f;
            break;
        }
    }
    // This adds rather than assigns because a catch-up call has already counted its dabs.
    m_lastSampleDabs += dabs;

    // 10. The rest of the movement.
    const float lastPressureStep = pressure - m_states[kStatePressure];
    // The final step lands the state exactly on the target, with the time the dabs did not use.
    StepDynamics(x - m_states[kStateX], y - m_states[kStateY], lastPressureStep,
                 declination - m_states[kStateDeclination], ascension - m_states[kStateAscension],
                 static_cast<float>(dtLeft));

    // 11. What is owed carries over to the next sample.
    partial += n;
    if (!std::isfinite(partial)) partial = 0.0f;

    // 12. Seed of the next sample.
    m_states[kStateRandomSeed] = static_cast<float>(m_rng.Next());

    // 13. Stroke split.
    if (!painted) painted = !(m_idleTime > 0.0 || m_paintingTime == 0.0);
    if (painted) {
        m_paintingTime += dt;
        m_idleTime = 0.0;
        // A long painting run splits unless pressure is falling. For example, at pressure 0.5 that
        // takes more than 5.5 s.
        return m_paintingTime > 4.0 + 3.0 * pressure && lastPressureStep >= 0.0f;
    }
    m_idleTime += dt;
    if (m_paintingTime == 0.0) return m_idleTime > 1.0;
    // For example, at pressure 0 a stroke that has painted splits once painting plus idle time
    // passes 1.2 s.
    return m_paintingTime + m_idleTime > 1.2 + 5.0 * pressure;
}

// Measures the movement in radii and adds a time term, e.g. 10 px at base radius 5 with 2 dabs per
// basic radius and the other rates 0 owes 4 dabs. It also initialises and clamps the stored radius
// as a side effect.
float HardPen::DabsOwed(float x, float y, double dt) {
    float& radius = m_states[kStateRadius];
    if (radius == 0.0f) radius = std::exp(Base(kSettingRadiusLogarithmic));
    radius = ClampNaNSafe(radius, 0.2f, 80.0f);
    const float baseRadius = ClampNaNSafe(std::exp(Base(kSettingRadiusLogarithmic)), 0.2f, 80.0f);
    const float dx = x - m_states[kStateX];
    const float dy = y - m_states[kStateY];
    float d;
    // Across an elongated dab the distance is stretched by the ratio, so dabs crowd closer along
    // the narrow axis.
    if (m_states[kStateEllipseRatio] > 1.0f) {
        // Converts degrees to radians.
        const float a = m_states[kStateEllipseAngle] / 360.0f * 2.0f * kPi;
        const float yr = (dy * std::cos(a) - dx * std::sin(a)) * m_states[kStateEllipseRatio];
        const float xr = dy * std::sin(a) + dx * std::cos(a);
        d = std::sqrt(yr * yr + xr * xr);
    } else {
        d = std::hypot(dx, dy);
    }
    return d / baseRadius * Base(kSettingDabsPerBasicRadius) + d / radius * Base(kSettingDabsPerActualRadius) +
           Base(kSettingDabsPerSecond) * static_cast<float>(dt);
}

// Adds the deltas to the state, evaluates every setting from the new inputs, and then lets the
// filtered states follow.
void HardPen::StepDynamics(float dx, float dy, float dpressure, float ddeclination, float dascension, float dt) {
    float* s = m_states.data();
    if (!(dt > 0.0f)) dt = 0.001f;

    s[kStateX] += dx;
    s[kStateY] += dy;
    s[kStatePressure] += dpressure;
    s[kStateDeclination] += ddeclination;
    s[kStateAscension] += dascension;

    const float baseRadius = std::exp(Base(kSettingRadiusLogarithmic));
    s[kStatePressure] = ClampNaNSafe(s[kStatePressure], 0.0f, 1.0f);

    const float threshold = Base(kSettingStrokeThreshold);
    // Hysteresis: with threshold 0.2 a stroke starts above 0.2001 and ends at 0.1801 or below. A
    // start also restarts the stroke input at 0.
    if (s[kStateStrokeStarted] == 0.0f && s[kStatePressure] > threshold + 0.0001f) {
        s[kStateStrokeStarted] = 1.0f;
        s[kStateStroke] = 0.0f;
    }
    if (s[kStateStrokeStarted] != 0.0f && s[kStatePressure] <= 0.9f * threshold + 0.0001f) {
        s[kStateStrokeStarted] = 0.0f;
    }

    // Velocity in base radii per second, and distance in base radii.
    const float ndx = dx / dt / baseRadius;
    const float ndy = dy / dt / baseRadius;
    const float speed = std::sqrt(ndx * ndx + ndy * ndy);
    const float distance = speed * dt;

    BrushInputValues inputs;
    inputs[kInputPressure] = s[kStatePressure];
    inputs[kInputSpeed1] = m_mappings.SpeedInput(0, s[kStateSlowSpeed1]);
    inputs[kInputSpeed2] = m_mappings.SpeedInput(1, s[kStateSlowSpeed2]);
    inputs[kInputRandom] = static_cast<float>(m_rng.NextUniform());
    inputs[kInputStroke] = std::min(s[kStateStroke], 1.0f);
    // The atan2 angle of -180..180 is shifted to 0..360 and folded mod 180, so -90 and 90 both
    // read 90: the input ignores the direction's sign.
    inputs[kInputDirection] =
        std::fmod(std::atan2(s[kStateDirectionDy], s[kStateDirectionDx]) / (2.0f * kPi) * 360.0f + 180.0f, 180.0f);
    inputs[kInputTiltDeclination] = s[kStateDeclination];
    inputs[kInputTiltAscension] = s[kStateAscension];
    inputs[kInputCustom] = s[kStateCustom];

    for (int i = 0; i < kBrushSettingCount; ++i) m_values[i] = m_mappings.mappings[i].Evaluate(inputs);

    const float dabFac = 1.0f - Decay(m_values[kSettingSlowTrackingPerDab], 1.0f);
    s[kStateDabX] += (s[kStateX] - s[kStateDabX]) * dabFac;
    s[kStateDabY] += (s[kStateY] - s[kStateDabY]) * dabFac;

    s[kStateSlowSpeed1] += (speed - s[kStateSlowSpeed1]) * (1.0f - Decay(m_values[kSettingSpeed1Slowness], dt));
    s[kStateSlowSpeed2] += (speed - s[kStateSlowSpeed2]) * (1.0f - Decay(m_values[kSettingSpeed2Slowness], dt));

    // The negated test also floors a NaN time constant at 0.002.
    float tc = std::exp(m_values[kSettingOffsetBySpeedSlowness] * 0.01f) - 1.0f;
    if (!(tc >= 0.002f)) tc = 0.002f;
    const float speedFac = 1.0f - Decay(tc, dt);
    s[kStateSlowDx] += (ndx - s[kStateSlowDx]) * speedFac;
    s[kStateSlowDy] += (ndy - s[kStateSlowDy]) * speedFac;

    float ux = dx / baseRadius;
    float uy = dy / baseRadius;
    const float step = std::hypot(ux, uy);
    const float filter = std::exp(m_values[kSettingDirectionFilter] * 0.5f) - 1.0f;
    const float dirFac = 1.0f - Decay(filter, step);
    const float ddx = s[kStateDirectionDx];
    const float ddy = s[kStateDirectionDy];
    // If the move is nearer the opposite of the tracked direction, it is flipped. For example,
    // direction (1, 0) and move (-1, 0) compare 4 > 0 and flip, so only orientation is tracked.
    if ((ddx - ux) * (ddx - ux) + (ddy - uy) * (ddy - uy) > (ddx + ux) * (ddx + ux) + (ddy + uy) * (ddy + uy)) {
        ux = -ux;
        uy = -uy;
    }
    s[kStateDirectionDx] += (ux - s[kStateDirectionDx]) * dirFac;
    s[kStateDirectionDy] += (uy - s[kStateDirectionDy]) * dirFac;

    s[kStateCustom] += (m_values[kSettingCustomInput] - s[kStateCustom]) *
                       (1.0f - Decay(m_values[kSettingCustomInputSlowness], 0.1f));

    float& stroke = s[kStateStroke];
    // The stroke input grows with distance, scaled down exponentially by the duration setting.
    stroke += std::exp(-m_values[kSettingStrokeDurationLogarithmic]) * distance;
    if (stroke < 0.0f) stroke = 0.0f;
    // For example, a hold time of 0 wraps at 1, so 1.3 becomes 0.3. Above 10.9 the stroke holds at
    // 1 instead.
    const float wrap = m_values[kSettingStrokeHoldtime] + 1.0f;
    if (stroke > wrap) {
        if (wrap > 10.9f) {
            stroke = 1.0f;
        } else {
            stroke = std::fmod(stroke, wrap);
            if (stroke < 0.0f) stroke = 0.0f;
        }
    }
    // A hold time of -1 wraps by 0, and an infinite distance has no remainder.
    if (!std::isfinite(stroke)) stroke = 0.0f;

    // The next DabsOwed call measures spacing with this radius.
    s[kStateRadius] = ClampNaNSafe(std::exp(m_values[kSettingRadiusLogarithmic]), 0.2f, 80.0f);
    s[kStateEllipseRatio] = m_values[kSettingEllipticalDabRatio];
    s[kStateEllipseAngle] = m_values[kSettingEllipticalDabAngle];
}

// Paints one dab from the current state and computed values, and also gathers smudge colour. It
// always returns true.
bool HardPen::EmitDab(PaintCanvas* canvas) {
    float* s = m_states.data();
    float* val = m_values.data();

    // Opacity.
    if (val[kSettingOpaque] < 0.0f) val[kSettingOpaque] = 0.0f;
    float opacity = ClampNaNSafe(val[kSettingOpaqueMultiply] * val[kSettingOpaque], 0.0f, 1.0f);
    if (val[kSettingOpaqueLinearize] != 0.0f) {
        // d overlapping dabs together reach the opacity.
        float d = (Base(kSettingDabsPerActualRadius) + Base(kSettingDabsPerBasicRadius)) * 2.0f;
        if (d < 1.0f) d = 1.0f;
        d = 1.0f + Base(kSettingOpaqueLinearize) * (d - 1.0f);
        // With d overlapping dabs, each gets 1-(1-opacity)^(1/d). For example, 0.5 with d=2 gives
        // 0.293, and two such dabs together give 1-0.707² = 0.5.
        opacity = 1.0f - std::pow(1.0f - opacity, 1.0f / d);
    }

    // Position.
    float x = s[kStateDabX];
    float y = s[kStateDabY];
    const float baseRadius = std::exp(Base(kSettingRadiusLogarithmic));
    // The dab leads or trails along the filtered velocity, scaled by the base radius.
    if (val[kSettingOffsetBySpeed] != 0.0f) {
        x += s[kStateSlowDx] * val[kSettingOffsetBySpeed] * 0.1f * baseRadius;
        y += s[kStateSlowDy] * val[kSettingOffsetBySpeed] * 0.1f * baseRadius;
    }
    if (val[kSettingOffsetByRandom] != 0.0f) {
        const float amp = std::max(0.0f, val[kSettingOffsetByRandom]);
        x += m_rng.NextGaussian() * amp * baseRadius;
        y += m_rng.NextGaussian() * amp * baseRadius;
    }

    // Radius.
    float radius = s[kStateRadius];
    if (val[kSettingRadiusByRandom] != 0.0f) {
        // The random radius varies around the computed log radius. When it is larger than the
        // state radius, opacity falls by the squared ratio, e.g. 4 against 8 gives 0.25.
        float r = std::exp(m_rng.NextGaussian() * val[kSettingRadiusByRandom] + val[kSettingRadiusLogarithmic]);
        r = r > 80.0f ? 80.0f : ClampNaNSafe(r, 0.2f, 80.0f);
        const float k = (s[kStateRadius] / r) * (s[kStateRadius] / r);
        if (k <= 1.0f) opacity *= k;
        radius = r;
    }

    // Colour: the base values; curves on the colour settings have no effect.
    float h = Base(kSettingColorH);
    float sat = Base(kSettingColorS);
    float v = Base(kSettingColorV);
    float eraserAlpha = 1.0f;
    // Mixes the brush colour with the smudge state, which holds premultiplied colour, so dividing
    // by the mixed alpha recovers a plain colour.
    if (val[kSettingSmudge] > 0.0f) {
        float r = h, g = sat, b = v;
        HsvToRgb(&r, &g, &b);
        const float f = std::min(1.0f, val[kSettingSmudge]);
        eraserAlpha = ClampNaNSafe(s[kStateSmudgeAlpha] * f + (1.0f - f), 0.0f, 1.0f);
        if (eraserAlpha > 0.0f) {
            r = (s[kStateSmudgeRed] * f + (1.0f - f) * r) / eraserAlpha;
            g = (s[kStateSmudgeGreen] * f + (1.0f - f) * g) / eraserAlpha;
            b = (s[kStateSmudgeBlue] * f + (1.0f - f) * b) / eraserAlpha;
        } else {
            // A zero alpha leaves nothing to divide out, so a fixed colour is used instead.
            r = 1.0f;
            g = 0.0f;
            b = 0.0f;
        }
        RgbToHsv(&r, &g, &b);
        h = r;
        sat = g;
        v = b;
    }

    // Smudge pick-up, after the mixing: a dab paints with what the dabs
    // before it gathered. The outputs start defined whatever the canvas writes.
    if (val[kSettingSmudgeLength] < 1.0f &&
        (val[kSettingSmudge] != 0.0f || m_mappings.mappings[kSettingSmudge].curvesInUse != 0) && canvas != nullptr &&
        std::isfinite(x) && std::isfinite(y)) {
        float sampleRadius = radius * std::exp(val[kSettingSmudgeRadiusLog]);
        sampleRadius = sampleRadius > 80.0f ? 80.0f : ClampNaNSafe(sampleRadius, 0.2f, 80.0f);
        const float f = std::max(0.0f, val[kSettingSmudgeLength]);
        // These defaults are set before the call, so the mix below reads defined values whatever
        // SampleColor writes.
        float r = 0.0f, g = 1.0f, b = 0.0f, a = 0.0f;
        // Adding 0.5 before truncating picks the nearest pixel for non-negative positions.
        canvas->SampleColor(gfx::TruncToInt(x + 0.5f), gfx::TruncToInt(y + 0.5f), sampleRadius, &r, &g, &b,
                            &a);
        // The work is counted over the square the sample can touch, e.g. radius 10 gives side 23
        // and 23·23·4 = 2116.
        const std::int64_t side = static_cast<std::int64_t>(2.0f * sampleRadius) + 3;
        m_sampleWork += side * side * kSampledPixelWork;
        // A higher smudge length keeps more of the old colour. Colour is stored premultiplied by
        // the sampled alpha.
        s[kStateSmudgeAlpha] = ClampNaNSafe((1.0f - f) * a + f * s[kStateSmudgeAlpha], 0.0f, 1.0f);
        s[kStateSmudgeRed] = (1.0f - f) * r * a + f * s[kStateSmudgeRed];
        s[kStateSmudgeGreen] = (1.0f - f) * g * a + f * s[kStateSmudgeGreen];
        s[kStateSmudgeBlue] = (1.0f - f) * b * a + f * s[kStateSmudgeBlue];
    }

    if (val[kSettingEraser] != 0.0f) eraserAlpha = (1.0f - val[kSettingEraser]) * eraserAlpha;

    h += val[kSettingChangeColorH];
    sat += val[kSettingChangeColorHsvS];
    v += val[kSettingChangeColorV];

    // Lightness and HSL saturation changes need a round trip HSV→RGB→HSL and back again.
    if (val[kSettingChangeColorL] != 0.0f || val[kSettingChangeColorHslS] != 0.0f) {
        HsvToRgb(&h, &sat, &v);
        RgbToHsl(&h, &sat, &v);
        v += val[kSettingChangeColorL];
        sat += val[kSettingChangeColorHslS];
        HslToRgb(&h, &sat, &v);
        RgbToHsv(&h, &sat, &v);
    }
    // From here h, sat and v hold red, green and blue.
    HsvToRgb(&h, &sat, &v);

    HardPenShape shape(x, y, radius, h, sat, v, opacity, val[kSettingHardness], eraserAlpha,
                       s[kStateEllipseRatio], s[kStateEllipseAngle]);
    // Reusing the pen's buffer avoids allocating pixels for every dab.
    shape.UseBuffer(&m_dabBuffer);
    m_sampleWork += kDabWork;
    // Counts only the part of the box inside the canvas, e.g. a box at x=-10 with width 30 on a
    // 100-wide canvas counts min(20, 100) - 0 = 20 columns.
    if (canvas != nullptr && shape.Prepare()) {
        // The part of the box on the canvas, as Render clips it.
        const std::int64_t width = std::clamp<std::int64_t>(
            std::min<std::int64_t>(std::int64_t{shape.BoxX()} + shape.BoxWidth(), canvas->GetWidth()) -
                std::max(shape.BoxX(), 0),
            0, canvas->GetWidth());
        const std::int64_t height = std::clamp<std::int64_t>(
            std::min<std::int64_t>(std::int64_t{shape.BoxY()} + shape.BoxHeight(), canvas->GetHeight()) -
                std::max(shape.BoxY(), 0),
            0, canvas->GetHeight());
        m_sampleWork += width * height;
    }
    shape.Render(canvas);
    return true;
}

}  // namespace kelm
