/*
 * Defines the result test functions and the named result values used across the COM layer. A
 * result is a signed 32-bit value; the sign alone decides success, so zero and positive values
 * such as S_FALSE count as success. Each failure value is written as its unsigned bit pattern and
 * converted through detail::Code, which makes it a negative HRESULT.
 */
#pragma once

#include "platform/com/ComTypes.h"

namespace kelm::com {

// Success and failure depend only on the sign, so S_FALSE (1) passes SUCCEEDED just as S_OK does.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

namespace detail {
// Converts the unsigned pattern to the signed type; a pattern with the top bit set, such as
// 0x80004005, comes out negative and so tests as FAILED.
constexpr HRESULT Code(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
}  // namespace detail

// Result values with the numbers a host knows them by.
constexpr HRESULT S_OK = 0;
// A success that is not S_OK, used as the "no" answer of yes/no queries such as IsDirty; callers
// that need the distinction compare against S_OK instead of using SUCCEEDED.
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_NOTIMPL = detail::Code(0x80004001);
constexpr HRESULT E_NOINTERFACE = detail::Code(0x80004002);
constexpr HRESULT E_POINTER = detail::Code(0x80004003);
constexpr HRESULT E_ABORT = detail::Code(0x80004004);
constexpr HRESULT E_FAIL = detail::Code(0x80004005);
constexpr HRESULT E_UNEXPECTED = detail::Code(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = detail::Code(0x80070005);
constexpr HRESULT E_HANDLE = detail::Code(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = detail::Code(0x8007000E);
constexpr HRESULT E_INVALIDARG = detail::Code(0x80070057);

// Each of these is a failure like any other; only comparison with the named constant tells them
// apart.
constexpr HRESULT CLASS_E_NOAGGREGATION = detail::Code(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = detail::Code(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = detail::Code(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = detail::Code(0x80040151);
constexpr HRESULT REGDB_E_KEYMISSING = detail::Code(0x80040152);
constexpr HRESULT REGDB_E_CLASSNOTREG = detail::Code(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = detail::Code(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = detail::Code(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = detail::Code(0x800401F9);
constexpr HRESULT RPC_E_WRONG_THREAD = detail::Code(0x8001010E);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = detail::Code(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = detail::Code(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = detail::Code(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = detail::Code(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = detail::Code(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = detail::Code(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = detail::Code(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = detail::Code(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = detail::Code(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = detail::Code(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = detail::Code(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = detail::Code(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = detail::Code(0x8002000F);

constexpr HRESULT TYPE_E_IOERROR = detail::Code(0x80028CA2);
constexpr HRESULT TYPE_E_INVDATAREAD = detail::Code(0x80028018);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = detail::Code(0x8002801D);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = detail::Code(0x8002802B);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = detail::Code(0x80029C4A);

// CONNECT_E_NOCONNECTION and CONNECT_E_ADVISELIMIT have the same numbers as SELFREG_E_TYPELIB and
// SELFREG_E_CLASS below, so their meaning depends on which call returned them.
constexpr HRESULT CONNECT_E_NOCONNECTION = detail::Code(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = detail::Code(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = detail::Code(0x80040202);
constexpr HRESULT CONNECT_E_OVERRIDDEN = detail::Code(0x80040203);

constexpr HRESULT SELFREG_E_TYPELIB = detail::Code(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = detail::Code(0x80040201);

constexpr HRESULT STG_E_INVALIDFUNCTION = detail::Code(0x80030001);
constexpr HRESULT STG_E_INVALIDPOINTER = detail::Code(0x80030009);
constexpr HRESULT STG_E_MEDIUMFULL = detail::Code(0x80030070);

// The control framework's "set not supported" automation error.
constexpr HRESULT CTL_E_SETNOTSUPPORTED = detail::Code(0x800A017F);

}  // namespace kelm::com
