/*
 * Keeps a process-wide map from integer ids to control pointers, with every call holding the one
 * mutex. Register hands out the next id from a counter that starts at 1. Unregister and Find look
 * ids up, so an id that was never registered, or was already removed, finds null.
 */
#include "control/ControlIdTable.h"

#include <limits>
#include <mutex>
#include <unordered_map>

namespace kelm {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<std::int32_t, CKELMPenCtrl*> controls;
    std::int32_t next = 1;
};

Table& TheTable() {
    static Table* table = new Table;  // never destroyed: controls may outlive static teardown
    return *table;
}

}  // namespace

std::int32_t ControlIdTable::Register(CKELMPenCtrl* control) {
    Table& t = TheTable();
    const std::lock_guard<std::mutex> guard(t.lock);
    // Null controls and an exhausted counter get 0, so the largest int32 value is never issued.
    if (control == nullptr || t.next == std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    const std::int32_t id = t.next++;
    try {
        t.controls.emplace(id, control);
    } catch (...) {
        return 0;
    }
    return id;
}

void ControlIdTable::Unregister(std::int32_t id) {
    Table& t = TheTable();
    const std::lock_guard<std::mutex> guard(t.lock);
    t.controls.erase(id);
}

CKELMPenCtrl* ControlIdTable::Find(std::int32_t id) {
    Table& t = TheTable();
    const std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.controls.find(id);
    return it != t.controls.end() ? it->second : nullptr;
}

std::size_t ControlIdTable::LiveCount() {
    Table& t = TheTable();
    const std::lock_guard<std::mutex> guard(t.lock);
    return t.controls.size();
}

}  // namespace kelm
