/*
 * Converts values between the Duktape engine's stack and automation VARIANTs, and converts text
 * between UTF-16 and the engine's byte strings. PushVariant unwraps by-reference values, maps each
 * supported type and falls back to a double for other scalars. ReadVariant builds a Variant from a
 * stack slot and stores it only on success. Each UTF-16 unit is encoded alone, and decoding
 * accepts both that form and four-byte sequences.
 */
#include "host/JsVariant.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/com/SafeArray.h"

namespace kelm::host {

using namespace com;

namespace {

// Encodes one UTF-16 unit by itself, surrogates included: U+00E9 gives C3 A9, and the surrogate
// D83D gives ED A0 BD, so a pair takes six bytes.
void AppendCodeUnit(std::string* out, char16_t unit) {
    if (unit < 0x80) {
        out->push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out->push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out->push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

// Pushes a Uint8Array that holds a copy of the bytes, and an empty one for a null array; a failure
// leaves nothing pushed.
bool PushByteArray(duk_context* ctx, SAFEARRAY* array, std::string* error) {
    if (array == nullptr) {
        duk_push_fixed_buffer(ctx, 0);
        // The fixed buffer is wrapped in a typed-array view and then removed from below it, which
        // leaves only the view.
        duk_push_buffer_object(ctx, -1, 0, 0, DUK_BUFOBJ_UINT8ARRAY);
        duk_remove(ctx, -2);
        return true;
    }
    LONG lower = 0;
    LONG upper = -1;
    if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        *error = "a byte array must have one dimension";
        return false;
    }
    // Bounds are inclusive, so lower 1 and upper 4 give 4 bytes, and upper below lower gives 0;
    // long long keeps the difference from overflowing.
    const long long count = upper >= lower ? static_cast<long long>(upper) - lower + 1 : 0;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        *error = "the byte array is locked";
        return false;
    }
    void* buffer = duk_push_fixed_buffer(ctx, static_cast<duk_size_t>(count));
    if (count > 0) std::memcpy(buffer, data, static_cast<std::size_t>(count));
    SafeArrayUnaccessData(array);
    duk_push_buffer_object(ctx, -1, 0, static_cast<duk_size_t>(count), DUK_BUFOBJ_UINT8ARRAY);
    duk_remove(ctx, -2);
    return true;
}

}  // namespace

void PushUtf16(duk_context* ctx, std::u16string_view text) {
    std::string cesu;
    // Three bytes is the most one unit takes, so one reserve covers the whole string.
    cesu.reserve(text.size() * 3);
    for (char16_t unit : text) AppendCodeUnit(&cesu, unit);
    duk_push_lstring(ctx, cesu.data(), cesu.size());
}

std::u16string ReadUtf16(duk_context* ctx, duk_idx_t index) {
    duk_size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(duk_get_lstring(ctx, index, &length));
    std::u16string out;
    // A slot that holds no string gives an empty result.
    if (bytes == nullptr) return out;
    out.reserve(length);
    for (duk_size_t i = 0; i < length;) {
        const unsigned char lead = bytes[i];
        // These start as U+FFFD and one byte, so a bad lead byte or a sequence cut short by the
        // end becomes U+FFFD and decoding resumes at the next byte.
        std::uint32_t code = 0xFFFD;
        std::size_t size = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < length) {
            code = ((lead & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
            size = 2;
        } else if ((lead & 0xF0) == 0xE0 && i + 2 < length) {
            code = ((lead & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
            size = 3;
        } else if ((lead & 0xF8) == 0xF0 && i + 3 < length) {
            // Plain UTF-8 of a supplementary character, as C code may push it.
            code = ((lead & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) | ((bytes[i + 2] & 0x3Fu) << 6) |
                   (bytes[i + 3] & 0x3Fu);
            size = 4;
        }
        // U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D and DE00; a value past
        // 0x10FFFF becomes U+FFFD.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            // Surrogate halves from three-byte sequences pass through unchanged, so a pair pushed
            // by PushUtf16 reads back exactly.
            out.push_back(static_cast<char16_t>(code > 0xFFFF ? 0xFFFD : code));
        }
        i += size;
    }
    return out;
}

std::string HResultText(HRESULT hr) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto bits = static_cast<std::uint32_t>(hr);
    std::string text = "0x";
    // Always eight hex digits, most significant first, so 5 prints as 0x00000005.
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(bits >> shift) & 0xF]);
    return text;
}

bool PushVariant(duk_context* ctx, const VARIANT& value, std::string* error) {
    if (value.vt & VT_BYREF) {
        Variant direct;
        const HRESULT hr = VariantCopyInd(&direct, &value);
        if (FAILED(hr)) {
            *error = "cannot read a value by reference (" + HResultText(hr) + ")";
            return false;
        }
        return PushVariant(ctx, direct, error);
    }
    switch (value.vt) {
    case VT_EMPTY:
        duk_push_undefined(ctx);
        return true;
    case VT_NULL:
        duk_push_null(ctx);
        return true;
    case VT_BOOL:
        duk_push_boolean(ctx, value.boolVal != VARIANT_FALSE);
        return true;
    case VT_BSTR:
        PushUtf16(ctx, BstrView(value.bstrVal));
        return true;
    case VT_R8:
        duk_push_number(ctx, value.dblVal);
        return true;
    case VT_ARRAY | VT_UI1:
        return PushByteArray(ctx, value.parray, error);
    default:
        break;
    }
    Variant number;
    // Other scalars such as VT_I4 are coerced to double; arrays, interfaces and types
    // VariantChangeType refuses fall through to the error.
    if (!(value.vt & VT_ARRAY) && value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN &&
        SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8))) {
        duk_push_number(ctx, number.dblVal);
        return true;
    }
    *error = "no script value for variant type " + HResultText(value.vt).replace(2, 4, "");
    return false;
}

