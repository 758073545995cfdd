#include "platform/gfx/JpegCoefficientStore.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace kelm::gfx::codec {

// One of the decoder's coefficient arrays (one per colour component), made in
// its image pool.
struct JpegCoefficientArray {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION maxAccess;
    bool preZero;
    JBLOCKROW* rowPointers;  // null until realized
    JpegCoefficientArray* next;
};

namespace {

// Rows of blocks start on a cache line: the decoder's SIMD code loads blocks
// as aligned vectors.
constexpr std::uintptr_t kAlign = 64;

JpegCoefficientStore* StoreOf(j_common_ptr cinfo) { return static_cast<JpegCoefficientStore*>(cinfo->client_data); }

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

int GroupPixelRows(j_decompress_ptr cinfo) {
#if JPEG_LIB_VERSION >= 70
    return cinfo->max_v_samp_factor * cinfo->min_DCT_v_scaled_size;
#else
    return cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size;
#endif
}

jvirt_barray_ptr Request(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow, JDIMENSION rows,
                         JDIMENSION maxAccess) {
    if (pool != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    auto* array = static_cast<JpegCoefficientArray*>(
        (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(JpegCoefficientArray)));
    *array = {blocksPerRow, rows, maxAccess, preZero != FALSE, nullptr, nullptr};
    JpegCoefficientStore* store = StoreOf(cinfo);
    *store->last = array;
    store->last = &array->next;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

// `bytes` of the decoder's own memory, zeroed when an array asks for it.
std::uint8_t* Allocate(j_common_ptr cinfo, std::size_t bytes, bool zero) {
    auto* memory = static_cast<std::uint8_t*>((*cinfo->mem->alloc_large)(cinfo, JPOOL_IMAGE, bytes));
    if (zero) std::memset(memory, 0, bytes);
    return memory;
}

void Realize(j_common_ptr cinfo) {
    JpegCoefficientStore* store = StoreOf(cinfo);
    store->realizeOthers(cinfo);
    if (!store->arrays) return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    const JDIMENSION groups = dinfo->total_iMCU_rows;
    // The arrays' rows come in groups, one per row of iMCUs; a group is read
    // as a whole, in order, once every scan is in.
    bool grouped = groups > 0;
    bool zero = false;
    std::size_t groupBytes = 0;
    for (JpegCoefficientArray* a = store->arrays; a; a = a->next) {
        a->rowPointers = static_cast<JBLOCKROW*>(
            (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max<JDIMENSION>(a->rows, 1)));
        zero = zero || a->preZero;
        if (groups == 0 || a->rows % groups != 0) grouped = false;
        if (grouped) groupBytes += std::size_t{a->rows / groups} * a->blocksPerRow * sizeof(JBLOCK);
    }
    if (!grouped) {
        // Not laid out as expected: every row in the decoder's memory.
        for (JpegCoefficientArray* a = store->arrays; a; a = a->next) {
            for (JDIMENSION r = 0; r < a->rows; ++r) {
                a->rowPointers[r] = reinterpret_cast<JBLOCKROW>(
                    Allocate(cinfo, std::size_t{a->blocksPerRow} * sizeof(JBLOCK), a->preZero));
            }
        }
        return;
    }
    // Groups go into the bitmap from its end down, each where the decoded rows
    // reach it only after its last read. Block smoothing reads the groups two
    // rows of iMCUs either side of the one it decodes, and the pixel rows of
    // one row of iMCUs may be written before the next row is decoded: so group
    // g must lie beyond the pixel rows of iMCU row g + 1. Groups that fit
    // nowhere there live in the decoder's memory. The bitmap is still zeroed.
    const std::uintptr_t begin = Address(store->pixels);
    const std::uint64_t rowsPerGroup = static_cast<std::uint64_t>(GroupPixelRows(dinfo));
    std::uintptr_t cursor =
        std::max(begin, (begin + store->stride * static_cast<std::size_t>(store->height)) & ~(kAlign - 1));
    for (JDIMENSION g = groups; g-- > 0;) {
        const std::uint64_t overtaken = std::min<std::uint64_t>((std::uint64_t{g} + 2) * rowsPerGroup,
                                                                static_cast<std::uint64_t>(store->height));
        std::uint8_t* place;
        if (cursor - begin >= groupBytes && cursor - groupBytes >= begin + overtaken * store->stride) {
            cursor -= groupBytes;
            place = reinterpret_cast<std::uint8_t*>(cursor);
        } else {
            place = Allocate(cinfo, groupBytes, zero);
        }
        for (JpegCoefficientArray* a = store->arrays; a; a = a->next) {
            const JDIMENSION perGroup = a->rows / groups;
            for (JDIMENSION r = 0; r < perGroup; ++r) {
                a->rowPointers[g * perGroup + r] = reinterpret_cast<JBLOCKROW>(place);
                place += std::size_t{a->blocksPerRow} * sizeof(JBLOCK);
            }
        }
    }
}

JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION start, JDIMENSION count, boolean writable) {
    auto* array = reinterpret_cast<JpegCoefficientArray*>(handle);
    if (!array->rowPointers || count > array->maxAccess || start > array->rows || count > array->rows - start) {
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    }
    // Rows the decoded pixels have already overwritten are gone.
    JpegCoefficientStore* store = StoreOf(cinfo);
    const std::uintptr_t begin = Address(store->pixels);
    const std::uintptr_t written =
        begin + store->stride * std::size_t{reinterpret_cast<j_decompress_ptr>(cinfo)->output_scanline};
    for (JDIMENSION r = start; r < start + count; ++r) {
        const std::uintptr_t row = Address(array->rowPointers[r]);
        if (row >= begin && row < written) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    }
    if (writable) store->blocksBuffered += std::uint64_t{count} * array->blocksPerRow;
    return array->rowPointers + start;
}

}  // namespace

void KeepCoefficientsInBitmap(j_decompress_ptr cinfo, JpegCoefficientStore* store, std::uint8_t* pixels,
                              std::size_t stride, int height) {
    store->pixels = pixels;
    store->stride = stride;
    store->height = height;
    store->arrays = nullptr;
    store->last = &store->arrays;
    store->blocksBuffered = 0;
    store->realizeOthers = cinfo->mem->realize_virt_arrays;
    cinfo->client_data = store;
    cinfo->mem->request_virt_barray = Request;
    cinfo->mem->realize_virt_arrays = Realize;
    cinfo->mem->access_virt_barray = Access;
}

}  // namespace kelm::gfx::codec
