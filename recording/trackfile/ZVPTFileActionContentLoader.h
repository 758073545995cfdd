#pragma once

#include <cstdint>

namespace kelm {

class StrokeActionHistroyHelper;
class ZVPT_ZvpcAtom;

// Rebuilds a history from the content container of a loaded pen-track file, the
// work of the view's ZVPTFileLoaderListener::OnLoadContent: the recorder's history
// is cleared, then each move, zoom, set-pen and stroke atom, in order, becomes an
// action with the file's times (a stroke starts at the low 32 bits of its stored
// start); other atoms are skipped. A stroke's points are added as the recorder's
// AddStrokePoint adds them (times on the stroke's own time line, points that
// cannot be drawn dropped), a whole batch at a time. A stroke atom read in the
// history form hands its points to the stroke without a copy: they are the
// same points, and the atom is left without them.
class ZVPTFileActionContentLoader {
public:
    // The number of actions added; fewer than the atoms when the recorder's
    // listener refused some or memory ran out.
    static std::uint64_t Load(ZVPT_ZvpcAtom& content, StrokeActionHistroyHelper& recorder);
};

}  // namespace kelm
