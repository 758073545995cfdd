// Stored template sets of any content: loading must neither crash nor
// allocate beyond the data, must take time linear in the data's size, and
// the loaded set must stay usable.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/SlowInput.h"
#include "strokes/CStroke.h"
#include "strokes/StrokeRecognizer.h"
#include "strokes/StrokeTemplateDBReader.h"
#include "strokes/StrokeTemplateDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelm::StrokeTemplateDatabase db;
    // A megabyte loads in tens of milliseconds here, even sanitized.
    kelm::fuzz::FailIfSlow(kelm::fuzz::LinearLimitMs(size, 100.0, 2.0), [&] {
        kelm::StrokeTemplateDBReader reader(&db);
        reader.LoadBytes(std::span<const std::uint8_t>(data, size));
    });
    for (const std::vector<std::int32_t>& codes : {std::vector<std::int32_t>{}, {0}, {2}, {1, 0}}) {
        (void)db.FindByCodes(codes);
    }
    // A tap: no segments, so only the fallback table decides.
    kelm::CStroke tap;
    tap.endNone = 1;
    (void)kelm::StrokeRecognizer(&db).Recognize(tap);
    return 0;
}
