// EventList: an ordered multicast list of callbacks. Each entry may name an
// owner (an object or component); Invoke skips entries whose owner is gone.
// Invoke walks the entries present when it started: entries added during an
// Invoke run from the next Invoke, entries removed during it are not called.
#pragma once

#include <deque>
#include <functional>

#include "platform/core/handle.h"

namespace rf {

template <class... Args>
class EventList {
public:
    using Callback = std::function<void(Args...)>;

    // An entry with no owner is called for as long as the list lives.
    void AddListener(Callback fn) { entries_.push_back({Handle{}, false, std::move(fn), nextId_}); ++nextId_; }
    // Returns an id that RemoveListener takes.
    int AddListener(const Entity* owner, Callback fn) {
        entries_.push_back({owner ? owner->handle() : Handle{}, owner != nullptr, std::move(fn), nextId_});
        return nextId_++;
    }
    void RemoveListener(int id) {
        for (auto& e : entries_)
            if (e.id == id) e.removed = true;
        Compact();
    }
    // Removes every entry owned by `owner`.
    void RemoveListeners(const Entity* owner) {
        for (auto& e : entries_)
            if (e.hasOwner && e.owner == owner->handle()) e.removed = true;
        Compact();
    }
    void RemoveAllListeners() {
        for (auto& e : entries_) e.removed = true;
        Compact();
    }

    void Invoke(Args... args) {
        const size_t count = entries_.size();
        ++depth_;
        for (size_t i = 0; i < count; ++i) {
            // A deque keeps entries in place when a callback appends, and
            // removal waits for the outermost Invoke, so the entry outlives its call.
            Entry& e = entries_[i];
            if (e.removed) continue;
            if (e.hasOwner && HandleTable::Resolve(e.owner) == nullptr) continue;
            e.fn(args...);
        }
        --depth_;
        Compact();
    }

    // Entries still listening: removed ones and those whose owner is gone are not counted.
    size_t ListenerCount() const {
        size_t n = 0;
        for (const auto& e : entries_)
            n += !e.removed && (!e.hasOwner || HandleTable::Resolve(e.owner) != nullptr);
        return n;
    }

private:
    struct Entry {
        Handle owner;
        bool hasOwner = false;
        Callback fn;
        int id = 0;
        bool removed = false;
    };
    void Compact() {
        if (depth_ > 0) return;
        std::erase_if(entries_, [](const Entry& e) {
            return e.removed || (e.hasOwner && HandleTable::Resolve(e.owner) == nullptr);
        });
    }

    std::deque<Entry> entries_;
    int nextId_ = 1;
    int depth_ = 0;
};

}  // namespace rf
