/*
 * Builds the bar's markers once from the level's medal conditions, then animates the fill flip by
 * flip. OnFirstFrame fixes maxFlipCount, the common scale for marker positions, fill targets and
 * mark checks. Each flip ends a running fill and starts a new coroutine from the fill now shown,
 * so quick flips don't stack animations. Marks are tested against the fill read back from the
 * image, which its setter has already clamped to 0..1.
 */
#include "hud/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/game_controller.h"
#include "game/level_generator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprites.h"

namespace rf {

void TargetToggle::ShowMark() {
    if (SceneObject* m = mark.Get()) m->SetActive(true);
}

void TargetToggle::CopyFrom(const SceneComponent& original) {
    // The object references are wired by the marker's own prefab.
    const auto& from = static_cast<const TargetToggle&>(original);
    condition = from.condition;
    anchorMin = from.anchorMin;
    anchorMax = from.anchorMax;
}

void ProgressBar::OnFirstFrame() {
    // Registered before the catalogue lookup, so a restart still empties the bar when the level is
    // not in the catalogue and set-up ends early.
    if (GameController* controller = GameController::instance.Get())
        controller->onRestart.AddListener(this, [this] { Reset(); });

    // The level's own catalogue when its registry names one, else the shared one.
    const LevelGenerator* generator = LevelGenerator::instance.Get();
    std::shared_ptr<LevelsInfo> info = generator ? generator->levelsInfo : nullptr;
    if (!info) info = LevelsInfo::GetLevelsInfo();
    const std::string& sceneName = Engine::Current().scenes().activeScene().name();
    const WorldScriptable::LevelCondition* level = info ? info->GetLevelConditions(sceneName) : nullptr;
    if (!level) {
        Log::Warning("ProgressBar: level \"" + sceneName + "\" is not in the catalogue; the bar stays as it is");
        return;
    }

    conditions = level->WinConditions();
    maxFlipCount = 0;
    int winIndex = 0;
    // No marker position equals -1, so a level without a bonus shows no icon.
    int gemIndex = -1;
    TargetToggle* templ = toggle.Get();
    const std::string* sprites[3] = {&bronze, &silver, &gold};
    for (int k = 0; k < 3; ++k) {
        const WinCondition& c = conditions[static_cast<size_t>(k)];
        if (c.flipCount <= 0) continue;
        if (templ) {
            SceneObject* copy = Clone(templ->object(), templ->transform().parent());
            if (TargetToggle* marker = copy ? copy->GetComponent<TargetToggle>() : nullptr) {
                if (Image* p = marker->plank.Get()) p->sprite = Sprites::Get(*sprites[k]);
                marker->condition = c;
                toggles.emplace_back(marker);
            }
        }
        // Kept outside the template branch: the fill needs this maximum even when there is no
        // template to clone.
        maxFlipCount = std::max(maxFlipCount, c.flipCount);
        if (c.bonusGem != 0) gemIndex = k;
        if (c.needForWin) winIndex = k;
    }

    for (size_t i = 0; i < toggles.size(); ++i) {
        TargetToggle* marker = toggles[i].Get();
        if (!marker) continue;
        // Targets of 10, 20 and 40 put the markers at 0.25, 0.5 and 1. Markers are made only for
        // positive targets, so the divisor is at least 1 for them.
        const float x = static_cast<float>(marker->condition.flipCount) / static_cast<float>(maxFlipCount);
        marker->anchorMin.x = x;
        marker->anchorMax.x = x;
        // A marker drawn on a canvas sits there too.
        if (UiRect* r = marker->object().GetComponent<UiRect>()) {
            r->anchorMin.SetAt(0, x);
            r->anchorMax.SetAt(0, x);
        }
        const int position = static_cast<int>(i);
        if (SceneObject* n = marker->needToWin.Get()) n->SetActive(position == winIndex);
        // The first marker never shows the bonus icon.
        if (SceneObject* g = marker->gem.Get()) g->SetActive(position == gemIndex && position > 0);
        if (position == winIndex) marker->transform().SetLocalScale(glm::vec3(needSizeMult));
    }

    SetFill(0);
    // The template goes last, because every marker above is cloned from it.
    if (templ) Destroy(&templ->object());
}

// Without an image the fill reads as 0, so no marker with a positive target counts as reached.
float ProgressBar::fill() const {
    const Image* bar = progress.Get();
    return bar ? bar->fillAmount() : 0.0f;
}

void ProgressBar::SetFill(float amount) {
    if (Image* bar = progress.Get()) bar->SetFillAmount(amount);
}

void ProgressBar::OnFlip() { UpdateProgress(); }

void ProgressBar::UpdateProgress() {
    // A stopped task never gets to its own closing line, so the flag is cleared here on its
    // behalf.
    if (filling_) {
        StopAllTasks();
        filling_ = false;
    }
    const GameController* controller = GameController::instance.Get();
    // With 4 flips counted and a largest target of 20, this flip aims at 5 / 20 = 0.25. Flips past
    // the largest target aim above 1, and the image's setter holds the bar at full.
    const int counted = controller ? controller->flipCount : 0;
    // The controller has not counted this flip yet. With no used condition
    // the target is unbounded and the first flip fills the bar.
    const float to = maxFlipCount > 0 ? static_cast<float>(counted + 1) / static_cast<float>(maxFlipCount)
                                      : std::numeric_limits<float>::infinity();
    // Set before the task starts, since a fill with no animation time clears the flag again as
    // soon as it runs.
    filling_ = true;
    StartTask(FillProgress(fill(), to, fillTime));
}

// Only turns marks on, so calling it on every step of a fill is harmless; Reset is what hides
// them.
void ProgressBar::ShowReachedMarks(float amount) {
    for (const Weak<TargetToggle>& w : toggles) {
        TargetToggle* marker = w.Get();
        if (!marker || maxFlipCount <= 0) continue;
        if (amount >= static_cast<float>(marker->condition.flipCount) / static_cast<float>(maxFlipCount))
            marker->ShowMark();
    }
}

FrameTask ProgressBar::FillProgress(float from, float to, float time) {
    if (time <= 0) {
        // No animation time: the bar jumps to its target.
        SetFill(to);
        ShowReachedMarks(fill());
        filling_ = false;
        co_return;
    }
    float timer = 0;
    while (timer < time) {
        timer += Time::deltaTime();
        // Going from 0.25 to 0.5 in 0.5 s, the bar stands at 0.35 after 0.2 s (t = 0.4). A t of 0
        // is kept out of the blend below: with an unbounded target, infinity times 0 would be NaN,
        // which the image's setter ignores.
        const float t = std::clamp(timer / time, 0.0f, 1.0f);
        // The last step lands on the target exactly, so a marker at the
        // target is reached whatever the rounding of the blend.
        float value = t >= 1.0f ? to : (t <= 0.0f ? from : from + (to - from) * t);
        SetFill(value);
        ShowReachedMarks(fill());
        co_await NextFrame{};
    }
    filling_ = false;
}

void ProgressBar::Reset() {
    SetFill(0);
    // A fill still running would otherwise raise the bar again and bring back the marks hidden
    // below.
    StopAllTasks();
    filling_ = false;
    for (const Weak<TargetToggle>& w : toggles)
        if (TargetToggle* marker = w.Get())
            if (SceneObject* m = marker->mark.Get()) m->SetActive(false);
}

}  // namespace rf
