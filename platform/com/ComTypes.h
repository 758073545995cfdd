#pragma once

#include <cstdint>

namespace kelm::com {

// The integer types of the automation interfaces, at the widths a host on
// the original platform sees (LONG is 32 bits here too).
using BYTE = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = std::int32_t;
using LCID = std::uint32_t;

using HRESULT = std::int32_t;
using SCODE = std::int32_t;

// Automation text: UTF-16 units.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

}  // namespace kelm::com
