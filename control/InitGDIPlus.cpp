/*
 * Counts uses of the graphics layer, starting it on the first Acquire and stopping it on the last
 * Release under one mutex. Ownership is claimed by creating a mark named after the process; only
 * the record that created the mark runs the hooks.
 */
#include "control/InitGDIPlus.h"

#include <unistd.h>

#include <charconv>

namespace kelm {

namespace {

// constinit puts the record in place before any static object of the module is constructed.
constinit InitGDIPlus g_module;

}  // namespace

InitGDIPlus::~InitGDIPlus() {
    if (m_autoRelease) Release();
}

void InitGDIPlus::Acquire() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_started) {
        bool alreadyExisted = false;
        NamedMark mark = NamedMark::Create(MarkName(), &alreadyExisted);
        // Held elsewhere, the mark is closed again as it goes out of scope.
        if (mark.IsOpen() && !alreadyExisted) {
            m_mapping = std::move(mark);
            m_started = true;
            if (m_hooks.startup != nullptr) m_hooks.startup(m_hooks.context);
        }
    }
    // Uses are counted even when another module holds the mark, so Release stays balanced.
    ++m_uses;
}

void InitGDIPlus::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_uses <= 0) return;
    --m_uses;
    if (m_started && m_uses == 0) {
        if (m_hooks.shutdown != nullptr) m_hooks.shutdown(m_hooks.context);
        m_mapping.Close();
        m_started = false;
    }
}

bool InitGDIPlus::IsStarted() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_started;
}

int InitGDIPlus::Uses() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uses;
}

std::string InitGDIPlus::MarkName() {
    char digits[16];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, static_cast<unsigned long>(::getpid()), 16);
    return "GDIPlusInitID=" + std::string(digits, end.ptr);
}

InitGDIPlus& InitGDIPlus::Module() { return g_module; }

}  // namespace kelm
