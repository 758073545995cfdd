#pragma once

#include <duktape.h>

#include <string>
#include <string_view>

#include "platform/com/Variant.h"

namespace kelm::host {

// The values that cross between the script and automation:
//   number <-> VT_R8 (every numeric variant type reads as a number),
//   boolean <-> VT_BOOL, string <-> BSTR, undefined <-> VT_EMPTY,
//   null <-> VT_NULL, Uint8Array (any buffer) <-> SAFEARRAY of VT_UI1.
// Neither function throws into the script: a value without a counterpart
// gives false and a message, with nothing pushed or stored.
bool PushVariant(duk_context* ctx, const com::VARIANT& value, std::string* error);
bool ReadVariant(duk_context* ctx, duk_idx_t index, com::Variant* out, std::string* error);

// Script strings are CESU-8 inside the engine: characters beyond the basic
// plane are surrogate pairs encoded one by one. These keep UTF-16 exact.
void PushUtf16(duk_context* ctx, std::u16string_view text);
std::u16string ReadUtf16(duk_context* ctx, duk_idx_t index);

// "0x80020005".
std::string HResultText(com::HRESULT hr);

}  // namespace kelm::host
