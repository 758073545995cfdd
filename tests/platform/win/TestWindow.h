#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/win/Window.h"

namespace kelm::win {

// Keeps every message it handles; answers with wParam + 1.
class TestWindow : public Window {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Received> received;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        return static_cast<LRESULT>(wParam + 1);
    }
};

// A block that counts its own destructions.
struct CountedBlock {
    std::atomic<int>* destroyed;
    int value;

    CountedBlock(std::atomic<int>* counter, int v) : destroyed(counter), value(v) {}
    CountedBlock(CountedBlock&& other) noexcept : destroyed(other.destroyed), value(other.value) {
        other.destroyed = nullptr;
    }
    ~CountedBlock() {
        if (destroyed != nullptr) {
            ++*destroyed;
        }
    }
};

}  // namespace kelm::win
