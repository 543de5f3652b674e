/*
 * Turns what happens in a running game into JSON entries for a sink. Scene loads, log lines and
 * store writes arrive through hooks set in the constructor, while publisher events, time scale and
 * coins are found by comparison in AfterFrame, which has to be called after each frame. Both ways
 * meet in Emit, which stamps the entry. The destructor takes the hooks out again.
 */
#include "tools/session/session_journal.h"

#include <algorithm>
#include <string>
#include <variant>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {

constexpr size_t kLongestText = 200;  // characters of a stored text the journal keeps

// A stored value as the journal shows it; `length` is set for a text cut short.
nlohmann::json StoreValue(const KeyValueStore::WrittenValue& v, size_t* length) {
    if (const int* i = std::get_if<int>(&v)) return *i;
    if (const float* f = std::get_if<float>(&v)) return *f;
    if (const std::string* s = std::get_if<std::string>(&v)) {
        // A text of exactly 200 stays whole and leaves length alone. One length serves both values
        // of an entry: when texts of 250 and 300 are both cut, it ends as 300.
        if (s->size() <= kLongestText) return *s;
        *length = std::max(*length, s->size());
        return s->substr(0, kLongestText);
    }
    return nullptr;
}

}  // namespace

SessionJournal::SessionJournal(Engine& engine, Sink sink) : engine_(engine), sink_(std::move(sink)) {
    listener_ = engine.scenes().sceneLoaded.AddListener(nullptr, [this](Scene& scene) {
        Emit({{"kind", "scene"}, {"name", scene.name()}, {"buildIndex", scene.buildIndex()}});
    });
    // The sink that was there before is kept and still gets every line, of all levels. Without
    // one, warnings and errors go to stderr and info lines are dropped.
    previousLog_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error || level == LogLevel::Warning)
            Emit({{"kind", level == LogLevel::Error ? "error" : "warning"}, {"text", std::string(text)}});
        if (previousLog_)
            previousLog_(level, text);
        else if (level != LogLevel::Info)
            std::fprintf(stderr, "[%s] %.*s\n", level == LogLevel::Error ? "error" : "warning",
                         static_cast<int>(text.size()), text.data());
    });
    previousObserver_ = KeyValueStore::SetWriteObserver(
        [this](std::string_view key, const KeyValueStore::WrittenValue& from, const KeyValueStore::WrittenValue& to) {
            size_t length = 0;
            nlohmann::json entry{{"kind", "store"}, {"key", std::string(key)}, {"from", StoreValue(from, &length)},
                                 {"to", StoreValue(to, &length)}};
            if (length) entry["length"] = length;
            Emit(std::move(entry));
            if (previousObserver_) previousObserver_(key, from, to);
        });
    // Events sent before the journal began are counted as seen and not reported.
    sentSeen_ = VuvavevAzi::Sent().size();
}

// Each hook captures this, so none may outlive the journal. Since the earlier sink and observer
// are put back as they were found, journals that overlap must end in the reverse order of their
// making.
SessionJournal::~SessionJournal() {
    engine_.scenes().sceneLoaded.RemoveListener(listener_);
    Log::SetSink(std::move(previousLog_));
    KeyValueStore::SetWriteObserver(std::move(previousObserver_));
}

void SessionJournal::Emit(nlohmann::json entry) {
    entry["frame"] = Time::frameCount();
    entry["seconds"] = Time::unscaledTime();
    if (sink_) sink_(entry);
}

void SessionJournal::AfterFrame() {
    const auto& sent = VuvavevAzi::Sent();
    if (sent.size() < sentSeen_) sentSeen_ = 0;  // a new run of the facade started its journal again
    for (; sentSeen_ < sent.size(); ++sentSeen_) {
        const VuvavevAzi::SentEvent& e = sent[sentSeen_];
        Emit({{"kind", e.kind}, {"name", e.name}, {"score", e.score}, {"complete", e.complete}});
    }
    // Compared once a frame, so a change undone within the same frame leaves no entry.
    if (Time::timeScale() != lastTimeScale_) {
        Emit({{"kind", "timeScale"}, {"from", lastTimeScale_}, {"to", Time::timeScale()}});
        lastTimeScale_ = Time::timeScale();
    }
    if (GameController* game = GameController::instance.Get()) {
        const int coins = game->Coins();
        // The first balance read only sets the starting point; without haveCoins_ it would be
        // reported as a change from -1.
        if (haveCoins_ && coins != lastCoins_) Emit({{"kind", "coins"}, {"from", lastCoins_}, {"to", coins}});
        lastCoins_ = coins;
        haveCoins_ = true;
    }
}

}  // namespace rf
