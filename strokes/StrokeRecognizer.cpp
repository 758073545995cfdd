/*
 * Picks a template for an analysed stroke by narrowing the database's templates step by step. The
 * first filter is the stroke's long-segment codes and the second is matching start and end
 * attribute fields. Among several survivors, start and end side decide next, then a score. The
 * score adds a length-ratio distance to a gap-pattern distance, comparing the template's major
 * segments with the stroke's long ones. Whenever a filter leaves nothing, the database's fallback
 * table decides.
 */
#include "strokes/StrokeRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "strokes/CStroke.h"
#include "strokes/StrokeTemplateDatabase.h"

namespace kelm {

namespace {

// Six attribute fields must all agree: start and end reverse, start and end turn, endFlag3 and
// endNone.
bool SameSixBytes(const StrokeTemplate& t, const CStroke& s) {
    return t.startReverse == s.startReverse && t.startTurn == s.startTurn && t.endReverse == s.endReverse &&
           t.endTurn == s.endTurn && t.endFlag3 == s.endFlag3 && t.endNone == s.endNone;
}

// The six-field test without the two turn fields.
bool SameFourBytes(const StrokeTemplate& t, const CStroke& s) {
    return t.startReverse == s.startReverse && t.endReverse == s.endReverse && t.endFlag3 == s.endFlag3 &&
           t.endNone == s.endNone;
}

// The differences of 0, the positions of the flagged items, and the count.
template <typename Items, typename Flag>
std::vector<int> GapPattern(const Items& items, Flag flagged) {
    // Flags at items 1 and 3 of five give 1, then 2, then 5 - 3 = 2, so [1, 2, 2]; with no flags
    // the pattern is just the item count.
    std::vector<int> gaps;
    int previous = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (flagged(items[i])) {
            gaps.push_back(static_cast<int>(i) - previous);
            previous = static_cast<int>(i);
        }
    }
    gaps.push_back(static_cast<int>(items.size()) - previous);
    return gaps;
}

std::vector<double> TemplateRatios(const StrokeTemplate& tpl) {
    double total = 0.0;
    // The total covers every segment, major or not, while only majors yield a ratio.
    for (const TemplateSegment& s : tpl.segments) total += s.pathLength;
    std::vector<double> ratios;
    for (const TemplateSegment& s : tpl.segments) {
        // A template without length has no proportions to compare.
        if (s.major) ratios.push_back(total != 0.0 ? s.pathLength / total : 0.0);
    }
    return ratios;
}

}  // namespace

double LengthRatioDistance(std::span<const double> strokeRatios, const StrokeTemplate& tpl) {
    const std::vector<double> r = TemplateRatios(tpl);
    // Only the ratios both sides have are compared; extra ones on either side add nothing.
    const std::size_t n = std::min(r.size(), strokeRatios.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += std::fabs(strokeRatios[i] - r[i]);
    return sum;
}

double GapPatternDistance(std::span<const int> g, const StrokeTemplate& tpl) {
    std::vector<int> h;
    if (tpl.segments.empty()) {
        h.push_back(0);
    } else {
        h = GapPattern(tpl.segments, [](const TemplateSegment& s) { return s.major != 0; });
    }
    const int m = static_cast<int>(h.size());
    const int n = static_cast<int>(g.size());
    if (n == 0) return 0.0;
    // The last compared position absorbs the longer side's remainder. For example, h = [1, 2, 2]
    // against g = [3] gives k = 0 and no prefix, and the rest is |1 + 2 + 2 - 3| = 2, which
    // becomes 0.2 after scaling.
    const int k = std::min(m, n) - 1;
    double prefix = 0.0;
    for (int i = 0; i < k; ++i) prefix += std::abs(h[static_cast<std::size_t>(i)] - g[static_cast<std::size_t>(i)]);
    const int j = std::max(k, 0);
    double rest;
    if (m > n) {
        long long sum = 0;
        for (int i = j; i < m; ++i) sum += h[static_cast<std::size_t>(i)];
        rest = std::fabs(static_cast<double>(sum - g[static_cast<std::size_t>(j)]));
    } else {
        long long sum = 0;
        for (int i = j; i < n; ++i) sum += g[static_cast<std::size_t>(i)];
        rest = std::fabs(static_cast<double>(sum - h[static_cast<std::size_t>(j)]));
    }
    return (prefix + rest) * 0.1;
}

int StrokeRecognizer::Recognize(const CStroke& stroke) const {
    std::vector<std::int32_t> codes;
    stroke.GetLongSegmentCodes(codes);
    const std::vector<int> candidates = m_database->FindByCodes(codes);
    if (candidates.empty()) return LookupFallback(stroke);

    const auto& templates = m_database->Templates();
    std::vector<int> selected;
    if (candidates.size() == 1) {
        selected = candidates;
    } else {
        for (int c : candidates) {
            if (SameSixBytes(templates[static_cast<std::size_t>(c)], stroke)) selected.push_back(c);
        }
        const bool startsShort = !stroke.segments.empty() && !stroke.segments.front().longFlag;
        // The four-field test is tried only when the six-field test kept nothing and the stroke
        // begins with a short segment.
        if (selected.empty() && startsShort) {
            for (int c : candidates) {
                if (SameFourBytes(templates[static_cast<std::size_t>(c)], stroke)) selected.push_back(c);
            }
        }
    }
    if (selected.empty()) return LookupFallback(stroke);
    // A single survivor is returned without scoring.
    if (selected.size() == 1) return selected.front();
    return ScoreCandidates(stroke, selected);
}

int StrokeRecognizer::LookupFallback(const CStroke& stroke) const {
    // Entries are tried in table order, and the first whose four fields all match wins.
    for (const TemplateFallbackEntry& e : m_database->Fallbacks()) {
        if (e.startSide == stroke.startSide && e.startReverse == stroke.startReverse && e.endSide == stroke.endSide &&
            e.endReverse == stroke.endReverse) {
            return e.templatePosition;
        }
    }
    return -3;
}

int StrokeRecognizer::ScoreCandidates(const CStroke& stroke, std::span<const int> candidates) const {
    const auto& templates = m_database->Templates();
    std::vector<int> sided;
    for (int c : candidates) {
        const StrokeTemplate& t = templates[static_cast<std::size_t>(c)];
        if (t.startSide == stroke.startSide && t.endSide == stroke.endSide) sided.push_back(c);
    }
    // A single side match decides outright; with no side match, every candidate is scored.
    if (sided.size() == 1) return sided.front();
    if (sided.empty()) sided.assign(candidates.begin(), candidates.end());

    std::vector<double> ratios;
    for (const StrokeSegment& s : stroke.segments) {
        // Each long segment's curve length as a share of the whole stroke's total length.
        if (s.longFlag) ratios.push_back(s.curveLength / static_cast<double>(stroke.totalLength));
    }
    const std::vector<int> gaps = GapPattern(stroke.segments, [](const StrokeSegment& s) { return s.longFlag != 0; });

    // The strict comparison keeps the earlier of two equal scores. A candidate is chosen only if
    // it scores below 99999; otherwise -1 is returned.
    double best = 99999.0;
    int result = -1;
    for (int c : sided) {
        const StrokeTemplate& t = templates[static_cast<std::size_t>(c)];
        const double d = LengthRatioDistance(ratios, t) + GapPatternDistance(gaps, t);
        if (d < best) {
            best = d;
            result = c;
        }
    }
    return result;
}

}  // namespace kelm
