#pragma once

namespace kelm {

// The module's registration texts (string table ids 1 to 3).
inline constexpr const char* kIdsKELMPenCtrl = "KELMPen 控件";
inline constexpr const char* kIdsKELMPenPropPage = "KELMPen 属性页";
inline constexpr const char* kIdsKELMPenPropActionPage = "KELMPen 属性页";

// The component categories' descriptions registered with the control.
inline constexpr const char* kSafeForInitializingDescription = "Controls safely initializable from persistent data!";
inline constexpr const char* kSafeForScriptingDescription = "Controls safely scriptable!";

}  // namespace kelm
