// Loads arbitrary bytes as a pen-track file, applies what loaded as a view would
// (rebuilding its history), and writes the loaded tree back, which must succeed
// and load the same way. Loaded again with the stroke points read straight into
// the history's form, as the view loads, it must rebuild the same history.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroyHelper.h"
#include "recording/trackfile/ZVPTFileActionContentLoader.h"
#include "recording/trackfile/ZVPTFileHelper.h"
#include "recording/trackfile/ZVPTFileLoaderListener.h"
#include "recording/trackfile/ZVPT_ByteStream.h"
#include "recording/trackfile/ZVPT_Convert.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_File.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_MemoryByteStream.h"
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"
#include "recording/trackfile/Utf16Text.h"

namespace {

using namespace kelm;

// A listener that reads every loaded value into m_sum and folds the history that the content
// rebuilds into m_history, so that two loads can be compared.
class Applier : public ZVPTFileLoaderListener {
public:
    void OnLoadBegin() override {}
    void OnLoadHeader(ZVPT_DataHeaderAtom* header) override {
        // m_sum only makes each value be read; its total is never checked.
        m_sum += header->GetFields().zoom;
        if (auto* pen = header->GetPenPropertiesAtom()) m_sum += double(Utf16ToUtf8(pen->GetText()).size());
        if (auto* image = header->GetImageAtom()) m_sum += double(image->GetData().GetDataSize());
    }
    void OnLoadContent(ZVPT_ZvpcAtom* content) override {
        // The history a view would rebuild, with every point it keeps drawable.
        StrokeActionHistroy history;
        StrokeActionHistroyHelper recorder(&history);
        // The count that Load reports must match the number of actions the history actually holds.
        if (ZVPTFileActionContentLoader::Load(*content, recorder) != history.GetCount()) __builtin_trap();
        for (std::size_t a = 0; a < history.GetCount(); ++a) {
            const IAction* action = history.GetAction(a);
            Mix(std::uint64_t(action->GetType()));
            Mix(action->GetStart());
            Mix(action->GetDuration());
            // For strokes, the cursor id and every point's bits are folded into the digest as
            // well.
            if (const auto* stroke = ActionAs<ActionStroke>(action)) {
                Mix(std::uint64_t(std::uint32_t(stroke->GetCursorId())));
                for (std::size_t i = 0; i < stroke->GetPointCount(); ++i) {
                    const StrokePoint* point = stroke->GetPoint(i);
                    // Position and pressure must be finite; tilts are only folded into the digest.
                    if (!std::isfinite(point->x) || !std::isfinite(point->y) || !std::isfinite(point->pressure)) {
                        __builtin_trap();
                    }
                    // bit_cast folds the exact bits, so negative zero and any NaN payload must
                    // also agree between the two loads.
                    for (float v : {point->x, point->y, point->pressure, point->tiltX, point->tiltY}) {
                        Mix(std::bit_cast<std::uint32_t>(v));
                    }
                    Mix(point->time);
                }
            }
        }
        // The view-like load reads stroke points straight into history form and compares only the
        // digest, so it skips the walk over the atoms.
        if (m_historyOnly) return;
        for (auto* item = content->GetChildren().GetFirstItem(); item != nullptr; item = item->m_next) {
            if (auto* stroke = dynamic_cast<ZVPT_StrokeDataAtom*>(item->m_value)) {
                for (std::uint64_t i = 0; i < stroke->GetEntries().GetItemCount(); ++i) {
                    const ZVPT_StrokeDataEntry& entry = stroke->GetEntries()[i];
                    // Every stroke entry kept after loading must pass the same check that loading
                    // applies.
                    if (!ZVPT_IsLoadableStrokeEntry(entry)) __builtin_trap();
                    m_sum += double(ZVPT_FloatToUI64(entry.timeMs)) + entry.x + entry.y;
                }
            } else if (auto* zoom = dynamic_cast<ZVPT_ZoomDataAtom*>(item->m_value)) {
                m_sum += zoom->GetZoom();
            } else if (auto* setPen = dynamic_cast<ZVPT_SetPenDataAtom*>(item->m_value)) {
                m_sum += double(Utf16ToUtf8(setPen->GetText()).size());
            } else if (auto* move = dynamic_cast<ZVPT_MoveDataAtom*>(item->m_value)) {
                m_sum += move->GetX();
            }
        }
    }
    void OnLoadEnd() override {}
    // Folds a value into the digest of the rebuilt history.
    void Mix(std::uint64_t value) { m_history = (m_history ^ value) * 0x100000001B3ull; }

    // Set only for the second, view-like load.
    bool m_historyOnly = false;
    double m_sum = 0;
    // A load that rebuilds no actions leaves this starting value unchanged, so two empty histories
    // match.
    std::uint64_t m_history = 0xCBF29CE484222325ull;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The releaser on the next line owns the stream and releases it on each return path.
    auto* input = new ZVPT_MemoryByteStream(std::span<const std::uint8_t>(data, size));
    ZVPT_StreamReleaser releaseInput(input);
    Applier applier;
    ZVPTFileHelper helper(nullptr, &applier);
    // A failed load can still leave a file, partly loaded; the checks below then compare failure
    // with failure.
    const bool loaded = helper.LoadStream(*input);
    // Without a file there is nothing to apply, write back or compare.
    if (helper.GetFile() == nullptr) return 0;

    Applier forHistory;
    forHistory.m_historyOnly = true;
    ZVPTFileHelper viewLike(nullptr, &forHistory);
    viewLike.SetStrokeReadForm(ZVPT_StrokeReadForm::kHistoryPoints);
    // Both helpers read the same stream, so it is rewound before the second load.
    input->Seek(0);
    // Loading in the view's point form must succeed exactly when the first load did, and must
    // rebuild a history with the same digest.
    if (viewLike.LoadStream(*input) != loaded || forHistory.m_history != applier.m_history) __builtin_trap();

    auto* output = new ZVPT_MemoryByteStream;
    ZVPT_StreamReleaser releaseOutput(output);
    // A tree that loaded, even in part, must always write back.
    if (helper.GetFile()->WriteAtoms(*output) != ZVPT_SUCCESS) __builtin_trap();
    output->Seek(0);
    ZVPTFileHelper again;
    // Re-reading the written bytes must give the same success or failure as the first load.
    if (again.LoadStream(*output) != loaded) __builtin_trap();
    return 0;
}
