/*
 * Paints a template along an analysed stroke. Render cuts the segments of both the stroke and the
 * template into runs that each end at a long or major segment, and takes a scale from the first
 * lead-in segments. It then pairs runs from both ends, joining the surplus middle runs of the
 * longer side into one. Each run pair splits into lead, majors and trail, which are paired segment
 * by segment. Leftovers on one side are merged into one segment before DrawSegment paints them,
 * and batched dabs are flushed once at the end.
 */
#include "strokes/StrokeRenderer.h"

#include <cmath>

#include "pens/SafeNumbers.h"
#include "pens/TrackMeasure.h"
#include "platform/gfx/Graphics.h"
#include "strokes/CStroke.h"

namespace kelm {

namespace {

template <typename Flag>
std::vector<StrokeRenderer::Run> CutRuns(int count, Flag closesRun) {
    std::vector<StrokeRenderer::Run> runs;
    StrokeRenderer::Run current;
    for (int i = 0; i < count; ++i) {
        current.push_back(i);
        if (closesRun(i)) {
            runs.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        if (runs.empty()) {
            runs.push_back(std::move(current));
        } else {
            runs.back().insert(runs.back().end(), current.begin(), current.end());
        }
    }
    return runs;
}

StrokeRenderer::Run Join(const std::vector<StrokeRenderer::Run>& runs, int from, int to) {
    StrokeRenderer::Run joined;
    for (int r = from; r <= to; ++r) joined.insert(joined.end(), runs[r].begin(), runs[r].end());
    return joined;
}

template <typename Flag>
void Split(const StrokeRenderer::Run& run, Flag isLong, StrokeRenderer::Run& lead, StrokeRenderer::Run& majors,
           StrokeRenderer::Run& trail) {
    // Run [4, 5, 6, 7] with 5 and 6 long splits into lead [4], majors [5, 6] and trail [7]. Short
    // segments between the first and last long one stay in majors, and a run with no long segment
    // is all lead.
    int first = -1;
    int last = -1;
    for (int i = 0; i < static_cast<int>(run.size()); ++i) {
        if (isLong(run[i])) {
            if (first < 0) first = i;
            last = i;
        }
    }
    lead.clear();
    majors.clear();
    trail.clear();
    if (first < 0) {
        lead = run;
        return;
    }
    lead.assign(run.begin(), run.begin() + first);
    majors.assign(run.begin() + first, run.begin() + last + 1);
    trail.assign(run.begin() + last + 1, run.end());
}

}  // namespace

StrokeSegment& StrokeRenderer::StrokeSeg(int index) { return m_stroke->segments[static_cast<std::size_t>(index)]; }

const TemplateSegment& StrokeRenderer::TemplateSeg(int index) const {
    return m_template->segments[static_cast<std::size_t>(index)];
}

int StrokeRenderer::Render(CStroke& stroke, const StrokeTemplate& tpl) {
    // Per-render state is reset, and the helpers read the stroke and template through these two
    // pointers.
    m_g = 1.0;
    m_firstDab = true;
    m_dabCount = 0;
    m_stroke = &stroke;
    m_template = &tpl;

    const std::vector<Run> strokeRuns =
        CutRuns(static_cast<int>(stroke.segments.size()), [&](int i) { return StrokeSeg(i).longFlag != 0; });
    const std::vector<Run> templateRuns =
        CutRuns(static_cast<int>(tpl.segments.size()), [&](int i) { return TemplateSeg(i).major != 0; });
    if (strokeRuns.empty() || templateRuns.empty()) return 0;

    ComputeScaleFactor(strokeRuns, templateRuns);
    m_thickenEnds = tpl.id >= 1002;
    // Widths that no canvas can show (or none at all), and lengths beyond
    // any canvas, are not drawn: their dabs would cover everything or
    // nothing. A length unit of 0 or less only moves the heads and tails
    // (onto the segment's ends, or past them); the bodies are still drawn.
    if (!(m_wScaled > 0.0 && m_wScaled <= kMaxUnitPixels && std::fabs(m_lScaled) <= kMaxUnitPixels)) return 0;

    // Dabs are batched only where filling them together is the same as one
    // by one: an opaque colour blended over an untransformed surface.
    m_batching = false;
    if (m_batchOpaque && m_graphics && (m_color >> 24) == 0xFF &&
        m_graphics->GetCompositingMode() == gfx::CompositingMode::SourceOver) {
        gfx::Matrix world;
        m_batching = m_graphics->GetTransform(&world) == gfx::Status::Ok && world.IsIdentity();
    }
    // Runs are paired alternately from the front and the back. With four stroke runs and three
    // template runs, (0, 0) is drawn, then (3, 2), then k = 1 meets j = 1 and the loop stops.
    // Stroke runs 1 and 2 are then joined and drawn against template run 1.
    int i = static_cast<int>(strokeRuns.size()) - 1;
    int j = static_cast<int>(templateRuns.size()) - 1;
    int k = 0;
    // A single stroke run skips the pairing and is drawn against all template runs joined into
    // one.
    if (i > 0) {
        while (true) {
            if (k >= j) break;
            RenderRunPair(strokeRuns[k], templateRuns[k]);
            ++k;
            if (k >= i || k >= j) break;
            RenderRunPair(strokeRuns[i], templateRuns[j]);
            --i;
            --j;
            if (k >= i) break;
        }
    }
    if (j - k > i - k) {
        RenderRunPair(strokeRuns[k], Join(templateRuns, k, j));
    } else if (j - k < i - k) {
        RenderRunPair(Join(strokeRuns, k, i), templateRuns[k]);
    } else {
        RenderRunPair(strokeRuns[k], templateRuns[k]);
    }
    // Dabs gathered while batching are filled before batching is switched off.
    FlushDabs();
    m_batching = false;
    return 0;
}

void StrokeRenderer::ComputeScaleFactor(const std::vector<Run>& strokeRuns, const std::vector<Run>& templateRuns) {
    m_scale = 1.0;
    m_wScaled = m_w;
    m_lScaled = m_l;
    if (strokeRuns.empty() || templateRuns.empty()) return;

    // The stroke's lead is the last short segment before the first long one in its first run; the
    // template's lead is found the same way.
    int strokeLead = -1;
    int strokeLong = -1;
    for (int index : strokeRuns.front()) {
        if (StrokeSeg(index).longFlag) {
            strokeLong = index;
            break;
        }
        strokeLead = index;
    }
    int templateLead = -1;
    int templateMajor = -1;
    for (int index : templateRuns.front()) {
        if (TemplateSeg(index).major) {
            templateMajor = index;
            break;
        }
        templateLead = index;
    }
    // If either side lacks a lead-in or a long segment in its first run, the scale stays 1.
    if (strokeLead < 0 || strokeLong < 0 || templateLead < 0 || templateMajor < 0) return;
    const double ts = TemplateSeg(templateLead).straightLength;
    if (!(ts > 0.0)) return;
    // The stroke lead's length in L units is divided by the template lead's length, then clamped
    // to m_scaleMin..m_scaleMax (0.6..1.1 as initialised). A 60-pixel lead with L = 40 against a
    // template lead of 1 gives 1.5, clamped to 1.1, so W = 40 becomes 44.
    double f = StrokeSeg(strokeLead).straightLength / m_l / ts;
    // A ratio that is not a number (no length unit) scales nothing.
    if (std::isnan(f)) return;
    if (f > m_scaleMax) {
        f = m_scaleMax;
    } else if (f < m_scaleMin) {
        f = m_scaleMin;
    }
    if (f != 1.0) {
        m_scale = f;
        m_wScaled = m_w * f;
        m_lScaled = m_l * f;
    }
}

void StrokeRenderer::SplitRuns(const Run& strokeRun, const Run& templateRun, Run& strokeLead, Run& strokeMajors,
                               Run& strokeTrail, Run& templateLead, Run& templateMajors, Run& templateTrail) const {
    Split(strokeRun, [&](int i) { return m_stroke->segments[static_cast<std::size_t>(i)].longFlag != 0; }, strokeLead,
          strokeMajors, strokeTrail);
    Split(templateRun, [&](int i) { return TemplateSeg(i).major != 0; }, templateLead, templateMajors,
          templateTrail);
    // A lead-in that only one side has is drawn as part of that side's long part.
    if (strokeLead.empty() && !templateLead.empty()) {
        templateMajors.insert(templateMajors.begin(), templateLead.begin(), templateLead.end());
    } else if (templateLead.empty() && !strokeLead.empty()) {
        strokeMajors.insert(strokeMajors.begin(), strokeLead.begin(), strokeLead.end());
    }
}

void StrokeRenderer::RenderRunPair(const Run& strokeRun, const Run& templateRun) {
    Run strokeLead, strokeMajors, strokeTrail, templateLead, templateMajors, templateTrail;
    SplitRuns(strokeRun, templateRun, strokeLead, strokeMajors, strokeTrail, templateLead, templateMajors,
              templateTrail);
    RenderPairwise(strokeLead, templateLead);
    // Templates with id 1000 or more may repeat one major along several long stroke segments;
    // lower ids pair majors strictly.
    if (m_template->id >= 1000) {
        RenderMajors(strokeMajors, templateMajors);
    } else {
        RenderPairwise(strokeMajors, templateMajors);
    }
    RenderPairwise(strokeTrail, templateTrail);
}

void StrokeRenderer::DrawPair(int strokeIndex, int templateIndex) {
    DrawSegment(StrokeSeg(strokeIndex), TemplateSeg(templateIndex));
}

namespace {

// Front and back pairs while both sides hold two or more.
template <typename Draw>
void PairFromBothEnds(StrokeRenderer::Run& s, StrokeRenderer::Run& t, Draw draw) {
    // Five against three pairs (s0, t0), then (s4, t2), and then t holds one segment and pairing
    // stops, leaving s1..s3 against t1.
    while (s.size() >= 2 && t.size() >= 2) {
        draw(s.front(), t.front());
        s.pop_front();
        t.pop_front();
        if (s.size() < 2 || t.size() < 2) break;
        draw(s.back(), t.back());
        s.pop_back();
        t.pop_back();
    }
}

}  // namespace

void StrokeRenderer::RenderPairwise(Run& s, Run& t) {
    PairFromBothEnds(s, t, [&](int a, int b) { DrawPair(a, b); });
    // After pairing, at most one side still holds two or more segments; a single segment facing
    // several is drawn against those several merged into one.
    if (s.size() == 1) {
        if (t.size() == 1) {
            DrawPair(s.front(), t.front());
        } else if (t.size() > 1) {
            const TemplateSegment merged = MergeTemplateSegments(t);
            DrawSegment(StrokeSeg(s.front()), merged);
        }
    } else if (s.size() > 1 && t.size() == 1) {
        const std::unique_ptr<StrokeSegment> merged = MergeStrokeSegments(s);
        DrawSegment(*merged, TemplateSeg(t.front()));
    }
    // The runs are consumed in place, so callers see them empty afterwards.
    s.clear();
    t.clear();
}

void StrokeRenderer::RenderMajors(Run& s, Run& t) {
    PairFromBothEnds(s, t, [&](int a, int b) { DrawPair(a, b); });
    if (s.size() > 1 && t.size() == 1) {
        // One template major repeated along the stroke's long segments.
        const TemplateSegment& major = TemplateSeg(t.front());
        // Short segments wait in pending and are merged with the next long one. For short a, long
        // b, long c and short d, this draws a+b, then c, then d alone as a merged segment.
        Run pending;
        for (int index : s) {
            if (!StrokeSeg(index).longFlag) {
                pending.push_back(index);
            } else if (pending.empty()) {
                DrawSegment(StrokeSeg(index), major);
            } else {
                pending.push_back(index);
                const std::unique_ptr<StrokeSegment> merged = MergeStrokeSegments(pending);
                DrawSegment(*merged, major);
                pending.clear();
            }
        }
        if (!pending.empty()) {
            const std::unique_ptr<StrokeSegment> merged = MergeStrokeSegments(pending);
            DrawSegment(*merged, major);
        }
        s.clear();
        t.clear();
        return;
    }
    RenderPairwise(s, t);
}

std::unique_ptr<StrokeSegment> StrokeRenderer::MergeStrokeSegments(const Run& run) const {
    auto merged = std::make_unique<StrokeSegment>();
    if (run.empty()) return merged;
    const StrokeSegment& first = m_stroke->segments[static_cast<std::size_t>(run.front())];
    const StrokeSegment& last = m_stroke->segments[static_cast<std::size_t>(run.back())];
    // The merged segment spans from the first segment's start key to the last one's end key; its
    // direction, straight length, code and long flag are zeroed.
    merged->startKey = first.startKey;
    merged->endKey = last.endKey;
    merged->direction = 0.0;
    merged->straightLength = 0.0;
    merged->code = 0;
    merged->longFlag = 0;

    // The track is rebuilt from every input point between the two keys' input indexes, inclusive.
    const int from = m_stroke->keyPoints[static_cast<std::size_t>(merged->startKey)].inputIndex;
    const int to = m_stroke->keyPoints[static_cast<std::size_t>(merged->endKey)].inputIndex;
    TouchTrack& track = merged->Track();
    std::int64_t px = 0, py = 0;
    for (int i = from; i <= to; ++i) {
        const StrokeInputPoint& p = m_stroke->inputPoints[static_cast<std::size_t>(i)];
        const std::int64_t x = TruncToInt(p.x);
        const std::int64_t y = TruncToInt(p.y);
        // The first point starts the track, and each later point adds a quadratic through the
        // previous point ending at their midpoint. For example, (3 + 6) / 2 gives 4 and (-3 + 0) /
        // 2 gives -1, because division truncates toward zero.
        if (i == from) {
            track.MoveTo(static_cast<float>(x), static_cast<float>(y));
        } else {
            // Whole-pixel midpoints, as integer division rounds them.
            track.AddQuadTo(static_cast<float>(px), static_cast<float>(py), static_cast<float>((px + x) / 2),
                            static_cast<float>((py + y) / 2));
        }
        px = x;
        py = y;
    }
    // A final degenerate curve carries the track from the last midpoint to the last point itself.
    track.AddQuadTo(static_cast<float>(px), static_cast<float>(py), static_cast<float>(px), static_cast<float>(py));
    merged->curveLength = TrackMeasure(&track).GetLength();
    return merged;
}

TemplateSegment StrokeRenderer::MergeTemplateSegments(const Run& run) const {
    TemplateSegment merged;
    if (run.empty()) return merged;
    const TemplateSegment& first = TemplateSeg(run.front());
    const TemplateSegment& last = TemplateSeg(run.back());
    // The head comes from the first segment and the tail from the last, while the bodies are
    // chained in run order.
    merged.headLength = first.headLength;
    merged.head = first.head;
    merged.tailLength = last.tailLength;
    merged.tail = last.tail;
    double offset = 0.0;
    for (int index : run) {
        const TemplateSegment& s = TemplateSeg(index);
        for (const ProfilePoint& p : s.body) {
            ProfilePoint q = p;
            // Each body position, a fraction of its own segment, becomes a distance along the
            // chain and is later divided by the total. For example, segments of length 10 and 30
            // put t = 0.5 of the second at 25, and 25 / 40 = 0.625.
            q.t = p.t * s.pathLength + offset;
            merged.body.push_back(q);
        }
        offset += s.pathLength;
    }
    merged.pathLength = offset;
    // Segments without length leave every position where it is (at 0).
    if (offset != 0.0) {
        for (ProfilePoint& p : merged.body) p.t = p.t / offset;
    }
    return merged;
}

}  // namespace kelm
