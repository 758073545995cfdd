/*
 * Keeps one ModalDriver per thread. SetModalDriver replaces it, and GetModalDriver returns null
 * while it tests false. ScopedModalDriver swaps one in for a scope and restores the previous
 * driver when it ends.
 */
#include "platform/ui/ModalDriver.h"

#include <utility>

namespace kelm::ui {

namespace {

ModalDriver& ThreadDriver() {
    thread_local ModalDriver driver;
    return driver;
}

}  // namespace

void SetModalDriver(ModalDriver driver) { ThreadDriver() = std::move(driver); }

const ModalDriver* GetModalDriver() {
    const ModalDriver& driver = ThreadDriver();
    return driver ? &driver : nullptr;
}

// Nested scopes must end in reverse order, so that each one restores the driver it displaced.
ScopedModalDriver::ScopedModalDriver(ModalDriver driver) : m_previous(std::move(ThreadDriver())) {
    ThreadDriver() = std::move(driver);
}

ScopedModalDriver::~ScopedModalDriver() { ThreadDriver() = std::move(m_previous); }

}  // namespace kelm::ui
