#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "strokes/StrokeTemplate.h"

namespace kelm {

// One loaded template set. A template index, everywhere in stroke
// recognition, is a position in Templates().
class StrokeTemplateDatabase {
public:
    StrokeTemplateDatabase() = default;

    // Empties templates, groups and fallback entries; the root id stays.
    void Clear();
    // Root index and the fallback entries' template positions.
    void BuildIndex();
    // Drops the zero-width points at the far ends of heads and tails.
    void TrimProfiles();
    // Indexes of the templates with a code sequence equal to codes, in order.
    std::vector<int> FindByCodes(std::span<const std::int32_t> codes) const;

    const std::vector<StrokeTemplate>& Templates() const { return m_templates; }
    const std::vector<TemplateGroup>& Groups() const { return m_groups; }
    const std::vector<TemplateFallbackEntry>& Fallbacks() const { return m_fallbacks; }
    int GetTemplateCount() const { return static_cast<int>(m_templates.size()); }
    std::int32_t GetRootId() const { return m_rootId; }
    std::int32_t GetRootIndex() const { return m_rootIndex; }

    // The set id the generator last asked for; none before the first request.
    std::optional<std::int32_t> GetSetId() const { return m_setId; }
    void SetSetId(std::int32_t setId) { m_setId = setId; }

    // For the reader.
    std::vector<StrokeTemplate>& MutableTemplates() { return m_templates; }
    std::vector<TemplateGroup>& MutableGroups() { return m_groups; }
    std::vector<TemplateFallbackEntry>& MutableFallbacks() { return m_fallbacks; }
    std::int32_t& MutableRootId() { return m_rootId; }

private:
    std::optional<std::int32_t> m_setId;
    std::vector<TemplateGroup> m_groups;
    std::vector<StrokeTemplate> m_templates;
    std::vector<TemplateFallbackEntry> m_fallbacks;
    std::int32_t m_rootId = -1;
    std::int32_t m_rootIndex = -1;
};

}  // namespace kelm
