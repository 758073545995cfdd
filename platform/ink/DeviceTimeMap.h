#pragma once

#include <cstdint>

namespace kelm::ink {

// Puts a device's event times (milliseconds on the device's own 32-bit,
// wrapping clock, as a window system stamps its events) on the GetTickMs
// scale, so a sample keeps the time the hand moved even when its event is
// handled late. The offset between the clocks is the shortest delay seen,
// so a mapped time never lies ahead of now; mapped times never decrease.
class DeviceTimeMap {
public:
    // A delay this much longer than the shortest one means the device clock
    // started again (or stalled), not a late event: the map starts anew.
    static constexpr std::int64_t kResyncMs = 10'000;

    // `deviceMs` 0 is an event without a time: it maps to now.
    std::uint64_t Map(std::uint32_t deviceMs, std::uint64_t nowMs);

private:
    bool m_anchored = false;
    std::uint32_t m_lastDeviceMs = 0;
    std::int64_t m_deviceMs = 0;  // the device time unwrapped to 64 bits
    std::int64_t m_offsetMs = 0;  // tick time minus unwrapped device time
    std::uint64_t m_lastMs = 0;
};

}  // namespace kelm::ink
