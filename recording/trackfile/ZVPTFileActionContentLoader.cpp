#include "recording/trackfile/ZVPTFileActionContentLoader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <vector>

#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/trackfile/Utf16Text.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace kelm {

namespace {

constexpr std::size_t kPointsPerBatch = 256;

// The points the recorder's AddStrokePoint takes: finite values, coordinates
// within its limit. A file's entries were checked on reading; built ones were
// not. Compared as bits, so that the loop has no branch per value.
inline bool RecorderTakes(const ZVPT_StrokeDataEntry& e) {
    constexpr std::uint32_t kMaxCoordinateBits = std::bit_cast<std::uint32_t>(StrokeActionHistroyHelper::kMaxCoordinate);
    constexpr std::uint32_t kMaxFiniteBits = 0x7F7FFFFFu;
    auto over = [](float v, std::uint32_t limit) -> std::uint32_t {
        return (std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu) > limit;
    };
    return (over(e.x, kMaxCoordinateBits) | over(e.y, kMaxCoordinateBits) | over(e.pressure, kMaxFiniteBits) |
            over(e.tiltX, kMaxFiniteBits) | over(e.tiltY, kMaxFiniteBits)) == 0;
}

// Points on their way from the entries into a stroke, a batch at a time.
using PointBatch = std::vector<StrokePoint>;

bool AddStroke(ZVPT_StrokeDataAtom& atom, StrokeActionHistroyHelper& recorder, PointBatch& batch) {
    const auto cursorId = static_cast<std::int32_t>(atom.GetCursorId());
    // The recorder's time stamps are the low 32 bits of the clock.
    ActionStroke* stroke = recorder.AddStroke(cursorId, static_cast<std::uint32_t>(atom.GetStartTime()),
                                              ZVPT_SaturateToUI32(atom.GetDuration()));
    DrawingActionStroke* open = stroke != nullptr ? recorder.OpenStroke(cursorId, nullptr) : nullptr;
    std::vector<StrokePoint>& taken = atom.GetHistoryPoints();
    if (open != nullptr && open->GetStroke() == stroke && !taken.empty()) {
        // Read as the recorder stamps them on this stroke, dropped points left out.
        recorder.GetHistory()->PrepareForChange();
        stroke->TakePoints(std::move(taken));
        std::vector<StrokePoint>().swap(taken);
    }
    const ZVPT_Array<ZVPT_StrokeDataEntry>& entries = atom.GetEntries();
    const std::uint64_t count = entries.GetItemCount();
    if (open != nullptr && open->GetStroke() == stroke && count > 0 && stroke->ReservePoints(count)) {
        recorder.GetHistory()->PrepareForChange();
        if (batch.size() < kPointsPerBatch) batch.resize(kPointsPerBatch);
        // The first point the recorder takes fixes the stroke's time base, as
        // AddStrokePoint would; the others are stamped with it in the loop.
        std::uint64_t first = 0;
        while (first < count && !RecorderTakes(entries[first])) ++first;
        if (first < count) open->StampPoint(ZVPT_FloatToUI64(entries[first].timeMs));
        const std::uint32_t timeBase = static_cast<std::uint32_t>(open->GetTimeBase());
        for (; first < count; first += kPointsPerBatch) {
            const std::uint64_t end = std::min<std::uint64_t>(count, first + kPointsPerBatch);
            std::size_t n = 0;
            for (std::uint64_t i = first; i < end; ++i) {
                const ZVPT_StrokeDataEntry& e = entries[i];
                const std::uint64_t stamped =
                    static_cast<std::uint32_t>(timeBase + static_cast<std::uint32_t>(ZVPT_FloatToUI64(e.timeMs)));
                // Written whether taken or not: the next point overwrites one not taken.
                batch[n] = {e.x, e.y, e.pressure, e.tiltX, e.tiltY, stamped};
                n += RecorderTakes(e) ? 1 : 0;
            }
            if (!stroke->AddPoints({batch.data(), n})) break;
        }
    }
    recorder.EndStroke(cursorId);
    return stroke != nullptr;
}

bool AddAction(ZVPT_Atom* atom, StrokeActionHistroyHelper& recorder, PointBatch& batch) {
    // By the atom's real class: an atom of a known type but another version is an
    // unknown atom and is skipped.
    switch (atom->GetType()) {
        case ZVPT_ATOM_TYPE_ZVPM:
            if (const auto* move = dynamic_cast<const ZVPT_MoveDataAtom*>(atom)) {
                return recorder.AddMove(move->GetStartTime(), ZVPT_SaturateToUI32(move->GetDuration()),
                                        move->GetX(), move->GetY()) != nullptr;
            }
            break;
        case ZVPT_ATOM_TYPE_ZVPZ:
            if (const auto* zoom = dynamic_cast<const ZVPT_ZoomDataAtom*>(atom)) {
                return recorder.AddZoom(zoom->GetStartTime(), ZVPT_SaturateToUI32(zoom->GetDuration()),
                                        zoom->GetZoom()) != nullptr;
            }
            break;
        case ZVPT_ATOM_TYPE_ZVPO:
            if (const auto* setPen = dynamic_cast<const ZVPT_SetPenDataAtom*>(atom)) {
                return recorder.AddSetPen(setPen->GetStartTime(), ZVPT_SaturateToUI32(setPen->GetDuration()),
                                          Utf16ToUtf8(setPen->GetText())) != nullptr;
            }
            break;
        case ZVPT_ATOM_TYPE_ZVPK:
            if (auto* stroke = dynamic_cast<ZVPT_StrokeDataAtom*>(atom)) {
                return AddStroke(*stroke, recorder, batch);
            }
            break;
        default: break;
    }
    return false;
}

}  // namespace

std::uint64_t ZVPTFileActionContentLoader::Load(ZVPT_ZvpcAtom& content, StrokeActionHistroyHelper& recorder) {
    recorder.Clear();
    if (recorder.GetHistory() == nullptr) return 0;
    std::uint64_t added = 0;
    PointBatch batch;
    for (auto* item = content.GetChildren().GetFirstItem(); item != nullptr; item = item->m_next) {
        try {
            if (AddAction(item->m_value, recorder, batch)) ++added;
        } catch (const std::exception&) {
            // Memory ran out for a text or the batch: the action is skipped.
        }
    }
    return added;
}

}  // namespace kelm
