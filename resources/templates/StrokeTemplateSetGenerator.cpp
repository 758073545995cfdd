/*
 * Builds the two built-in stroke-template sets, 3 and 4, from a table of per-set facts, writes
 * them in a little-endian binary form, and can check the result against those facts. Author turns
 * each TemplateFact into a Template: RolesFor picks the segment roles, LayOutSegment gives each
 * role its angle and default lengths, a few segments are pinned by hand, Balance then moves the
 * unpinned lengths until the set's point totals match SetFacts, and BuildProfiles samples the
 * width profiles. Serialise writes the facts, the fallback table and every segment with its
 * profiles. Generate returns those bytes; Verify rebuilds the same templates and runs CheckSet
 * over them and their byte size.
 */
#include "resources/templates/StrokeTemplateSetGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "strokes/StrokeDirection.h"

namespace kelm::templates {

namespace {

// Lengths are authored in thousandths of the pen's length unit, so that point
// counts (one point per 25 thousandths) come from exact integer arithmetic.
constexpr int kStepMilli = 25;

// Roles of a segment within a template, in the order they may appear along a stroke; Entry, Body
// and Exit are the major roles, the rest lead in, join or trail off.
enum class Role { LeadReverse, Lead, Connector, Entry, Body, Exit, Trail, TrailReverse };

bool IsMajorRole(Role role) { return role == Role::Entry || role == Role::Body || role == Role::Exit; }

// Per-template data copied into the stored form, plus the expected segment and major counts that
// RolesFor uses and CheckSet compares against. Flags are 0 or 1 and sides -1, 0 or 1. Each inner
// vector of sequences is a list of direction codes; the first code of the first sequence sets the
// template's main angle and body width.
struct TemplateFact {
    int id;
    int group;
    int startReverse, startTurn, startSide;
    int endReverse, endTurn, endFlag3, endNone, endSide;
    std::vector<std::vector<int>> sequences;
    int segments;
    int majors;
};

// One entry of a set's group list, written as two ints around two bytes.
struct GroupFact {
    int key;
    int flag1, flag2;
    int value;
};

// One row of the fallback table: a start and end combination and the template id each set stores
// for it.
struct FallbackFact {
    int startReverse, startSide, endReverse, endSide;
    int idSet3, idSet4;
};

// Everything fixed for one set: its groups and templates, and the totals the authored model must
// reach. bodyPoints, headPoints and tailPoints drive Balance; segments, majors and byteSize are
// only checked.
struct SetFacts {
    int rootId;
    std::vector<GroupFact> groups;
    std::vector<TemplateFact> templates;
    int segments, majors;
    int bodyPoints, headPoints, tailPoints;
    std::size_t byteSize;
};

// Shared by both sets; Serialise writes the idSet3 or the idSet4 column depending on the set.
const std::vector<FallbackFact>& Fallbacks() {
    static const std::vector<FallbackFact> rows = {
        {0, 0, 0, 0, 1001, 1001},   {0, 0, 0, -1, 1002, 1002},  {0, 0, 0, 1, 1008, 1003},
        {0, 0, 1, -1, 1002, 1004},  {0, 0, 1, 1, 1008, 1005},   {0, -1, 0, 0, 1006, 1006},
        {0, -1, 0, -1, 1007, 1007}, {0, -1, 0, 1, 1008, 1008},  {0, -1, 1, -1, 1007, 1009},
        {0, -1, 1, 1, 1008, 1010},  {0, 1, 0, 0, 1011, 1011},   {0, 1, 0, -1, 1012, 1012},
        {0, 1, 0, 1, 1013, 1013},   {0, 1, 1, -1, 1012, 1014},  {0, 1, 1, 1, 1013, 1015},
        {1, -1, 0, 0, 1016, 1016},  {1, -1, 0, -1, 1017, 1017}, {1, -1, 0, 1, 1018, 1018},
        {1, -1, 1, -1, 1017, 1019}, {1, -1, 1, 1, 1018, 1020},  {1, 1, 0, 0, 1021, 1021},
        {1, 1, 0, -1, 1022, 1022},  {1, 1, 0, 1, 1023, 1023},   {1, 1, 1, -1, 1022, 1024},
        {1, 1, 1, 1, 1023, 1025},
    };
    return rows;
}

// Any id other than 3 yields set 4; Generate and Verify turn other ids away before calling this.
const SetFacts& Facts(int setId) {
    static const SetFacts set3 = {
        1001,
        {{6, 0, 1, 0}, {1, 0, 1, 0}, {2, 0, 0, 0}, {7, 0, 1, 0}},
        {
            {1, 6, 0, 0, 0, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 3, 2},
            {2, 6, 1, 1, 1, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 6, 2},
            {1001, 1, 0, 0, 0, 0, 0, 0, 1, 0, {{0}, {7}}, 3, 3},
            {1002, 2, 0, 0, 0, 0, 1, 0, 0, -1, {{2}}, 4, 3},
            {1006, 7, 0, 1, -1, 0, 0, 0, 1, 0, {{7}}, 4, 3},
            {1007, 1, 0, 1, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 3, 1},
            {1008, 1, 0, 1, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 5, 3},
            {1011, 2, 0, 1, 1, 0, 0, 0, 1, 0, {{2}}, 4, 3},
            {1012, 2, 0, 1, 1, 0, 1, 0, 0, -1, {{2}}, 3, 1},
            {1013, 2, 0, 1, 1, 0, 1, 0, 0, 1, {{2}}, 3, 1},
            {1016, 7, 1, 0, -1, 0, 0, 0, 1, 0, {{7}}, 5, 3},
            {1017, 1, 1, 0, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 4, 1},
            {1018, 1, 1, 0, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 6, 3},
            {1021, 2, 1, 0, 1, 0, 0, 0, 1, 0, {{2}}, 5, 3},
            {1022, 2, 1, 0, 1, 0, 1, 0, 0, -1, {{2}}, 4, 1},
            {1023, 2, 1, 0, 1, 0, 1, 0, 0, 1, {{2}}, 4, 1},
        },
        66, 34, 6572, 1028, 1080, 282414,
    };
    static const SetFacts set4 = {
        1001,
        {{2, 0, 1, 0}, {3, 0, 0, 0}, {1, 0, 0, 0}, {7, 0, 1, 0}, {4, 0, 0, 0}, {6, 0, 1, 0}},
        {
            {1001, 2, 0, 1, 0, 0, 0, 0, 1, 0, {{2}}, 3, 3},
            {1002, 3, 0, 0, 0, 0, 1, 0, 0, -1, {{3}}, 5, 3},
            {1003, 1, 0, 0, 0, 0, 1, 0, 0, 1, {{0}, {7}}, 5, 3},
            {1004, 3, 0, 1, 0, 1, 0, 0, 0, -1, {{3}}, 4, 3},
            {1005, 1, 0, 0, 0, 1, 0, 0, 0, 1, {{0}, {7}}, 6, 3},
            {1006, 7, 0, 1, -1, 0, 0, 0, 1, 0, {{0}, {7}, {6}}, 4, 3},
            {1007, 1, 0, 1, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 5, 3},
            {1008, 1, 0, 1, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 5, 3},
            {1009, 1, 0, 1, -1, 1, 0, 0, 0, -1, {{0}, {7}}, 6, 3},
            {1010, 1, 0, 1, -1, 1, 0, 0, 0, 1, {{0}, {7}}, 6, 3},
            {1011, 2, 0, 1, 1, 0, 0, 0, 1, 0, {{2}}, 4, 3},
            {1012, 2, 0, 1, 1, 0, 1, 0, 0, -1, {{2}}, 5, 3},
            {1013, 2, 0, 1, 1, 0, 1, 0, 0, 1, {{2}}, 5, 3},
            {1014, 2, 0, 1, 1, 1, 0, 0, 0, -1, {{2}}, 6, 3},
            {1015, 2, 0, 1, 1, 1, 0, 0, 0, 1, {{2}}, 6, 3},
            {1016, 7, 1, 0, -1, 0, 0, 0, 1, 0, {{7}, {6}}, 5, 3},
            {1017, 1, 1, 0, -1, 0, 1, 0, 0, -1, {{0}, {7}}, 6, 3},
            {1018, 1, 1, 0, -1, 0, 1, 0, 0, 1, {{0}, {7}}, 6, 3},
            {1019, 1, 1, 0, -1, 1, 0, 0, 0, -1, {{0}, {7}}, 7, 3},
            {1020, 1, 1, 0, -1, 1, 0, 0, 0, 1, {{0}, {7}}, 7, 3},
            {1021, 3, 1, 0, 1, 0, 0, 0, 1, 0, {{3}}, 5, 3},
            {1022, 2, 1, 0, 1, 0, 1, 0, 0, -1, {{2}}, 6, 3},
            {1023, 2, 1, 0, 1, 0, 1, 0, 0, 1, {{2}}, 6, 3},
            {1024, 2, 1, 0, 1, 1, 0, 0, 0, -1, {{2}}, 7, 3},
            {1025, 2, 1, 0, 1, 1, 0, 0, 0, 1, {{2}}, 7, 3},
            {10, 4, 0, 1, 1, 1, 0, 0, 0, -1, {{3}}, 4, 1},
            {11, 4, 0, 0, 0, 1, 0, 0, 0, 1, {{1}}, 3, 1},
            {14, 6, 1, 0, -1, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 5, 2},
            {15, 6, 0, 0, 0, 0, 0, 0, 1, 0, {{1, 0}, {0, 0}}, 3, 2},
        },
        152, 81, 10916, 2302, 2321, 507124,
    };
    return setId == 3 ? set3 : set4;
}

// ---------------------------------------------------------------------------
// The authored model.

struct Point {
    // t places the point (a fraction along the body, or a distance before or after it for head and
    // tail), w1 and w2 are the two edge widths, and c is what the checks call thickness.
    double t, w1, w2, c;
};

struct Segment {
    Role role = Role::Body;
    double angle = 0.0;
    // Lengths are in thousandths; Serialise divides them by 1000.
    int straightMilli = 0;
    int pathMilli = 0;
    int code = 0;
    int major = 0;
    int headMilli = 0;
    int tailMilli = 0;
    std::vector<Point> head, body, tail;
    // Pinned lengths are set by hand in Author and kept out of Balance.
    bool pinnedPath = false;
    bool pinnedHead = false;
    bool pinnedTail = false;
    bool zeroHeadStart = false;  // first head point of zero width, dropped on loading
    bool zeroTailEnd = false;    // last tail point of zero width, dropped on loading
    // Where a trailing segment lies along the template's trailing part
    // (fractions of its path), and whether it ends the stroke.
    double trailFrom = 0.0;
    double trailTo = 1.0;
    bool endsStroke = false;
    // A lead-in grows into the widths the next segment starts with.
    double intoW1 = 0.45;
    double intoW2 = 0.45;
};

struct Template {
    // Points into the static SetFacts, so a Template stays valid for the life of the process.
    const TemplateFact* fact = nullptr;
    double mainAngle = 0.0;
    // 0.5 for templates whose first code is 2, 3 or 6, otherwise 0.45; set in Author.
    double bodyWidth = 0.45;
    std::vector<Segment> segments;
};

// The narrowest a flick's body gets, in units of W, before its tail.
constexpr double kFlickTip = 0.1;
// A lead-in's width where it leaves its head.
constexpr double kLeadStart = 0.38;

// Rounds to the nearest step of 0.025: 0.4279 * 40 = 17.1, rounded to 17, gives 0.425.
double Quantise(double w) { return std::round(w * 40.0) / 40.0; }
double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }
// Wraps into [0, 360) and rounds to thousandths: 359.322 + 180 = 539.322 becomes 179.322.
double NormaliseAngle(double a) {
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    return Round3(a);
}

// An ease from 0 to 1 with flat ends; inputs outside 0..1 are clamped first.
double SmoothStep(double s) {
    s = std::clamp(s, 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// The direction a template's long part runs in, from its first code.
double MainAngle(int code) {
    // Codes without an entry fall back to 0 degrees.
    switch (code) {
        case 0: return 359.322;
        case 1: return 45.0;
        case 2: return 90.0;
        case 3: return 120.0;
        case 6: return 270.0;
        case 7: return 330.0;
        default: return 0.0;
    }
}

// Segment roles of a template: the hand-listed exceptions first, else lead-in roles from the start
// flags, the major part, then trailing roles from the end flags. For set 3 template 1001 (no start
// or end flags, three majors) this gives Entry, Body, Exit; for template 1 (id below 1000, two
// majors) it gives Body, Connector, Body.
std::vector<Role> RolesFor(int setId, const TemplateFact& f) {
    using R = Role;
    // The few templates whose segment count departs from the usual layout.
    if (setId == 3 && f.id == 2) return {R::LeadReverse, R::Lead, R::Lead, R::Body, R::Connector, R::Body};
    if (setId == 4) {
        switch (f.id) {
            case 1001: return {R::Entry, R::Body, R::Exit};
            case 1002:
            case 1003: return {R::Entry, R::Body, R::Exit, R::Trail, R::Trail};
            case 1004: return {R::Entry, R::Body, R::Exit, R::TrailReverse};
            case 1005: return {R::Entry, R::Body, R::Exit, R::Trail, R::Trail, R::TrailReverse};
            default: break;
        }
    }
    std::vector<Role> roles;
    // A reversing start takes precedence over a turning one, and likewise at the end below.
    if (f.startReverse) {
        roles.push_back(R::LeadReverse);
        roles.push_back(R::Lead);
    } else if (f.startTurn) {
        roles.push_back(R::Lead);
    }
    // Ids below 1000 get one Body per major, with a Connector between each pair.
    if (f.id < 1000) {
        for (int m = 0; m < f.majors; ++m) {
            if (m > 0) roles.push_back(R::Connector);
            roles.push_back(R::Body);
        }
    } else if (f.majors == 3) {
        roles.insert(roles.end(), {R::Entry, R::Body, R::Exit});
    } else {
        // Any major count other than 3 gives a single Body for ids from 1000 up.
        roles.push_back(R::Body);
    }
    if (f.endReverse) {
        roles.push_back(R::Trail);
        roles.push_back(R::TrailReverse);
    } else if (f.endTurn) {
        roles.push_back(R::Trail);
    }
    return roles;
}

struct Widths {
    double w1, w2, c;
};

// The body profile of a segment at s (0..1 along it).
Widths BodyWidths(const Template& tpl, const Segment& seg, double s) {
    // Every role's widths depend only on s, the template and fields set before BuildProfiles, so
    // head and tail can sample the same profile at s = 0 and s = 1.
    const double wb = tpl.bodyWidth;
    const int id = tpl.fact->id;
    switch (seg.role) {
        case Role::Entry: {
            // The brush lands pressed, the right edge heavier, and eases
            // into the body.
            const double ease = 1.0 - SmoothStep(s);
            // At s = 0 with W = 0.5 this gives 0.56 and 0.6, easing back to 0.5 by s = 1.
            return {wb * (1.0 + 0.12 * ease), wb * (1.0 + 0.2 * ease), 0.075};
        }
        case Role::Exit: {
            // The closing press: a swell, heavier on the right edge, that
            // the rounded end closes.
            const double swell = std::pow(std::sin(0.5 * std::numbers::pi * s), 1.5);
            // The right-edge swell depends on the id: template 1001 (1001 % 7 = 0) ends at 1.25 W
            // on that edge, template 1002 at 1.27 W.
            const double lift = 0.25 + 0.02 * (id % 7);
            return {wb * (1.0 + 0.12 * swell), wb * (1.0 + lift * swell), 0.075};
        }
        case Role::Body:
            // Template 11 grows from 0.2 on both edges to 0.42 and 0.6 at its foot.
            if (id == 11) {
                // A falling-right stroke: thin entry, heavy foot.
                return {0.2 + 0.22 * std::pow(s, 1.5), 0.2 + 0.4 * std::pow(s, 1.8), 0.075};
            }
            return {wb, wb, 0.075};
        case Role::Lead: {
            // Starts at kLeadStart and reaches intoW1 and intoW2 at s = 1, which Author sets to
            // the next segment's starting widths.
            const double grow = std::pow(s, 1.2);
            return {kLeadStart + (seg.intoW1 - kLeadStart) * grow, kLeadStart + (seg.intoW2 - kLeadStart) * grow, 0.05};
        }
        case Role::LeadReverse:
            // A straight ramp from 0.2 up to the next segment's start.
            return {0.2 + (seg.intoW1 - 0.2) * s, 0.2 + (seg.intoW2 - 0.2) * s, 0.05};
        case Role::Connector: {
            // Thins from 0.35 at both ends to 0.23 at the middle.
            const double w = 0.35 - 0.12 * std::sin(std::numbers::pi * s);
            return {w, w, 0.05};
        }
        case Role::Trail:
        case Role::TrailReverse: {
            // A flick: the whole trailing part narrows steadily from the
            // body's width to a fine tip, so its pieces join without a step
            // and, merged into one, still make one taper.
            const double u = seg.trailFrom + (seg.trailTo - seg.trailFrom) * s;
            // u runs over the whole trailing part, so with W = 0.45 the first trailing piece
            // starts at 0.4275 and the last one ends at kFlickTip, 0.1.
            const double w = kFlickTip + (0.95 * wb - kFlickTip) * std::pow(1.0 - u, 1.15);
            return {w, w, 0.05};
        }
    }
    // Not reached for any listed role; it keeps every path through the function returning a value.
    return {wb, wb, 0.075};
}

// Width profiles that change along the segment are stored as authored: a
// slow swell or taper rounded to whole steps of 0.025 W would draw its edge
// as a staircase. Steady widths are exact steps already.
bool SmoothBody(const Template& tpl, const Segment& seg) {
    // Only plain Body segments other than template 11 count as steady; every other role keeps its
    // body widths at thousandths.
    return seg.role != Role::Body || tpl.fact->id == 11;
}

// Major segments end round, and so does a trailing piece that another one
// follows; the last flick, lead-ins and the falling-right foot end in a point.
bool RoundEnd(const Template& tpl, const Segment& seg) {
    // Relies on endsStroke, which Author sets only after all lengths are final.
    if (seg.role == Role::Trail || seg.role == Role::TrailReverse) return !seg.endsStroke;
    return IsMajorRole(seg.role) && tpl.fact->id != 11;
}

void BuildProfiles(const Template& tpl, Segment& seg) {
    const bool major = IsMajorRole(seg.role);

    seg.body.clear();
    // One point per step plus the end point: a path of 4227 gives 4227 / 25 = 169 steps and 170
    // points.
    const int bodyCount = seg.pathMilli / kStepMilli + 1;
    for (int i = 0; i < bodyCount; ++i) {
        // Positions every 0.025 of path, as a fraction rounded to thousandths.
        const long long num = static_cast<long long>(i) * kStepMilli * 1000;
        // Integer rounding of num / pathMilli to the nearest thousandth. For point 85 of a 4227
        // path: (4,250,000 + 4227) / 8454 = 503, so t = 0.503; the last point, at 4225, rounds to
        // exactly 1.0.
        const long long milli = (2 * num + seg.pathMilli) / (2LL * seg.pathMilli);
        const double t = static_cast<double>(milli) / 1000.0;
        const Widths w = BodyWidths(tpl, seg, t);
        if (SmoothBody(tpl, seg)) {
            seg.body.push_back({t, Round3(w.w1), Round3(w.w2), Quantise(w.c)});
        } else {
            seg.body.push_back({t, Quantise(w.w1), Quantise(w.w2), Quantise(w.c)});
        }
    }

    // Head: a rounded landing from a hairline up to the body's first widths;
    // the left edge stays a little behind, as a slanted nib lands.
    seg.head.clear();
    // No point at the body's start: 400 thousandths give 16 points, from t = -0.4 to -0.025.
    const int headCount = seg.headMilli / kStepMilli;
    const Widths start = BodyWidths(tpl, seg, 0.0);
    // Lead-ins keep a thinner c in their heads than in their bodies.
    const double headC = (seg.role == Role::Lead || seg.role == Role::LeadReverse) ? 0.025 : start.c;
    const double w0 = major ? 0.023 : 0.02;
    for (int i = 0; i < headCount; ++i) {
        const double t = -static_cast<double>(seg.headMilli - i * kStepMilli) / 1000.0;
        // s stays below 1, so the last head point is just under the body's widths; for a 400 head
        // on a 0.45 body, point 15 has s = 0.9375 and comes to 0.425 and 0.45 after Quantise.
        const double s = static_cast<double>(i) / headCount;
        const double round = std::sqrt(1.0 - (1.0 - s) * (1.0 - s));
        const double w1 = w0 + (start.w1 - w0) * 0.95 * round;
        const double w2 = w0 + (start.w2 - w0) * round;
        // The first point keeps its hairline width of 0.023 or 0.02, not a multiple of 0.025, so
        // it is rounded to thousandths instead.
        if (i == 0) {
            seg.head.push_back({t, Round3(w1), Round3(w2), Quantise(headC)});
        } else {
            seg.head.push_back({t, Quantise(w1), Quantise(w2), Quantise(headC)});
        }
    }
    // The first two head points get fixed widths; with fewer than two points nothing is changed.
    if (seg.zeroHeadStart && headCount >= 2) {
        seg.head[0].w1 = 0.0;
        seg.head[0].w2 = 0.0;
        seg.head[1].w1 = 0.0464;
        seg.head[1].w2 = 0.0464;
    }

    // Tail: a rounded end for the long strokes, a tapering point otherwise.
    seg.tail.clear();
    // Tail points include both ends, so 400 thousandths give 17 points from t = 0 to 0.4.
    const int tailCount = seg.tailMilli / kStepMilli + 1;
    const Widths end = BodyWidths(tpl, seg, 1.0);
    const bool round = RoundEnd(tpl, seg);
    // The width the tail comes down to at its last point: 0.074 for major segments, 0.05 for round
    // non-major ends, 0.02 for pointed ones.
    const double wEnd = major ? 0.074 : round ? 0.05 : 0.02;
    for (int i = 0; i < tailCount; ++i) {
        const double t = static_cast<double>(i * kStepMilli) / 1000.0;
        // With a single point s is 1, so that point lands on wEnd.
        const double s = tailCount > 1 ? static_cast<double>(i) / (tailCount - 1) : 1.0;
        double keep1, keep2;
        if (round) {
            // A quarter circle: full width at s = 0, wEnd at s = 1.
            keep1 = keep2 = std::sqrt(std::max(0.0, 1.0 - s * s));
        } else if (tpl.fact->id == 11 && seg.role == Role::Body) {
            // The falling-right foot leaves like a blade: the left edge
            // sweeps onto the right one, which holds on almost to the tip.
            keep1 = std::pow(1.0 - s, 1.6);
            keep2 = 1.0 - std::pow(s, 1.4);
        } else {
            keep1 = keep2 = std::pow(1.0 - s, 1.2);
        }
        const double w1 = wEnd + (end.w1 - wEnd) * keep1;
        const double w2 = wEnd + (end.w2 - wEnd) * keep2;
        // The last point keeps wEnd, such as 0.074, rounded to thousandths rather than to a step.
        if (i + 1 == tailCount) {
            seg.tail.push_back({t, Round3(w1), Round3(w2), Quantise(end.c)});
        } else {
            seg.tail.push_back({t, Quantise(w1), Quantise(w2), Quantise(end.c)});
        }
    }
    // Applied after the loop, so it overrides wEnd on the last point.
    if (seg.zeroTailEnd) {
        seg.tail.back().w1 = 0.0;
        seg.tail.back().w2 = 0.0;
    }
}

// Sets a segment's direction and its default lengths by role; trailIndex counts Trail segments
// within the template and shapes only Trail angles. Body paths are starting values that Balance
// later moves, and heads and tails of every role may be moved too unless pinned.
void LayOutSegment(const Template& tpl, Segment& seg, int trailIndex) {
    const TemplateFact& f = *tpl.fact;
    const double main = tpl.mainAngle;
    switch (seg.role) {
        case Role::LeadReverse:
            seg.angle = main + 180.0;
            seg.pathMilli = 350;
            seg.straightMilli = 330;
            seg.headMilli = 150;
            seg.tailMilli = 150;
            break;
        case Role::Lead:
            // startSide 1 subtracts 90 degrees from the main direction and any other side adds 90:
            // with main 90 and side 1 the lead-in runs at 0.
            seg.angle = f.startSide == 1 ? main - 90.0 : main + 90.0;
            seg.pathMilli = 500;
            seg.straightMilli = 480;
            seg.headMilli = 150;
            seg.tailMilli = 150;
            break;
        case Role::Connector:
            seg.angle = 20.0;
            seg.pathMilli = 450;
            seg.straightMilli = 420;
            seg.headMilli = 150;
            seg.tailMilli = 150;
            break;
        case Role::Entry:
            seg.angle = main;
            seg.pathMilli = 800;
            seg.straightMilli = 790;
            seg.headMilli = 400;
            seg.tailMilli = 300;
            break;
        case Role::Body:
            seg.angle = main;
            seg.pathMilli = 4000;
            seg.straightMilli = 0;  // follows the path once balanced
            seg.headMilli = 400;
            seg.tailMilli = 400;
            break;
        case Role::Exit:
            seg.angle = main;
            seg.pathMilli = 900;
            seg.straightMilli = 880;
            seg.headMilli = 300;
            seg.tailMilli = 400;
            break;
        case Role::Trail: {
            // endSide -1 turns one way, every other value the other.
            const double side = f.endSide == -1 ? -1.0 : 1.0;
            // A turning end bends back less on its second piece; a reversing
            // end keeps turning round.
            const double turn = f.endReverse ? 90.0 + 45.0 * trailIndex : 90.0 - 30.0 * trailIndex;
            // With main 90 and endSide 1, a turning end runs its first Trail at 180 and its second
            // at 150; a reversing end with two Trails gives 180 then 225.
            seg.angle = main + side * turn;
            seg.pathMilli = 500;
            seg.straightMilli = 470;
            seg.headMilli = 150;
            seg.tailMilli = 200;
            break;
        }
        case Role::TrailReverse:
            seg.angle = main + 180.0;
            seg.pathMilli = 550;
            seg.straightMilli = 520;
            seg.headMilli = 150;
            seg.tailMilli = 250;
            break;
    }
    // Normalised before the code is taken, so code and stored angle agree, as CheckSet demands.
    seg.angle = NormaliseAngle(seg.angle);
    seg.code = StrokeDirectionCode(seg.angle);
    seg.major = IsMajorRole(seg.role) ? 1 : 0;
}

// Moves the chosen lengths in steps of 25 thousandths, one segment after the
// other, until their point count adds up to the target.
template <typename Field, typename Count>
bool Balance(std::vector<Segment*>& segments, Field field, Count count, int target, int lo, int hi) {
    // field picks the length to move and count turns it into points. Each move of 25 thousandths
    // changes that segment's count by exactly one, since v / 25 rises or falls by one, so total
    // steps toward target.
    int total = 0;
    for (Segment* s : segments) total += count(*s);
    std::size_t next = 0;
    int stuck = 0;
    while (total != target) {
        // Gives up when the list is empty or when more segments than the list holds have been
        // skipped in a row at their lo or hi bound; the lengths then stay as far as they got.
        if (segments.empty() || stuck > static_cast<int>(segments.size())) return false;
        Segment& s = *segments[next];
        // Round robin, so moves are spread over all segments rather than piled on the first.
        next = (next + 1) % segments.size();
        int& v = field(s);
        const int step = total < target ? kStepMilli : -kStepMilli;
        if (v + step < lo || v + step > hi) {
            ++stuck;
            continue;
        }
        // Any move resets the run of skipped segments.
        stuck = 0;
        const int before = count(s);
        v += step;
        total += count(s) - before;
    }
    return true;
}

// Builds every template of the set in the order of SetFacts, which CheckSet relies on when it
// looks up templates by index.
std::vector<Template> Author(int setId) {
    const SetFacts& facts = Facts(setId);
    std::vector<Template> templates;
    templates.reserve(facts.templates.size());
    for (const TemplateFact& f : facts.templates) {
        Template tpl;
        tpl.fact = &f;
        // Requires each fact to have a non-empty first sequence; every listed fact has one.
        const int firstCode = f.sequences.front().front();
        tpl.mainAngle = MainAngle(firstCode);
        // Set 4 template 1001 starts with code 2 and gets 0.5; set 3 template 1001 starts with
        // code 0 and gets 0.45.
        tpl.bodyWidth = (firstCode == 2 || firstCode == 3 || firstCode == 6) ? 0.5 : 0.45;
        int trailIndex = 0;
        int majorIndex = 0;
        for (Role role : RolesFor(setId, f)) {
            Segment seg;
            seg.role = role;
            // Only Trail roles advance trailIndex, so the first Trail gets 0 and the second 1.
            LayOutSegment(tpl, seg, (role == Role::Trail) ? trailIndex++ : 0);
            if (f.id < 1000 && role == Role::Body) {
                // The (1 0) strokes: a rising first stroke, then a level one.
                if (f.majors == 2) {
                    seg.angle = majorIndex == 0 ? 45.0 : 2.0;
                    seg.code = StrokeDirectionCode(seg.angle);
                }
                ++majorIndex;
            }
            tpl.segments.push_back(std::move(seg));
        }
        templates.push_back(std::move(tpl));
    }

    // Pinned segments.
    for (Template& tpl : templates) {
        // The Body of set 3 template 1001 (index 1 of Entry, Body, Exit) gets fixed lengths that
        // CheckSet compares point by point.
        if (setId == 3 && tpl.fact->id == 1001) {
            Segment& s = tpl.segments[1];
            s.angle = 359.322;
            s.straightMilli = 4225;
            s.pathMilli = 4227;
            s.headMilli = 400;
            s.tailMilli = 400;
            s.pinnedPath = s.pinnedHead = s.pinnedTail = true;
        }
        if (setId == 4 && tpl.fact->id == 11) {
            // The falling-right foot needs room to come to its point.
            Segment& s = tpl.segments.front();
            s.tailMilli = 800;
            s.pinnedTail = true;
        }
        // Templates 1006 and 1016 of set 3 start and end on zero width; these are the two trimmed
        // heads and tails CheckSet counts.
        if (setId == 3 && (tpl.fact->id == 1006 || tpl.fact->id == 1016)) {
            tpl.segments.front().zeroHeadStart = true;
            tpl.segments.back().zeroTailEnd = true;
            if (tpl.fact->id == 1006) {
                tpl.segments.front().headMilli = 275;
                tpl.segments.front().pinnedHead = true;
            }
        }
    }

    const SetFacts& f = facts;
    // Pointers into each template's segments; the templates vector is not changed again while they
    // are in use, so they stay valid.
    std::vector<Segment*> bodies, heads, tails;
    for (Template& tpl : templates) {
        for (Segment& s : tpl.segments) {
            if (s.role == Role::Body && !s.pinnedPath) bodies.push_back(&s);
            if (!s.pinnedHead) heads.push_back(&s);
            if (!s.pinnedTail) tails.push_back(&s);
        }
    }
    // Each body and tail profile has one point more than its length in steps, so one point per
    // segment comes off those targets: set 3 balances to 6572 - 66 = 6506 body points and 1080 -
    // 66 = 1014 tail points. Heads have no extra point, so headTarget is headPoints as it stands.
    const int bodyTarget = f.bodyPoints - f.segments;
    const int headTarget = f.headPoints;
    const int tailTarget = f.tailPoints - f.segments;
    // Untouched segments count toward the targets as they stand.
    int fixedBody = 0, fixedHead = 0, fixedTail = 0;
    for (Template& tpl : templates) {
        for (Segment& s : tpl.segments) {
            // Whatever is not in a list counts as fixed, so the lists only make up the difference.
            if (!(s.role == Role::Body && !s.pinnedPath)) fixedBody += s.pathMilli / kStepMilli;
            if (s.pinnedHead) fixedHead += s.headMilli / kStepMilli;
            if (s.pinnedTail) fixedTail += s.tailMilli / kStepMilli;
        }
    }
    // Body paths may range from 600 to 9400, heads from 100 to 800 and tails from 50 to 800, the
    // same ranges CheckSet tests; a missed target shows up in CheckSet's point totals.
    Balance(
        bodies, [](Segment& s) -> int& { return s.pathMilli; },
        [](const Segment& s) { return s.pathMilli / kStepMilli; }, bodyTarget - fixedBody, 600, 9400);
    Balance(
        heads, [](Segment& s) -> int& { return s.headMilli; },
        [](const Segment& s) { return s.headMilli / kStepMilli; }, headTarget - fixedHead, 100, 800);
    Balance(
        tails, [](Segment& s) -> int& { return s.tailMilli; },
        [](const Segment& s) { return s.tailMilli / kStepMilli; }, tailTarget - fixedTail, 50, 800);

    for (Template& tpl : templates) {
        // Lead-ins, last to first, so each grows into the next one's start.
        for (std::size_t k = tpl.segments.size(); k-- > 0;) {
            Segment& seg = tpl.segments[k];
            // A lead-in at the very end of a template keeps the default widths of 0.45.
            if ((seg.role == Role::Lead || seg.role == Role::LeadReverse) && k + 1 < tpl.segments.size()) {
                const Widths into = BodyWidths(tpl, tpl.segments[k + 1], 0.0);
                seg.intoW1 = into.w1;
                seg.intoW2 = into.w2;
            }
        }
        // The trailing part: every segment after the last major one.
        std::size_t firstTrailing = tpl.segments.size();
        while (firstTrailing > 0 && !IsMajorRole(tpl.segments[firstTrailing - 1].role)) --firstTrailing;
        // When the last segment is major there is no trailing part: the loop below does nothing
        // and trailingMilli, still 0, is never divided by.
        int trailingMilli = 0;
        for (std::size_t k = firstTrailing; k < tpl.segments.size(); ++k) trailingMilli += tpl.segments[k].pathMilli;
        int before = 0;
        for (std::size_t k = firstTrailing; k < tpl.segments.size(); ++k) {
            Segment& seg = tpl.segments[k];
            // A Trail of 500 then a TrailReverse of 550 share 1050, so the first covers 0 to 0.476
            // and the second 0.476 to 1.
            seg.trailFrom = static_cast<double>(before) / trailingMilli;
            before += seg.pathMilli;
            seg.trailTo = static_cast<double>(before) / trailingMilli;
            // Only segments in the trailing part get endsStroke; a template ending in a major
            // segment has it false throughout.
            seg.endsStroke = k + 1 == tpl.segments.size();
        }
        for (Segment& s : tpl.segments) {
            // Body straight lengths follow their balanced path, 3 below it, as in the pinned 4225
            // of 4227.
            if (s.role == Role::Body && !s.pinnedPath) s.straightMilli = s.pathMilli - 3;
            // Profiles come last, after every length, lead-in target and trail range is final.
            BuildProfiles(tpl, s);
        }
    }
    return templates;
}

// ---------------------------------------------------------------------------
// Stored form.

class Writer {
public:
    // Keeps only the low 8 bits, so values must fit a byte; signed sides go through Int instead.
    void Byte(int v) { m_bytes.push_back(static_cast<std::uint8_t>(v)); }
    // Little-endian regardless of the host, low byte first.
    void Int(int v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    // The double's bit pattern, low byte first.
    void Double(double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    // A count followed by 32 bytes per point: t, w1, w2, c.
    void Profile(const std::vector<Point>& points) {
        Int(static_cast<int>(points.size()));
        for (const Point& p : points) {
            Double(p.t);
            Double(p.w1);
            Double(p.w2);
            Double(p.c);
        }
    }
    // Moves the buffer out; call once, after all writes.
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Layout: four magic bytes, root id, groups (key, two flag bytes, value), the fallback rows with
// this set's id column, then each template's facts, its code sequences and its segments. Each
// segment stores angle, straight and path lengths in whole units, code and major bytes, the body
// profile, then head length and profile, then tail length and profile.
std::vector<std::uint8_t> Serialise(int setId, const std::vector<Template>& templates) {
    const SetFacts& facts = Facts(setId);
    Writer w;
    // Four bytes; the terminating null of the literal is not written.
    for (char ch : std::string("ZVST")) w.Byte(ch);
    w.Int(facts.rootId);
    w.Int(static_cast<int>(facts.groups.size()));
    for (const GroupFact& g : facts.groups) {
        w.Int(g.key);
        w.Byte(g.flag1);
        w.Byte(g.flag2);
        w.Int(g.value);
    }
    w.Int(static_cast<int>(Fallbacks().size()));
    for (const FallbackFact& fb : Fallbacks()) {
        w.Byte(fb.startReverse);
        w.Int(fb.startSide);
        w.Byte(fb.endReverse);
        w.Int(fb.endSide);
        w.Int(setId == 3 ? fb.idSet3 : fb.idSet4);
    }
    w.Int(static_cast<int>(templates.size()));
    for (const Template& tpl : templates) {
        const TemplateFact& f = *tpl.fact;
        w.Int(f.id);
        w.Int(f.group);
        w.Byte(f.startReverse);
        w.Byte(f.startTurn);
        w.Int(f.startSide);
        w.Byte(f.endReverse);
        w.Byte(f.endTurn);
        w.Byte(f.endFlag3);
        w.Byte(f.endNone);
        w.Int(f.endSide);
        w.Int(static_cast<int>(f.sequences.size()));
        for (const auto& seq : f.sequences) {
            w.Int(static_cast<int>(seq.size()));
            for (int code : seq) w.Int(code);
        }
        w.Int(static_cast<int>(tpl.segments.size()));
        for (const Segment& s : tpl.segments) {
            w.Double(s.angle);
            w.Double(s.straightMilli / 1000.0);
            w.Double(s.pathMilli / 1000.0);
            w.Byte(s.code);
            w.Byte(s.major);
            w.Profile(s.body);
            w.Double(s.headMilli / 1000.0);
            w.Profile(s.head);
            w.Double(s.tailMilli / 1000.0);
            w.Profile(s.tail);
        }
    }
    return w.Take();
}

// ---------------------------------------------------------------------------
// Checks.

class Checker {
public:
    // problems may be null; failures are then only remembered, not described.
    explicit Checker(std::vector<std::string>* problems) : m_problems(problems) {}
    void Expect(bool ok, const std::string& what) {
        if (!ok) {
            m_clean = false;
            if (m_problems) m_problems->push_back(what);
        }
    }
    bool Clean() const { return m_clean; }

private:
    std::vector<std::string>* m_problems;
    bool m_clean = true;
};

// Absolute tolerance 1e-9, for values already rounded to thousandths or steps.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-9; }
// True for multiples of 0.025, such as 0.425 but not 0.023 or 0.0464.
bool IsQuantised(double v) { return Near(v * 40.0, std::round(v * 40.0)); }
bool SamePoint(const Point& p, double t, double w1, double w2, double c) {
    return Near(p.t, t) && Near(p.w1, w1) && Near(p.w2, w2) && Near(p.c, c);
}

// Reports every mismatch rather than stopping at the first; templates must come in SetFacts order,
// since the set 3 checks at the end read them by index.
void CheckSet(int setId, const std::vector<Template>& templates, std::size_t byteSize, Checker& check) {
    const SetFacts& facts = Facts(setId);
    const std::string set = "set " + std::to_string(setId) + ": ";
    check.Expect(templates.size() == facts.templates.size(), set + "template count");
    int segments = 0, majors = 0, body = 0, head = 0, tail = 0, zeroHeads = 0, zeroTails = 0, quantisedPoints = 0;
    for (const Template& tpl : templates) {
        const TemplateFact& f = *tpl.fact;
        const std::string where = set + "template " + std::to_string(f.id) + ": ";
        int tplMajors = 0;
        check.Expect(static_cast<int>(tpl.segments.size()) == f.segments, where + "segment count");
        for (std::size_t k = 0; k < tpl.segments.size(); ++k) {
            const Segment& s = tpl.segments[k];
            const std::string at = where + "segment " + std::to_string(k) + ": ";
            tplMajors += s.major;
            if (s.major) {
                check.Expect(s.pathMilli >= 600 && s.pathMilli <= 9400, at + "major path length out of range");
            } else {
                check.Expect(s.pathMilli >= 150 && s.pathMilli <= 800, at + "path length out of range");
            }
            check.Expect(s.straightMilli > 0 && s.straightMilli <= s.pathMilli, at + "straight length");
            check.Expect(s.code == StrokeDirectionCode(s.angle), at + "code does not match angle");
            // Lengths must be whole steps within the bounds Balance used.
            check.Expect(s.headMilli % kStepMilli == 0 && s.headMilli >= 100 && s.headMilli <= 800, at + "head length");
            check.Expect(s.tailMilli % kStepMilli == 0 && s.tailMilli >= 50 && s.tailMilli <= 800, at + "tail length");
            // Point counts must match the formulas in BuildProfiles: no head point at the body's
            // start, both ends for tail and body.
            check.Expect(static_cast<int>(s.head.size()) == s.headMilli / kStepMilli, at + "head point count");
            check.Expect(static_cast<int>(s.tail.size()) == s.tailMilli / kStepMilli + 1, at + "tail point count");
            check.Expect(static_cast<int>(s.body.size()) == s.pathMilli / kStepMilli + 1, at + "body point count");
            for (std::size_t i = 0; i < s.head.size(); ++i) {
                check.Expect(Near(s.head[i].t, -(s.headMilli - static_cast<int>(i) * kStepMilli) / 1000.0),
                             at + "head position");
            }
            for (std::size_t i = 0; i < s.tail.size(); ++i) {
                check.Expect(Near(s.tail[i].t, static_cast<int>(i) * kStepMilli / 1000.0), at + "tail position");
            }
            for (std::size_t i = 0; i < s.body.size(); ++i) {
                // Body t values were rounded to thousandths, so each may be off the exact fraction
                // by up to half a thousandth.
                const double exact = static_cast<double>(i) * kStepMilli / s.pathMilli;
                check.Expect(std::fabs(s.body[i].t - exact) <= 0.0005 + 1e-12 && s.body[i].t <= 1.0,
                             at + "body position");
            }
            auto checkPoints = [&](const std::vector<Point>& pts, const char* what, bool smooth, std::size_t freeIndex,
                                   std::size_t freeIndex2) {
                for (std::size_t i = 0; i < pts.size(); ++i) {
                    const Point& p = pts[i];
                    check.Expect(p.w1 >= 0.0 && p.w1 <= 1.16 && p.w2 >= 0.0 && p.w2 <= 1.16, at + what + " width bound");
                    check.Expect(p.c >= 0.0 && p.c <= 0.075, at + what + " thickness bound");
                    const bool quantised = IsQuantised(p.w1) && IsQuantised(p.w2) && IsQuantised(p.c);
                    quantisedPoints += quantised;
                    // Smooth bodies keep their widths at thousandths, so only c must sit on a
                    // step.
                    if (smooth) {
                        check.Expect(IsQuantised(p.c), at + what + " thickness not quantised");
                    } else if (i != freeIndex && i != freeIndex2) {
                        check.Expect(quantised, at + what + " not quantised");
                    }
                }
            };
            checkPoints(s.body, "body", SmoothBody(tpl, s), SIZE_MAX, SIZE_MAX);
            checkPoints(s.head, "head", false, 0, s.zeroHeadStart ? 1 : SIZE_MAX);
            checkPoints(s.tail, "tail", false, s.tail.size() - 1, SIZE_MAX);
            // A zero-width end must appear exactly where the flag says, and nowhere else.
            const bool headZero = !s.head.empty() && s.head.front().w1 <= 0.0 && s.head.front().w2 <= 0.0;
            const bool tailZero = !s.tail.empty() && s.tail.back().w1 <= 0.0 && s.tail.back().w2 <= 0.0;
            check.Expect(headZero == s.zeroHeadStart, at + "head start width");
            check.Expect(tailZero == s.zeroTailEnd, at + "tail end width");
            if (s.zeroHeadStart) {
                check.Expect(s.head.size() >= 2 && (s.head[1].w1 > 0.0 || s.head[1].w2 > 0.0),
                             at + "trimmed head keeps a point");
            }
            if (s.zeroTailEnd) {
                const Point& p = s.tail[s.tail.size() - 2];
                check.Expect(s.tail.size() >= 2 && (p.w1 > 0.0 || p.w2 > 0.0), at + "trimmed tail keeps a point");
            }
            zeroHeads += headZero;
            zeroTails += tailZero;
            body += static_cast<int>(s.body.size());
            head += static_cast<int>(s.head.size());
            tail += static_cast<int>(s.tail.size());
        }
        check.Expect(tplMajors == f.majors, where + "major count");
        segments += static_cast<int>(tpl.segments.size());
        majors += tplMajors;
    }
    check.Expect(segments == facts.segments, set + "segment total");
    check.Expect(majors == facts.majors, set + "major total");
    check.Expect(body == facts.bodyPoints, set + "body points " + std::to_string(body));
    check.Expect(head == facts.headPoints, set + "head points " + std::to_string(head));
    check.Expect(tail == facts.tailPoints, set + "tail points " + std::to_string(tail));
    // The byte size covers the whole stored layout, so any change to Serialise or to a point count
    // moves it.
    check.Expect(byteSize == facts.byteSize, set + "byte size " + std::to_string(byteSize));
    // Most points sit on whole steps of 0.025 W; only the changing bodies
    // and the two ends of every profile may leave them.
    check.Expect(quantisedPoints * 3 >= (body + head + tail) * 2,
                 set + "quantised points " + std::to_string(quantisedPoints) + " of " +
                     std::to_string(body + head + tail));
    // Only set 3 trims ends, on templates 1006 and 1016, each at both ends.
    check.Expect(zeroHeads == (setId == 3 ? 2 : 0) && zeroTails == (setId == 3 ? 2 : 0),
                 set + "trimmed heads and tails");

    if (setId == 3) {
        // templates[2] and templates[4] hold ids 1001 and 1006 because Author keeps the order of
        // set 3's facts.
        const Template& t1001 = templates[2];
        check.Expect(t1001.fact->id == 1001, set + "1001 is the third template");
        const Segment& s = t1001.segments[1];
        check.Expect(Near(s.angle, 359.322) && s.straightMilli == 4225 && s.pathMilli == 4227 && s.code == 0 &&
                         s.major == 1,
                     set + "pinned segment fields");
        // 170 points for a 4227 path; point 85 sits at 0.503, as traced in BuildProfiles.
        bool bodyOk = s.body.size() == 170 && SamePoint(s.body.front(), 0.0, 0.45, 0.45, 0.075) &&
                      SamePoint(s.body[85], 0.503, 0.45, 0.45, 0.075) &&
                      SamePoint(s.body.back(), 1.0, 0.45, 0.45, 0.075);
        for (const Point& p : s.body) bodyOk = bodyOk && Near(p.w1, 0.45) && Near(p.w2, 0.45) && Near(p.c, 0.075);
        check.Expect(bodyOk, set + "pinned body");
        // 16 head points from -0.4, starting at the 0.023 hairline and ending at 0.425 and 0.45.
        check.Expect(s.headMilli == 400 && s.head.size() == 16 &&
                         SamePoint(s.head.front(), -0.4, 0.023, 0.023, 0.075) &&
                         SamePoint(s.head.back(), -0.025, 0.425, 0.45, 0.075),
                     set + "pinned head");
        check.Expect(s.tailMilli == 400 && s.tail.size() == 17 && SamePoint(s.tail.front(), 0.0, 0.45, 0.45, 0.075) &&
                         SamePoint(s.tail.back(), 0.4, 0.074, 0.074, 0.075),
                     set + "pinned tail");
        const Template& t1006 = templates[4];
        const Segment& h = t1006.segments.front();
        // 11 points for a 275 head; c is 0.025 because the first segment of 1006 is a lead-in.
        check.Expect(t1006.fact->id == 1006 && h.headMilli == 275 && h.head.size() == 11 &&
                         SamePoint(h.head[0], -0.275, 0.0, 0.0, 0.025) &&
                         SamePoint(h.head[1], -0.25, 0.0464, 0.0464, 0.025),
                     set + "pinned head of 1006");
    }
}

}  // namespace

std::vector<std::uint8_t> StrokeTemplateSetGenerator::Generate(int setId) {
    // Any id but 3 or 4 gives an empty vector.
    if (setId != 3 && setId != 4) return {};
    return Serialise(setId, Author(setId));
}

// Returns false and records one problem for an unknown set; otherwise authors the set afresh and
// checks it together with the size of its serialised bytes.
bool StrokeTemplateSetGenerator::Verify(int setId, std::vector<std::string>* problems) {
    Checker check(problems);
    if (setId != 3 && setId != 4) {
        check.Expect(false, "no set " + std::to_string(setId));
        return false;
    }
    const std::vector<Template> templates = Author(setId);
    const std::size_t size = Serialise(setId, templates).size();
    CheckSet(setId, templates, size, check);
    return check.Clean();
}

}  // namespace kelm::templates
