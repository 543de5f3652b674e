/*
 * Plays one level without a screen, from the start tap to an outcome, and parses the holds it
 * plays. PlayAttempt checks its times, opens an in-memory store, builds an engine and a runner,
 * loads the level, lets it settle, schedules the holds by frame number and clicks the start
 * button. It then runs frames until the publisher facade has recorded a finished game or time is
 * up. The store and the facade are process-wide, so attempts in one process must follow one
 * another.
 */
#include "tools/level/attempt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/store/key_value_store.h"
#include "platform/render/draw_list.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tools/session/session_journal.h"

namespace rf {

const char* AttemptOutcomeName(AttemptOutcome outcome) {
    switch (outcome) {
        case AttemptOutcome::Finish: return "finish";
        case AttemptOutcome::Death: return "death";
        case AttemptOutcome::Fall: return "fall";
        case AttemptOutcome::Timeout: return "timeout";
        case AttemptOutcome::Error: return "error";
    }
    // Reached only for a value outside the enum, which bot_report.cpp could produce when it casts
    // an integer from JSON.
    return "?";
}

// `out` is written only once every check has passed, so a failed parse leaves the caller's window
// as it was. "0.5:2" gives 0.5 and 2; "2:0.5" and "1:1" fail the order check.
bool ParseHoldWindow(std::string_view text, HoldWindow& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "hold \"" + std::string(text) + "\": " + why;
        return false;
    };
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return fail("expected START:END in seconds");
    auto number = [](std::string_view s, double& v) {
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars stops at the first character it cannot use, so the pointer check is what
        // rejects "1.2s", or the "2:3" left over from "1:2:3". It also reads "inf" and "nan",
        // hence isfinite.
        return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
    };
    HoldWindow w;
    if (!number(text.substr(0, colon), w.start) || !number(text.substr(colon + 1), w.end))
        return fail("START and END must be numbers");
    if (w.start < 0 || w.end <= w.start) return fail("needs 0 <= START < END");
    if (w.end > kMaxAttemptSeconds)
        return fail("END must be at most " + std::to_string(static_cast<int>(kMaxAttemptSeconds)) + " seconds");
    out = w;
    return true;
}

ThrowawayStore::ThrowawayStore() { KeyValueStore::OpenInMemory(); }
ThrowawayStore::~ThrowawayStore() { KeyValueStore::Close(); }

