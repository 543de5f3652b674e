// Weak handles: a small {index, generation} value that resolves to nothing
// once its target is destroyed. Every object and component registers in one
// slot table; a slot's generation moves on when its target goes away, so an
// old handle can never resolve to a newer occupant of the same slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rf {

struct Handle {
    uint32_t index = 0;  // 0 is the null handle
    uint32_t generation = 0;
    bool IsNull() const { return index == 0; }
    friend bool operator==(Handle a, Handle b) = default;
};

class HandleTable {
public:
    static Handle Register(void* target);
    static void Unregister(Handle h);
    static void* Resolve(Handle h) {
        auto& s = Slots();
        if (h.index == 0 || h.index >= s.size()) return nullptr;
        const Slot& slot = s[h.index];
        return slot.generation == h.generation ? slot.target : nullptr;
    }
    static size_t LiveCount();

private:
    struct Slot {
        void* target = nullptr;
        uint32_t generation = 1;
    };
    // Defined here so that Resolve, which every Weak::Get runs, is inlined
    // whole (one table for the whole program all the same: an inline
    // function's static is shared).
    static std::vector<Slot>& Slots() {
        static std::vector<Slot> slots(1);  // slot 0 stays empty: the null handle
        return slots;
    }
    static std::vector<uint32_t>& FreeList();
};

// Implemented by objects and components: they own their handle.
class Entity {
public:
    Entity() : handle_(HandleTable::Register(this)) {}
    virtual ~Entity() { HandleTable::Unregister(handle_); }
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;
    Handle handle() const { return handle_; }

private:
    Handle handle_;
};

// A weak reference to an Entity-derived T. Get() is null once it is gone.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* target) : handle_(target ? static_cast<const Entity*>(target)->handle() : Handle{}) {}
    T* Get() const {
        void* p = HandleTable::Resolve(handle_);
        return p ? static_cast<T*>(static_cast<Entity*>(p)) : nullptr;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsNull() const { return handle_.IsNull(); }
    Handle handle() const { return handle_; }
    void Reset() { handle_ = {}; }
    friend bool operator==(const Weak& a, const Weak& b) { return a.handle_ == b.handle_; }

private:
    Handle handle_;
};

}  // namespace rf
