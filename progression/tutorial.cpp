#include "progression/tutorial.h"

#include <algorithm>

#include "game/level_catalogue.h"
#include "game/level_generator.h"
#include "game/player_controller.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {
// Seconds; a sum of fixed steps that should land on a length exactly (ten
// steps of 0.02 make 0.2) may miss it by a rounding error either way.
constexpr double kRounding = 1e-6;
}  // namespace

void Tutorial::OnCreate() { ShowHint(false); }

void Tutorial::OnFirstFrame() {
    playerController = PlayerController::instance;
    if (PlayerController* rider = playerController.Get()) rider->onJump.AddListener(this, [this] { StartTutor(); });

    const LevelGenerator* generator = LevelGenerator::instance.Get();
    if (!generator || !generator->levelsInfo) {
        Log::Warning("Tutorial: no level catalogue in this scene, so no lesson");
        TutorialOff();
        return;
    }
    const bool catalogueCompleted = KeyValueStore::GetInt("finishAllLevels", 0) > 0;
    if (catalogueCompleted || generator->levelsInfo->GetCurrentSceneIndex() >= levelIndexForTutorial) TutorialOff();
}

void Tutorial::OnFrame() {
    if (onUpdate) onUpdate();
}

void Tutorial::StartTutor() {
    if (!isTutorialOn) return;
    StartTask(TutorialCoroutine());
}

void Tutorial::TutorialOff() {
    isTutorialOn = false;
    SetEnabled(false);
    // A disabled component runs no hold counter, so a run left going would
    // keep the game slow for ever: it ends here, and the speed comes back.
    const bool slowed = slowedDown_;
    StopAllTasks();
    ShowHint(false);
    stage_ = Stage::Idle;
    if (slowed && object().activeInHierarchy()) StartTask(SpeedBackCoroutine());
}

bool Tutorial::hintShown() const {
    const SceneObject* hint = pressToFlipText.Get();
    return hint && hint->activeSelf();
}

void Tutorial::ShowHint(bool shown) {
    if (SceneObject* hint = pressToFlipText.Get()) hint->SetActive(shown);
}

void Tutorial::CountHold() {
    if (!Input::GetPointer()) return;  // a release pauses the count; the next hold goes on with it
    remainingHoldTime_ -= Time::fixedDeltaTime();
    if (remainingHoldTime_ <= kRounding) ShowHint(false);
}

FrameTask Tutorial::ScaleTimeCoroutine(float from, float to, float time, std::function<void()> onFinish) {
    double timer = 0;  // seconds of fixed steps
    while (timer + kRounding < time) {
        timer += Time::fixedDeltaTime();
        const float t = std::clamp(static_cast<float>(timer / time), 0.0f, 1.0f);
        Time::SetTimeScale(from + (to - from) * t);
        co_await NextFrame{};
    }
    if (onFinish) onFinish();
}

FrameTask Tutorial::TutorialCoroutine() {
    stage_ = Stage::WaitingAfterJump;
    co_await WaitSeconds{afterStartTime};

    stage_ = Stage::SlowingDown;
    slowedDown_ = true;
    co_await ScaleTimeCoroutine(Time::timeScale(), slowTimeScale, timeScaleTime, [this] { ShowHint(true); });

    stage_ = Stage::HintShown;
    remainingHoldTime_ = Input::GetPointer() ? maxTimeWaitToHold : minTimeWaitToHold;
    onUpdate = [this] { CountHold(); };  // stays installed: later it only hides a hidden hint
    while (hintShown()) co_await NextFrame{};

    // The ramp back runs on by itself; this run ends here.
    StartTask(SpeedBackCoroutine());
}

FrameTask Tutorial::SpeedBackCoroutine() {
    stage_ = Stage::SpeedingUp;
    co_await ScaleTimeCoroutine(Time::timeScale(), VuvavevAzi::timeScale, timeScaleTime, nullptr);
    slowedDown_ = false;
    stage_ = Stage::Idle;
}

}  // namespace rf
