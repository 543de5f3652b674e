// The game in a web page (the web build's executable; the native one is
// main.cpp). The page's canvas is the window; the browser runs the frame
// loop (one Step per animation frame). Saved progress lives in IndexedDB:
// the data directory /data is an IDBFS folder, loaded before the game starts
// and written back after every frame in which the store committed, and when
// the page is hidden or closed. One tab plays on the data directory: the page
// takes an exclusive Web Lock for it before the game starts (a BroadcastChannel
// handshake where the page has no Web Locks), and a second tab gets the
// in-use screen (quit, or play without saving) and never writes to IndexedDB.
//
// The page reads what happens in the game from console lines of the form
//   [rodeoflip] {"kind":...}
// the session journal's entries (scenes, the publisher events, coins, time
// scale, warnings and errors), and besides them:
//   {"kind":"ready","width":..,"height":..,"gl":..}   the first frame is drawn
//   {"kind":"flip","count":N}                        a flip was counted
//   {"kind":"state","name":...}                      the attempt's state changed
//   {"kind":"restart"}                               the level started over after a defeat
//   {"kind":"coinsNow","coins":N}                    the coins held, at a level's start and when they change
//   {"kind":"saved"}                                 the store reached IndexedDB
//   {"kind":"dataDir","state":"held"|"inUse"}         this tab plays on the data directory, or another does
//   {"kind":"quit"}                                  the game ended (QUIT on the in-use screen)
#include <emscripten.h>
#include <emscripten/html5.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdl/sdl_window.h"
#include "platform/store/data_dir.h"
#include "platform/store/data_dir_lock.h"
#include "platform/store/key_value_store.h"
#include "scenes/game_start.h"
#include "tools/session/session_journal.h"

// tools/web/library_web.js: links the runtime helpers SDL's sound needs.
extern "C" void rf_web_link_sound_helpers();

namespace {

constexpr const char* kDataDir = "/data";

void Line(const nlohmann::json& entry) { std::printf("[rodeoflip] %s\n", entry.dump().c_str()); }

struct WebGame {
    std::unique_ptr<rf::SdlWindow> window;
    std::unique_ptr<rf::Engine> engine;
    std::unique_ptr<rf::SessionJournal> journal;
    int lastFlips = -1;
    int lastState = -1;
    int lastCoins = -1;
    long long lastChanges = -1;
    bool firstFrame = true;
};

WebGame* game = nullptr;

// Copies the data directory into IndexedDB (asynchronous; one at a time, and
// one more afterwards when asked again meanwhile). Only the tab that holds
// the data directory: another tab's copy is older and would write over it.
void SyncToIndexedDb() {
    EM_ASM({
        const m = Module;
        if (m.rfDataDirLock !== 'held') return;
        if (m.rfSyncing) { m.rfSyncAgain = true; return; }
        m.rfSyncing = true;
        FS.syncfs(false, function(err) {
            m.rfSyncing = false;
            if (err) console.error('[rodeoflip] {"kind":"error","text":"saving to IndexedDB failed"}');
            else console.log('[rodeoflip] {"kind":"saved"}');
            if (m.rfSyncAgain) { m.rfSyncAgain = false; Module._rf_web_sync_now(); }
        });
    });
}

// The rows SQLite has written since the store was opened: grows with every
// commit of the store (and of the outbox beside it in the same file).
long long StoreChanges() {
    sqlite3* db = rf::KeyValueStore::Connection();
    return db ? static_cast<long long>(sqlite3_total_changes(db)) : 0;
}

void WatchTheAttempt(WebGame& g) {
    rf::GameController* controller = rf::GameController::instance.Get();
    if (!controller) {
        g.lastFlips = -1;
        g.lastState = -1;
        g.lastCoins = -1;
        return;
    }
    if (controller->Coins() != g.lastCoins) {
        g.lastCoins = controller->Coins();
        Line({{"kind", "coinsNow"}, {"coins", g.lastCoins}});
    }
    if (controller->flipCount != g.lastFlips) {
        if (g.lastFlips >= 0 && controller->flipCount > g.lastFlips) Line({{"kind", "flip"}, {"count", controller->flipCount}});
        g.lastFlips = controller->flipCount;
    }
    const int state = static_cast<int>(controller->state());
    if (state != g.lastState) {
        if (g.lastState >= 0 && rf::IsDefeat(static_cast<rf::AttemptState>(g.lastState)) &&
            controller->state() == rf::AttemptState::Waiting)
            Line({{"kind", "restart"}});
        Line({{"kind", "state"}, {"name", rf::AttemptStateName(controller->state())}});
        g.lastState = state;
    }
}

void Frame() {
    WebGame& g = *game;
    const double start = emscripten_get_now();
    if (!g.window->Step()) {
        emscripten_cancel_main_loop();
        Line({{"kind", "quit"}});
        return;
    }
    // Frames drawn and the milliseconds the game's own frames took (its
    // work and its GL calls, not the browser's drawing), for the page and its tests.
    EM_ASM({
        Module.rfFrames = (Module.rfFrames || 0) + 1;
        Module.rfFrameMs = (Module.rfFrameMs || 0) + $0;
    }, emscripten_get_now() - start);
    if (g.journal) g.journal->AfterFrame();
    WatchTheAttempt(g);
    if (g.firstFrame) {
        g.firstFrame = false;
        Line({{"kind", "ready"},
              {"width", g.window->drawableSize().x},
              {"height", g.window->drawableSize().y},
              {"gl", g.window->glDescription()},
              {"sound", g.window->hasSound()}});
    }
    const long long changes = StoreChanges();
    if (changes != g.lastChanges) {
        if (g.lastChanges >= 0) SyncToIndexedDb();
        g.lastChanges = changes;
    }
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (!game || !game->engine) return EM_FALSE;
    game->engine->FocusChanged(!e->hidden);  // hidden: the game pauses and saves
    if (e->hidden) SyncToIndexedDb();
    return EM_FALSE;
}

const char* OnUnload(int, const void*, void*) {
    if (game && game->engine && rf::DataDirLock::Current() == rf::DataDirLock::Status::Held) {
        rf::KeyValueStore::Save();
        SyncToIndexedDb();
    }
    return nullptr;
}

}  // namespace

