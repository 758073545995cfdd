#pragma once

#include <cstdint>
#include <span>

namespace kelm::templates {

// The stored bytes of the two built-in stroke-template sets, made at build
// time by GenerateStrokeTemplateSets. Constant for the life of the process.
std::span<const std::uint8_t> StrokeTemplateSet3();
std::span<const std::uint8_t> StrokeTemplateSet4();

}  // namespace kelm::templates
