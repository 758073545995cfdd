/*
 * Turns replayed history actions into data atoms for a pen-track file's content container.
 * OnReplay sends each action by type to an atom factory, which applies the content shift to stroke
 * points and move offsets. OnReplay then adds the atom to the target, and kinds without an atom
 * are skipped. A stroke that cannot be built is reported apart from having no atom. That failure
 * stops the replay, while a skipped kind lets it continue.
 */
#include "recording/trackfile/ZVPTFileActionContentBuilder.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include "recording/ActionMove.h"
#include "recording/ActionSetPen.h"
#include "recording/ActionStroke.h"
#include "recording/ActionZoom.h"
#include "recording/IAction.h"
#include "recording/trackfile/Utf16Text.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace kelm {

namespace {

std::int32_t ShiftMove(std::int32_t value, std::int32_t shift) {
    // Summed in 64 bits and then clamped, so 2147483640 shifted by 10 becomes 2147483647 rather
    // than wrapping.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} + shift,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::unique_ptr<ZVPT_Atom> MakeStrokeAtom(const ActionStroke& stroke, const ZVPT_ContentShift& shift) {
    // Unshifted points are copied as they are: adding 0 would turn -0 into +0.
    const bool shifted = shift.canvasX != 0 || shift.canvasY != 0;
    const auto dx = static_cast<float>(shift.canvasX);
    const auto dy = static_cast<float>(shift.canvasY);
    auto atom = std::make_unique<ZVPT_StrokeDataAtom>(stroke.GetStart(), stroke.GetDuration());
    atom->SetCursorId(static_cast<std::uint32_t>(stroke.GetCursorId()));
    // A failed reservation yields nullptr, which MakeDataAtom reports as a failure.
    if (ZVPT_FAILED(atom->ReserveEntries(stroke.GetPointCount()))) return nullptr;
    constexpr std::size_t kBatch = 256;
    // Points go over in stack batches of 256, so 600 points take batches of 256, 256 and 88.
    ZVPT_StrokeDataEntry batch[kBatch];
    for (std::size_t first = 0; first < stroke.GetPointCount(); first += kBatch) {
        std::size_t n = std::min(kBatch, stroke.GetPointCount() - first);
        for (std::size_t i = 0; i < n; ++i) {
            const StrokePoint* point = stroke.GetPoint(first + i);
            // The nearest float: exact up to 2^24 ms, about 4 h 40 min.
            batch[i] = {shifted ? point->x + dx : point->x, shifted ? point->y + dy : point->y, point->pressure,
                        point->tiltX, point->tiltY, static_cast<float>(point->time)};
        }
        if (ZVPT_FAILED(atom->AppendEntries(std::span<const ZVPT_StrokeDataEntry>(batch, n)))) return nullptr;
    }
    return atom;
}

// failed is set only for a stroke whose atom could not be built. A nullptr with failed false means
// the action kind has no atom.
std::unique_ptr<ZVPT_Atom> MakeDataAtom(IAction* action, const ZVPT_ContentShift& shift, bool& failed) {
    failed = false;
    if (const auto* move = ActionAs<ActionMove>(action)) {
        return std::make_unique<ZVPT_MoveDataAtom>(move->GetStart(), move->GetDuration(),
                                                   ShiftMove(move->GetX(), shift.moveX),
                                                   ShiftMove(move->GetY(), shift.moveY));
    }
    if (const auto* zoom = ActionAs<ActionZoom>(action)) {
        // The zoom atom takes the zoom first, unlike the start-first order of the other atoms.
        return std::make_unique<ZVPT_ZoomDataAtom>(zoom->GetZoom(), zoom->GetStart(), zoom->GetDuration());
    }
    if (const auto* setPen = ActionAs<ActionSetPen>(action)) {
        return std::make_unique<ZVPT_SetPenDataAtom>(setPen->GetStart(), setPen->GetDuration(),
                                                     Utf8ToUtf16(setPen->GetText()));
    }
    if (const auto* stroke = ActionAs<ActionStroke>(action)) {
        std::unique_ptr<ZVPT_Atom> atom = MakeStrokeAtom(*stroke, shift);
        failed = !atom;
        return atom;
    }
    return nullptr;  // change pen, fill and image actions are not stored
}

}  // namespace

bool ZVPTFileActionContentBuilderListener::OnReplay(IAction* action) {
    // With no target or action there is nothing to add, and the replay goes on.
    if (m_target == nullptr || action == nullptr) return true;
    try {
        bool failed = false;
        std::unique_ptr<ZVPT_Atom> atom = MakeDataAtom(action, m_shift, failed);
        if (failed) return false;
        if (!atom) return true;
        return ZVPT_SUCCEEDED(m_target->AddChild(atom, -1));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kelm