bool ReadVariant(duk_context* ctx, duk_idx_t index, Variant* out, std::string* error) {
    // The value is built locally and moved to out only at the end, so a failing case leaves out
    // untouched.
    Variant value;
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED:
        break;
    case DUK_TYPE_NULL:
        value.vt = VT_NULL;
        break;
    case DUK_TYPE_BOOLEAN:
        value = Variant(static_cast<bool>(duk_get_boolean(ctx, index)));
        break;
    case DUK_TYPE_NUMBER:
        value = Variant(static_cast<DOUBLE>(duk_get_number(ctx, index)));
        break;
    case DUK_TYPE_STRING: {
        // Duktape reports symbols as strings, so they must be refused before their bytes are read
        // as text.
        if (duk_is_symbol(ctx, index)) {
            *error = "a symbol does not pass to the control";
            return false;
        }
        const std::u16string text = ReadUtf16(ctx, index);
        // A BSTR's length prefix counts bytes in a UINT, so more than UINT max / 2 units cannot be
        // stored.
        if (text.size() > std::numeric_limits<UINT>::max() / 2) {
            *error = "the string is too long";
            return false;
        }
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (value.bstrVal == nullptr) {
            value.vt = VT_EMPTY;
            *error = "out of memory";
            return false;
        }
        break;
    }
    case DUK_TYPE_OBJECT:
    case DUK_TYPE_BUFFER: {
        // Plain buffers and buffer objects such as Uint8Array pass this check; any other object is
        // refused.
        if (!duk_is_buffer_data(ctx, index)) {
            *error = "only numbers, booleans, strings, Uint8Array, null and undefined pass to the control";
            return false;
        }
        duk_size_t size = 0;
        const void* data = duk_get_buffer_data(ctx, index, &size);
        // SAFEARRAY bounds are LONG, so a larger buffer is refused before its size is cast to
        // ULONG.
        if (size > std::numeric_limits<LONG>::max()) {
            *error = "the byte array is too long";
            return false;
        }
        // A one-dimensional byte array with lower bound 0, the shape PushByteArray reads back.
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
        void* target = nullptr;
        if (array == nullptr || FAILED(SafeArrayAccessData(array, &target))) {
            if (array != nullptr) SafeArrayDestroy(array);
            *error = "out of memory";
            return false;
        }
        if (size > 0) std::memcpy(target, data, size);
        SafeArrayUnaccessData(array);
        value.vt = VT_ARRAY | VT_UI1;
        value.parray = array;
        break;
    }
    default:
        *error = "only numbers, booleans, strings, Uint8Array, null and undefined pass to the control";
        return false;
    }
    *out = std::move(value);
    return true;
}

}  // namespace kelm::host
