/*
 * Helpers for the message tests: TestWindow's answer of wParam + 1 lets a caller tell whether the
 * handler ran, and CountedBlock keeps a shared atomic count of its live copies.
 */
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

// A block that counts its live copies.
struct CountedBlock {
    std::atomic<int>* live;
    int value;

    CountedBlock(std::atomic<int>* counter, int v) : live(counter), value(v) { ++*live; }
    // Copies count too, so the counter shows how many copies a queue holds beyond the original.
    CountedBlock(const CountedBlock& other) : live(other.live), value(other.value) { ++*live; }
    CountedBlock& operator=(const CountedBlock&) = delete;
    ~CountedBlock() { --*live; }
};

}  // namespace kelm::win
