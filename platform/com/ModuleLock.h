#pragma once

#include "platform/com/ComTypes.h"

namespace kelm::com {

// What keeps a module loaded: its live objects and its server locks. A
// module (a shared library with the Dll* exports) has its own copy of this
// count as long as it exports nothing else.
class ModuleLock {
public:
    static void ObjectMade() noexcept;
    static void ObjectGone() noexcept;
    static void Lock() noexcept;
    static void Unlock() noexcept;
    // Live objects plus locks.
    static LONG Count() noexcept;
};

}  // namespace kelm::com