AttemptResult PlayAttempt(std::string_view level, const std::vector<HoldWindow>& holds,
                          const AttemptOptions& options) {
    AttemptResult result;
    // The upper bound keeps the int frame counts below in range: 3600 s is 216000 frames. Zero
    // passes.
    const auto seconds = [](double s) { return std::isfinite(s) && s >= 0 && s <= kMaxAttemptSeconds; };
    if (!seconds(options.maxSeconds) || !seconds(options.afterSeconds) || !seconds(options.settleSeconds)) {
        result.error = "an attempt's seconds must be finite and at most " +
                       std::to_string(static_cast<int>(kMaxAttemptSeconds));
        return result;
    }
    // Declared before the engine, so it is closed after the engine has been torn down or let go.
    ThrowawayStore store;
    UiDrawList::NotWanted noDrawing;  // nothing draws a simulated attempt
    // Ads are off in a simulated attempt: no publisher facade and no ad
    // service run, so the ad policy is never initialised; an interstitial
    // check answers "ads_off" and a rewarded request pays at once.
    VuvavevAzi::ResetForNewRun();
    // Held by pointer so that Leave can release them. The runner refers to the engine and,
    // declared later, is destroyed first.
    auto ownedEngine = std::make_unique<Engine>();
    auto ownedRunner = std::make_unique<HeadlessRunner>(*ownedEngine);
    Engine& engine = *ownedEngine;
    HeadlessRunner& runner = *ownedRunner;
    // Left standing on the way out when the process ends next (the journal,
    // made after this, still stops listening first).
    struct Leave {
        bool leave;
        std::unique_ptr<Engine>& engine;
        std::unique_ptr<HeadlessRunner>& runner;
        ~Leave() {
            if (!leave) return;
            (void)runner.release();
            (void)engine.release();
        }
    } leave{options.leaveEngineForExit, ownedEngine, ownedRunner};
    std::optional<SessionJournal> journal;
    if (options.events) journal.emplace(engine, options.events);
    // One frame, its journal entries picked up.
    const auto frame = [&] {
        runner.RunFrame();
        if (journal) journal->AfterFrame();
    };
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) frame();
    };
    if (options.logSounds) AudioOutput::ClearHistory();
    if (!InstallGameScenes(LevelSceneOptions::ForLevelTools())) {
        result.error = "the level catalogue could not be read";
        return result;
    }
    if (!engine.scenes().LoadScene(level)) {
        result.error = "no level named \"" + std::string(level) + "\" in the catalogue";
        return result;
    }
    // The default 0.5 s gives 31 frames. LiveAttempt::Start in bot_search.cpp settles by the same
    // formula; changing one alone would shift the bot's holds in the replay.
    frames(static_cast<int>(std::lround(options.settleSeconds * 60)) + 1);
    GameController* gc = GameController::instance.Get();
    if (!gc || !gc->startJumpButton) {
        result.error = "level \"" + std::string(level) + "\" did not build (see the error above)";
        return result;
    }
    // The number of the next frame to run. Rounding from here brings the bot's frame 47, passed as
    // 47/60 s, back to frame 47.
    const uint64_t tapFrame = runner.frame() + 1;
    for (const HoldWindow& h : holds)
        runner.input().HoldFrames(tapFrame + static_cast<uint64_t>(std::llround(h.start * 60)),
                                  tapFrame + static_cast<uint64_t>(std::llround(h.end * 60)));
    const uint64_t tapClock = Time::frameCount();
    gc->startJumpButton->Click();
    // The sounds heard so far, timed from the start tap (a sound played
    // between frames belongs to the frame that follows).
    auto logSounds = [&] {
        if (!options.logSounds) return;
        // Both frame numbers become doubles before the subtraction, so a play 21 frames before the
        // tap gives -0.35 s instead of wrapping round.
        for (const AudioOutput::Play& p : AudioOutput::history())
            result.sounds.push_back({p.clip, p.music, p.volume,
                                     (static_cast<double>(p.frame) - static_cast<double>(tapClock)) / 60.0});
        AudioOutput::ClearHistory();
    };

    const auto recordPose = [&] {
        GameController* c = GameController::instance.Get();
        PlayerController* rider = c ? c->playerController.Get() : nullptr;
        Rigidbody* base = rider ? rider->baseRigidbody.Get() : nullptr;
        if (!base) return;
        const glm::vec3 p = base->transform().position();
        const glm::quat q = base->transform().rotation();
        result.riderPose = {p.x, p.y, p.z, q.w, q.x, q.y, q.z};
    };

    const int maxFrames = static_cast<int>(options.maxSeconds * 60);
    // Kept across frames, since the rider may no longer be falling, or be gone, when the finish
    // event is seen.
    bool fell = false;
    for (int i = 0; i < maxFrames; ++i) {
        frame();
        GameController* c = GameController::instance.Get();
        if (PlayerController* rider = c ? c->playerController.Get() : nullptr) fell = fell || rider->falling;
        for (const auto& e : VuvavevAzi::Sent()) {
            if (e.kind != "OnGameFinished") continue;
            result.outcome = e.complete ? AttemptOutcome::Finish : (fell ? AttemptOutcome::Fall : AttemptOutcome::Death);
            result.flips = e.score;
            result.frames = runner.frame() - tapFrame + 1;
            // Events and pose are copied before the extra frames, which therefore cannot alter
            // them; the sounds are gathered afterwards and include that stretch.
            result.events = VuvavevAzi::Sent();
            recordPose();
            if (options.afterSeconds > 0) frames(static_cast<int>(std::lround(options.afterSeconds * 60)));
            logSounds();
            return result;
        }
    }
    logSounds();
    result.outcome = AttemptOutcome::Timeout;
    const GameController* controller = GameController::instance.Get();
    // No finish event gave a score, so the flips come from the live controller.
    result.flips = controller ? controller->flipCount : 0;
    result.frames = runner.frame() - tapFrame + 1;
    result.events = VuvavevAzi::Sent();
    recordPose();
    return result;
}

}  // namespace rf
