#pragma once

namespace kelm {

// Pen type numbers, as returned by KELMPen::GetType and stored in recordings.
constexpr int kPenTypeChinese = 1;
constexpr int kPenTypeChineseFill = 11;
constexpr int kPenTypeChineseTrack = 12;
constexpr int kPenTypeSpeed = 13;
constexpr int kPenTypeGlint = 14;
constexpr int kPenTypeHardPen = 22;
constexpr int kPenTypePencil = 23;
constexpr int kPenTypeBrush = 26;
constexpr int kPenTypePastel = 27;
constexpr int kPenTypeCalligraphy = 28;
constexpr int kPenTypeModelling = 29;
constexpr int kPenTypeKnife = 30;
constexpr int kPenTypeBeamlight = 31;
constexpr int kPenTypeWaterColor = 32;
constexpr int kPenTypeEraser = 101;

// Properties type ids (two classes share 3).
constexpr int kPropertiesTypeSpeed = 1;
constexpr int kPropertiesTypeChinese = 2;
constexpr int kPropertiesTypeTrack = 3;
constexpr int kPropertiesTypeHardPen = 3;

}  // namespace kelm
