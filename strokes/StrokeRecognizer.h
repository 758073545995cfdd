#pragma once

#include <span>
#include <vector>

namespace kelm {

class CStroke;
class StrokeTemplateDatabase;
struct StrokeTemplate;

// Chooses the template of the loaded set that an analysed stroke is drawn
// with: by its long-segment codes, then its start and end attributes, then
// the proportions and spacing of its long segments; a fallback table of the
// set decides when the codes or attributes rule everything out.
class StrokeRecognizer {
public:
    explicit StrokeRecognizer(const StrokeTemplateDatabase* database) : m_database(database) {}

    // A template index; -1 when the chosen fallback names a template the set
    // lacks or nothing scored; -3 when no fallback entry matches.
    int Recognize(const CStroke& stroke) const;
    // The template position of the first matching fallback entry (-1 when
    // its template is missing), or -3.
    int LookupFallback(const CStroke& stroke) const;
    // The best-scoring candidate, or -1.
    int ScoreCandidates(const CStroke& stroke, std::span<const int> candidates) const;

private:
    const StrokeTemplateDatabase* m_database;
};

// Sum of |s[i] - r[i]| over the long-segment length ratios both have.
double LengthRatioDistance(std::span<const double> strokeRatios, const StrokeTemplate& tpl);
// How far apart the long segments lie among the short ones, and how the
// segment counts differ.
double GapPatternDistance(std::span<const int> strokeGaps, const StrokeTemplate& tpl);

}  // namespace kelm
