#pragma once

#include <cstddef>
#include <cstdint>

namespace kelm {

class CKELMPenCtrl;

// The live controls of the process by a small integer id, so that a host or
// a property page can name a control (its ControlPointer property) without
// an address: an id is never an address, and an id that names no live
// control finds nothing. Ids start at 1 and are not reused while the
// process runs (0 is never given). Safe from any thread; the control found
// is only to be used on its own thread while it lives.
class ControlIdTable {
public:
    // A new id for the control; 0 when the ids have run out.
    static std::int32_t Register(CKELMPenCtrl* control);
    static void Unregister(std::int32_t id);
    // The live control with that id, or null.
    static CKELMPenCtrl* Find(std::int32_t id);
    static std::size_t LiveCount();
};

// The control whose ControlPointer is `id`, or null: what the property
// pages use to reach the control they edit.
inline CKELMPenCtrl* FindControlById(std::int32_t id) { return ControlIdTable::Find(id); }

}  // namespace kelm
