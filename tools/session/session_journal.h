// The journal of a played session: one JSON object per thing a tester
// checks, in the order it happened, each with its frame and game second:
//   {"kind":"scene","name":...}                         a scene came in
//   {"kind":"OnGameStarted"|"OnGameFinished"|"DesignEvent"|"ShowRewarded"|
//    "CheckIfInterstitial","name":...,"score":...,"complete":...}
//                                                      what the game sent to the publisher services
//   {"kind":"coins","from":...,"to":...}               the coin balance changed
//   {"kind":"timeScale","from":...,"to":...}           the game was paused, slowed or resumed
//   {"kind":"store","key":...,"from":...,"to":...}     a store key was written: its value before and
//                                                      after (null: none); a text longer than 200
//                                                      characters is cut, with "length" its own
//   {"kind":"error"|"warning","text":...}              a log line of those levels
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/store/key_value_store.h"

namespace rf {

class Engine;

class SessionJournal {
public:
    using Sink = std::function<void(const nlohmann::json&)>;
    // Starts listening to `engine`; every entry goes to `sink`.
    SessionJournal(Engine& engine, Sink sink);
    ~SessionJournal();
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // Picks up what changed during the frame just run.
    void AfterFrame();

private:
    void Emit(nlohmann::json entry);

    Engine& engine_;
    Sink sink_;
    Log::Sink previousLog_;
    KeyValueStore::WriteObserver previousObserver_;
    size_t sentSeen_ = 0;
    int lastCoins_ = -1;
    float lastTimeScale_ = 1;
    bool haveCoins_ = false;
    int listener_ = -1;
};

}  // namespace rf
