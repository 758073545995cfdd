#pragma once

#include <cstdint>
#include <string_view>

namespace kelm {

// A handle on a process-wide name: the stand-in for a named kernel object that
// is used only to tell whether a name is taken. The name exists while any
// handle on it is open; closing the last removes it.
class NamedMark {
public:
    constexpr NamedMark() = default;
    ~NamedMark() { Close(); }
    NamedMark(NamedMark&& other) noexcept : m_id(other.m_id) { other.m_id = 0; }
    NamedMark& operator=(NamedMark&& other) noexcept;
    NamedMark(const NamedMark&) = delete;
    NamedMark& operator=(const NamedMark&) = delete;

    // Opens a handle on the name, making the name when nobody holds it;
    // *alreadyExisted tells which. A closed handle when out of memory.
    static NamedMark Create(std::string_view name, bool* alreadyExisted) noexcept;
    static bool Exists(std::string_view name);

    bool IsOpen() const { return m_id != 0; }
    void Close() noexcept;

private:
    explicit NamedMark(std::uint64_t id) : m_id(id) {}

    // The name's entry in the table; 0 when closed.
    std::uint64_t m_id = 0;
};

}  // namespace kelm