extern "C" {

// The page asks for the store to reach IndexedDB now (pagehide, the test).
EMSCRIPTEN_KEEPALIVE void rf_web_sync_now() {
    if (rf::DataDirLock::Current() != rf::DataDirLock::Status::Held) return;
    if (rf::KeyValueStore::IsOpen()) rf::KeyValueStore::Save();
    SyncToIndexedDb();
}

// Called once IndexedDB's copy of the data directory has been loaded.
// `fixedClock`: each frame advances the game by exactly 1/60 s, as the
// headless runner's do, whatever the browser's frame rate (the page's
// "?clock=fixed"; the browser test plays scheduled holds on it).
EMSCRIPTEN_KEEPALIVE void rf_web_start(int cssWidth, int cssHeight, int fixedClock) {
    game = new WebGame();
    rf::SdlWindowOptions options;
    options.width = cssWidth;
    options.height = cssHeight;
    if (fixedClock) options.fixedFrameSeconds = 1.0 / 60.0;
    options.escapeQuits = false;
    options.msaaSamples = 0;
    rf::WindowOpenResult result = rf::WindowOpenResult::Failed;
    std::string error;
    game->window = rf::SdlWindow::Open(options, &result, &error);
    if (!game->window) {
        Line({{"kind", "error"}, {"text", "the game cannot start: " + error}});
        return;
    }
    game->engine = std::make_unique<rf::Engine>();
    game->window->Attach(*game->engine);
    game->journal = std::make_unique<rf::SessionJournal>(*game->engine, Line);
    // The data directory claimed (the page's lock), the store opened, the
    // first scene loaded: as the native game starts.
    if (!rf::StartPlayerGame(*game->engine, kDataDir, {}, &error)) {
        Line({{"kind", "error"}, {"text", error}});
        return;
    }
    const bool inUse = rf::DataDirLock::Current() == rf::DataDirLock::Status::InUse;
    Line({{"kind", "dataDir"}, {"state", inUse ? "inUse" : "held"}});
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    emscripten_set_beforeunload_callback(nullptr, OnUnload);
    emscripten_set_main_loop(Frame, 0, 0);
}

}  // extern "C"

int main() {
    rf_web_link_sound_helpers();
    // The data directory claimed first, then /data from IndexedDB; the game
    // starts once it is in.
    EM_ASM({
        const name = 'rodeoflip-data:/data';
        function load() {
            FS.mkdir('/data');
            FS.mount(IDBFS, {}, '/data');
            FS.syncfs(true, function(err) {
                if (err) console.error('[rodeoflip] {"kind":"warning","text":"IndexedDB could not be read; starting afresh"}');
                const canvas = Module.canvas;
                const w = Math.max(64, Math.round(canvas.clientWidth || window.innerWidth));
                const h = Math.max(64, Math.round(canvas.clientHeight || window.innerHeight));
                const fixed = new URLSearchParams(window.location.search).get('clock') === 'fixed';
                Module._rf_web_start(w, h, fixed ? 1 : 0);
            });
        }
        function decided(state) {
            if (Module.rfDataDirLock) return;
            Module.rfDataDirLock = state;
            load();
        }
        // The holder answers tabs that ask over a BroadcastChannel (pages
        // without Web Locks, as over plain http from another machine); of two
        // tabs asking at once the one with the smaller token goes on asking,
        // the other gives way.
        const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : null;
        const token = Math.random();
        if (channel) channel.onmessage = function(e) {
            const m = e.data || {};
            if (m.ask !== undefined && Module.rfDataDirLock === 'held') channel.postMessage({held: true});
            else if (!Module.rfDataDirLock && !Module.rfDataDirByLock &&
                     (m.held || (m.ask !== undefined && m.ask < token))) decided('inUse');
        };
        // A tab that is going away (this page reloaded) lets go of the lock
        // a moment after the new page asks: wait that long before calling
        // the directory in use.
        const patienceMs = 1500;
        if (navigator.locks && navigator.locks.request && typeof AbortController === 'function') {
            Module.rfDataDirByLock = true;
            const abort = new AbortController();
            const timer = setTimeout(function() { abort.abort(); }, patienceMs);
            navigator.locks.request(name, {mode: 'exclusive', signal: abort.signal}, function() {
                clearTimeout(timer);
                decided('held');
                return new Promise(function() {});  // held for the page's life
            }).catch(function() { decided('inUse'); });
        } else if (channel) {
            channel.postMessage({ask: token});
            setTimeout(function() { decided('held'); }, patienceMs);
        } else {
            console.warn('[rodeoflip] {"kind":"warning","text":"this browser cannot keep a second tab off the save"}');
            decided('held');
        }
        window.addEventListener('pagehide', function() { if (Module._rf_web_sync_now) Module._rf_web_sync_now(); });
    });
    return 0;
}
