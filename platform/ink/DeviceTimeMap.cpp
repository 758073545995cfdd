#include "platform/ink/DeviceTimeMap.h"

#include <algorithm>

namespace kelm::ink {

std::uint64_t DeviceTimeMap::Map(std::uint32_t deviceMs, std::uint64_t nowMs) {
    const auto now = static_cast<std::int64_t>(nowMs);
    std::int64_t mapped = now;
    if (deviceMs != 0) {
        // The signed step between two stamps survives the clock's wrap and a
        // slightly reordered event alike.
        m_deviceMs = m_anchored ? m_deviceMs + static_cast<std::int32_t>(deviceMs - m_lastDeviceMs) : deviceMs;
        m_lastDeviceMs = deviceMs;
        const std::int64_t offset = now - m_deviceMs;
        if (!m_anchored || offset < m_offsetMs || offset - m_offsetMs > kResyncMs) {
            m_offsetMs = offset;
            m_anchored = true;
        }
        mapped = std::min(m_deviceMs + m_offsetMs, now);
    }
    m_lastMs = std::max(m_lastMs, static_cast<std::uint64_t>(std::max<std::int64_t>(mapped, 0)));
    return m_lastMs;
}

}  // namespace kelm::ink
