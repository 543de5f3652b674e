/*
 * Hands out slots in the table that Resolve reads and recycles them through a free list: Register
 * prefers the slot freed last, and Unregister empties a slot and raises its generation before
 * offering it again.
 */
#include "platform/core/handle.h"

#include <cassert>

namespace rf {

std::vector<uint32_t>& HandleTable::FreeList() {
    static std::vector<uint32_t> free;
    return free;
}

Handle HandleTable::Register(void* target) {
    auto& slots = Slots();
    auto& free = FreeList();
    uint32_t index;
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[index].target = target;
    return {index, slots[index].generation};
}

void HandleTable::Unregister(Handle h) {
    auto& slots = Slots();
    assert(h.index > 0 && h.index < slots.size() && slots[h.index].generation == h.generation);
    Slot& slot = slots[h.index];
    slot.target = nullptr;
    // Handle {1, 1} goes stale here; the slot's next user gets {1, 2}.
    ++slot.generation;
    FreeList().push_back(h.index);
}

size_t HandleTable::LiveCount() {
    size_t n = 0;
    for (const auto& s : Slots()) n += s.target != nullptr;
    return n;
}

}  // namespace rf
