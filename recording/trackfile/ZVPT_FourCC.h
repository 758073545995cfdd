/*
 * Packs four-character ASCII codes into 32-bit values and names the atom types and brand the track
 * file uses, so a type read from the stream compares with them as one integer.
 */
#pragma once

#include <cstdint>

namespace kelm {

// A four-character code, first character in the most significant byte.
constexpr std::uint32_t ZVPT_FourCC(const char (&code)[5]) {
    // Each character goes through unsigned char first, so a byte above 0x7F never sign-extends
    // into the higher bytes; "ftyp" gives 0x66747970.
    return (std::uint32_t{static_cast<unsigned char>(code[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(code[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(code[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(code[3])};
}

constexpr std::uint32_t ZVPT_ATOM_TYPE_FTYP = ZVPT_FourCC("ftyp");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPH = ZVPT_FourCC("zvph");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPP = ZVPT_FourCC("zvpp");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPI = ZVPT_FourCC("zvpi");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPC = ZVPT_FourCC("zvpc");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPM = ZVPT_FourCC("zvpm");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPZ = ZVPT_FourCC("zvpz");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPO = ZVPT_FourCC("zvpo");
constexpr std::uint32_t ZVPT_ATOM_TYPE_ZVPK = ZVPT_FourCC("zvpk");
constexpr std::uint32_t ZVPT_BRAND_KELM = ZVPT_FourCC("kelm");

}  // namespace kelm
