#include "strokes/StrokeTemplateDatabase.h"

#include <algorithm>
#include <unordered_map>

namespace kelm {

void StrokeTemplateDatabase::Clear() {
    m_templates.clear();
    m_groups.clear();
    m_fallbacks.clear();
}

void StrokeTemplateDatabase::BuildIndex() {
    // The last template with an id is the one an id names. Through a table
    // of ids, so that a set of many templates and fallback entries indexes in
    // time linear in its size.
    std::unordered_map<std::int32_t, std::int32_t> lastWithId;
    lastWithId.reserve(m_templates.size());
    for (std::size_t i = 0; i < m_templates.size(); ++i) {
        lastWithId[m_templates[i].id] = static_cast<std::int32_t>(i);
    }
    m_rootIndex = -1;
    if (const auto root = lastWithId.find(m_rootId); root != lastWithId.end()) m_rootIndex = root->second;
    for (TemplateFallbackEntry& entry : m_fallbacks) {
        if (const auto found = lastWithId.find(entry.templateId); found != lastWithId.end()) {
            entry.templatePosition = found->second;
        }
    }
}

namespace {

bool HasWidth(const ProfilePoint& p) { return p.w1 > 0.0 || p.w2 > 0.0; }
// Not the negation of HasWidth: a width that is not a number is neither.
bool HasNoWidth(const ProfilePoint& p) { return p.w1 <= 0.0 && p.w2 <= 0.0; }

void TrimHead(TemplateSegment& segment) {
    auto& head = segment.head;
    const auto first = std::find_if(head.begin(), head.end(), HasWidth);
    if (first == head.begin()) return;
    if (first == head.end()) {
        // No point has a width: the head goes, its length stays.
        head.clear();
        return;
    }
    const double oldT = head.front().t;
    head.erase(head.begin(), first);
    segment.headLength = segment.headLength * head.front().t / oldT;
}

void TrimTail(TemplateSegment& segment) {
    auto& tail = segment.tail;
    const auto kept = std::find_if_not(tail.rbegin(), tail.rend(), HasNoWidth);
    if (kept == tail.rbegin()) return;
    if (kept == tail.rend()) {
        tail.clear();
        return;
    }
    const double oldT = tail.back().t;
    tail.erase(kept.base(), tail.end());
    segment.tailLength = tail.back().t * segment.tailLength / oldT;
}

}  // namespace

void StrokeTemplateDatabase::TrimProfiles() {
    for (StrokeTemplate& tpl : m_templates) {
        for (TemplateSegment& segment : tpl.segments) {
            TrimHead(segment);
            TrimTail(segment);
        }
    }
}

std::vector<int> StrokeTemplateDatabase::FindByCodes(std::span<const std::int32_t> codes) const {
    std::vector<int> result;
    for (std::size_t i = 0; i < m_templates.size(); ++i) {
        for (const auto& sequence : m_templates[i].codeSequences) {
            if (std::equal(sequence.begin(), sequence.end(), codes.begin(), codes.end())) {
                result.push_back(static_cast<int>(i));
                break;
            }
        }
    }
    return result;
}

}  // namespace kelm
