#pragma once

#include <cstdint>

namespace kelm {

// The process-wide source of action ids. It starts at 0 when the process
// starts and is never reset by the system; tests reset it to get known ids.
class ActionIdCounter {
public:
    // The next id; every call uses one up.
    static std::int32_t Next();
    // The id the next action will get, without using it up.
    static std::int32_t Peek();
    static void ResetForTests(std::int32_t next = 0);
};

}  // namespace kelm
