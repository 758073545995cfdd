#pragma once

#include <mutex>
#include <string>

#include "control/NamedMark.h"

namespace kelm {

// The module's record of the graphics start-up: the control adds a use when
// it is made and releases it when it is destroyed. The first use starts the
// graphics layer and the last shuts it down, unless another module of the
// process holds the mark "GDIPlusInitID=<process id in hex>", in which case
// this module never starts or shuts it down. Our graphics layer needs no
// start-up of its own, so the module's record has no hooks; tests give hooks
// to watch the start-up and shut-down. Safe to use from several threads.
class InitGDIPlus {
public:
    struct Hooks {
        void (*startup)(void* context) = nullptr;
        void (*shutdown)(void* context) = nullptr;
        void* context = nullptr;
    };

    constexpr InitGDIPlus() = default;
    constexpr explicit InitGDIPlus(Hooks hooks) : m_hooks(hooks) {}
    // Releases nothing: unloading the module leaves the graphics layer as the
    // last control left it.
    ~InitGDIPlus();
    InitGDIPlus(const InitGDIPlus&) = delete;
    InitGDIPlus& operator=(const InitGDIPlus&) = delete;

    void Acquire();
    // A release without a use is ignored.
    void Release();

    bool IsStarted() const;
    int Uses() const;

    // "GDIPlusInitID=%x" with this process's id.
    static std::string MarkName();
    // The module's one record, there before any other static object of the module.
    static InitGDIPlus& Module();

private:
    mutable std::mutex m_lock;
    NamedMark m_mapping;
    bool m_started = false;
    // Never set; kept so the destructor's rule is visible.
    bool m_autoRelease = false;
    int m_uses = 0;
    Hooks m_hooks;
};

}  // namespace kelm
