// Rows of the recording: strokes written live through the writing view, and
// the same strokes written and then redrawn from the history by the player
// through its message path, from the first action: the rows must match.
#include "pens/PenType.h"
#include "recording/playback/PenTrackPlayer.h"
#include "tools/gallery/Gallery.h"
#include "view/PenCarryOver.h"
#include "view/WritingView.h"

namespace kelm::gallery {

namespace {

// Both rows start from rest: the speeds that carry over from stroke to stroke
// would otherwise come from whatever row was drawn before.
void StartAtRest(WritingView&) { WriteCarriedSpeeds({}); }

void DrawLive(RecordingCanvas& canvas, int penType) { DrawThroughView(canvas, penType, StartAtRest); }

void DrawReplayed(RecordingCanvas& canvas, int penType) {
    DrawThroughView(canvas, penType, StartAtRest, [](WritingView& view) {
        view.GetPlayer()->SetCheckpointSource(nullptr);  // a full replay, not a checkpoint
        view.RedrawFromHistory();
    });
}

const RowRegistrar kChineseLive{{500, "Recording: Chinese pen, live", 160,
                                 [](RecordingCanvas& c) { DrawLive(c, kPenTypeChinese); }}};
const RowRegistrar kChineseReplayed{{501, "Recording: the same strokes recorded and redrawn by the player", 160,
                                     [](RecordingCanvas& c) { DrawReplayed(c, kPenTypeChinese); }}};
const RowRegistrar kSpeedLive{{502, "Recording: speed pen, live", 160,
                               [](RecordingCanvas& c) { DrawLive(c, kPenTypeSpeed); }}};
const RowRegistrar kSpeedReplayed{{503, "Recording: speed pen, recorded and redrawn by the player", 160,
                                   [](RecordingCanvas& c) { DrawReplayed(c, kPenTypeSpeed); }}};

}  // namespace

}  // namespace kelm::gallery
