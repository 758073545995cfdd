#pragma once

#include <cstdint>

#include "recording/trackfile/ZVPT_Atom.h"
#include "recording/trackfile/ZVPT_List.h"

namespace kelm {

class ZVPT_ByteStream;

// Finds the index-th (from 0) atom of a type.
class ZVPT_AtomFinder : public ZVPT_List<ZVPT_Atom>::Item::Finder {
public:
    ZVPT_AtomFinder(std::uint32_t type, std::uint32_t index) : m_type(type), m_index(index) {}
    int Test(ZVPT_Atom* atom) override;

private:
    std::uint32_t m_type;
    std::uint32_t m_index;
};

// Adds each atom's size to a total.
class ZVPT_AtomSizeAdder : public ZVPT_List<ZVPT_Atom>::Item::Operator {
public:
    explicit ZVPT_AtomSizeAdder(std::uint64_t& total) : m_total(total) {}
    int Action(ZVPT_Atom* atom) override;

private:
    std::uint64_t& m_total;
};

// Adds the size each atom would have once brought up to date.
class ZVPT_AtomListSizeCalculator : public ZVPT_List<ZVPT_Atom>::Item::Operator {
public:
    int Action(ZVPT_Atom* atom) override;
    std::uint64_t GetTotal() const { return m_total; }

private:
    std::uint64_t m_total = 0;
};

// Writes each atom; a child that writes fewer bytes than its size without an error
// is padded with zeros when at most 1024 are missing. Write failures are returned.
class ZVPT_AtomListWriter : public ZVPT_List<ZVPT_Atom>::Item::Operator {
public:
    explicit ZVPT_AtomListWriter(ZVPT_ByteStream& stream) : m_stream(stream) {}
    int Action(ZVPT_Atom* atom) override;

private:
    ZVPT_ByteStream& m_stream;
};

}  // namespace kelm
