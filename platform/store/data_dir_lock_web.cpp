// The data directory's lock in the browser: one tab per data directory. The
// page takes an exclusive Web Lock named after the directory before the game
// starts (app/main_web.cpp), waiting a moment for a tab that is going away
// (a reload) to drop it, and holds it for the page's life; the browser drops
// it with the tab however it ends. Acquire reports what the page got; the
// tab that holds the lock is the only one that writes the directory back to
// IndexedDB.
#include "platform/store/data_dir_lock.h"

#include <emscripten.h>

namespace rf {
namespace {

struct LockState {
    DataDirLock::Status status = DataDirLock::Status::None;
    std::string holder;
};

LockState& L() {
    static LockState state;
    return state;
}

}  // namespace

DataDirLock::Status DataDirLock::Acquire(const std::filesystem::path&, std::string* holder) {
    Release();
    LockState& l = L();
    // Module.rfDataDirLock: "held", "inUse", or unset when the page could not ask.
    const int page = EM_ASM_INT({
        const s = Module.rfDataDirLock;
        return s === 'held' ? 1 : s === 'inUse' ? 2 : 0;
    });
    l.status = page == 1 ? Status::Held : page == 2 ? Status::InUse : Status::Unavailable;
    if (holder) *holder = l.holder;  // a tab has no process id to show
    return l.status;
}

void DataDirLock::Release() {
    // The page's lock stays with the page: the game gives it up only by closing.
    LockState& l = L();
    l.status = Status::None;
    l.holder.clear();
}

DataDirLock::Status DataDirLock::Current() { return L().status; }

const std::string& DataDirLock::Holder() { return L().holder; }

}  // namespace rf
