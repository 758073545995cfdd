/*
 * Lists the brush settings as an enum and as a compile-time table of names, constant flags and
 * value ranges. The enum values index both the table and the per-setting mapping array of
 * BrushMappingSet, so an entry's position, its index field and its enum value must agree. Adding a
 * setting means extending the enum before kBrushSettingCount and adding the table row at the same
 * position.
 */
#pragma once

#include <array>
#include <string_view>

namespace kelm {

// The brush settings, in table order.
enum BrushSettingIndex : int {
    // The values run 0..38 in table order and serve directly as array positions.
    kSettingOpaque = 0,
    kSettingOpaqueMultiply,
    kSettingOpaqueLinearize,
    kSettingRadiusLogarithmic,
    kSettingHardness,
    kSettingDabsPerBasicRadius,
    kSettingDabsPerActualRadius,
    kSettingDabsPerSecond,
    kSettingRadiusByRandom,
    kSettingSpeed1Slowness,
    kSettingSpeed2Slowness,
    // The two gamma settings must stay adjacent because UpdateSpeedMapping reads
    // kSettingSpeed1Gamma + k for k = 0 and 1.
    kSettingSpeed1Gamma,
    kSettingSpeed2Gamma,
    kSettingOffsetByRandom,
    kSettingOffsetBySpeed,
    kSettingOffsetBySpeedSlowness,
    kSettingSlowTracking,
    kSettingSlowTrackingPerDab,
    kSettingTrackingNoise,
    kSettingColorH,
    kSettingColorS,
    kSettingColorV,
    kSettingChangeColorH,
    kSettingChangeColorL,
    kSettingChangeColorHslS,
    kSettingChangeColorV,
    kSettingChangeColorHsvS,
    kSettingSmudge,
    kSettingSmudgeLength,
    kSettingSmudgeRadiusLog,
    kSettingEraser,
    kSettingStrokeThreshold,
    kSettingStrokeDurationLogarithmic,
    kSettingStrokeHoldtime,
    kSettingCustomInput,
    kSettingCustomInputSlowness,
    kSettingEllipticalDabRatio,
    kSettingEllipticalDabAngle,
    kSettingDirectionFilter,
    // Equals 39, the number of settings; it sizes the table and the mapping array.
    kBrushSettingCount
};

// One brush setting. The constant flag marks settings whose base value the
// engine uses directly; it is data only. Minimum and maximum bound only the
// width and colour setters; text and engine never clamp to them.
struct BrushSettingDef {
    // Equals the entry's position in kBrushSettingDefs.
    int index = 0;
    // Points at a string literal, so the view stays valid for the whole program.
    std::string_view name;
    bool constant = false;
    float minimum = 0.0f;
    // Each table row gives the values in field order: index, name, constant, minimum, default,
    // maximum.
    float defaultValue = 0.0f;
    float maximum = 0.0f;
    // Omitted by every table row, so it takes its initializer of 0.
    float current = 0.0f;
};

using BrushSettingTable = std::array<BrushSettingDef, kBrushSettingCount>;

// The fixed setting table, built at compile time; current values are 0.
inline constexpr BrushSettingTable kBrushSettingDefs = {{
    {kSettingOpaque, "opaque", false, 0.0f, 1.0f, 2.0f},
    {kSettingOpaqueMultiply, "opaque_multiply", false, 0.0f, 0.0f, 2.0f},
    {kSettingOpaqueLinearize, "opaque_linearize", true, 0.0f, 0.9f, 2.0f},
    {kSettingRadiusLogarithmic, "radius_logarithmic", false, -2.0f, 2.0f, 5.0f},
    {kSettingHardness, "hardness", false, 0.0f, 0.8f, 1.0f},
    {kSettingDabsPerBasicRadius, "dabs_per_basic_radius", true, 0.0f, 0.0f, 6.0f},
    {kSettingDabsPerActualRadius, "dabs_per_actual_radius", true, 0.0f, 2.0f, 6.0f},
    {kSettingDabsPerSecond, "dabs_per_second", true, 0.0f, 0.0f, 80.0f},
    {kSettingRadiusByRandom, "radius_by_random", false, 0.0f, 0.0f, 1.5f},
    {kSettingSpeed1Slowness, "speed1_slowness", false, 0.0f, 0.04f, 0.2f},
    {kSettingSpeed2Slowness, "speed2_slowness", false, 0.0f, 0.8f, 3.0f},
    {kSettingSpeed1Gamma, "speed1_gamma", true, -8.0f, 4.0f, 8.0f},
    {kSettingSpeed2Gamma, "speed2_gamma", true, -8.0f, 4.0f, 8.0f},
    {kSettingOffsetByRandom, "offset_by_random", false, 0.0f, 0.0f, 2.0f},
    {kSettingOffsetBySpeed, "offset_by_speed", false, -3.0f, 0.0f, 3.0f},
    {kSettingOffsetBySpeedSlowness, "offset_by_speed_slowness", false, 0.0f, 1.0f, 15.0f},
    {kSettingSlowTracking, "slow_tracking", true, 0.0f, 0.0f, 10.0f},
    {kSettingSlowTrackingPerDab, "slow_tracking_per_dab", false, 0.0f, 0.0f, 10.0f},
    {kSettingTrackingNoise, "tracking_noise", true, 0.0f, 0.0f, 12.0f},
    {kSettingColorH, "color_h", true, 0.0f, 0.0f, 1.0f},
    {kSettingColorS, "color_s", true, -0.5f, 0.0f, 1.5f},
    {kSettingColorV, "color_v", true, -0.5f, 0.0f, 1.5f},
    {kSettingChangeColorH, "change_color_h", false, -2.0f, 0.0f, 2.0f},
    {kSettingChangeColorL, "change_color_l", false, -2.0f, 0.0f, 2.0f},
    {kSettingChangeColorHslS, "change_color_hsl_s", false, -2.0f, 0.0f, 2.0f},
    {kSettingChangeColorV, "change_color_v", false, -2.0f, 0.0f, 2.0f},
    {kSettingChangeColorHsvS, "change_color_hsv_s", false, -2.0f, 0.0f, 2.0f},
    {kSettingSmudge, "smudge", false, 0.0f, 0.0f, 1.0f},
    {kSettingSmudgeLength, "smudge_length", false, 0.0f, 0.5f, 1.0f},
    {kSettingSmudgeRadiusLog, "smudge_radius_log", false, -1.6f, 0.0f, 1.6f},
    {kSettingEraser, "eraser", false, 0.0f, 0.0f, 1.0f},
    {kSettingStrokeThreshold, "stroke_threshold", true, 0.0f, 0.0f, 0.5f},
    {kSettingStrokeDurationLogarithmic, "stroke_duration_logarithmic", false, -1.0f, 4.0f, 7.0f},
    {kSettingStrokeHoldtime, "stroke_holdtime", false, 0.0f, 0.0f, 10.0f},
    {kSettingCustomInput, "custom_input", false, -5.0f, 0.0f, 5.0f},
    {kSettingCustomInputSlowness, "custom_input_slowness", false, 0.0f, 0.0f, 10.0f},
    {kSettingEllipticalDabRatio, "elliptical_dab_ratio", false, 1.0f, 1.0f, 10.0f},
    {kSettingEllipticalDabAngle, "elliptical_dab_angle", false, 0.0f, 90.0f, 180.0f},
    {kSettingDirectionFilter, "direction_filter", false, 0.0f, 2.0f, 10.0f},
}};

}  // namespace kelm
