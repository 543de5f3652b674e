/*
 * Scores a finished level and plays out the result over time. Victory calls Prepare, which fills
 * the hint and rebuilds the rows through Init, then compares the controller's flips with each
 * target. It starts one delayed coroutine per reached condition, and on a win one more that
 * unlocks the next-level button. Those coroutines read objectiveUIs and conditions when their wait
 * ends, so both must still hold this result by then. The coin burst and Show and Hide work apart
 * from the scoring.
 */
#include "hud/victory_panel.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "game/game_controller.h"
#include "game/level_generator.h"
#include "ui/formatted_text.h"
#include "hud/objective_ui.h"
#include "hud/tween_coin.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/render/effects.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"

namespace rf {
namespace {

const std::string& ActiveSceneName() { return Engine::Current().scenes().activeScene().name(); }

// Like the two helpers below, skips a reference that no longer leads to an object, so callers need
// no check of their own.
void SetObjectActive(const Weak<SceneObject>& o, bool active) {
    if (SceneObject* obj = o.Get()) obj->SetActive(active);
}

void SetHintActive(const Weak<FormattedText>& hint, bool active) {
    if (FormattedText* h = hint.Get()) h->object().SetActive(active);
}

void SetInteractable(const Weak<Button>& button, bool interactable) {
    if (Button* b = button.Get()) b->interactable = interactable;
}

}  // namespace

// Fetched on first use and then held, so the hint, the rows and the stage index all come from the
// same catalogue object. Null when there is no catalogue; a later call then tries again.
LevelsInfo* VictoryPanel::Catalogue() {
    if (!catalogue_) catalogue_ = LevelsInfo::GetLevelsInfo();
    return catalogue_.get();
}

// ---- the hint -------------------------------------------------------------------

void VictoryPanel::SetInfoAboutCondition(LevelGenerator* /*levelGenerator*/) {
    if (currentStage) return;
    LevelsInfo* info = Catalogue();
    const WorldScriptable::Scene* stage = info ? info->GetScene(ActiveSceneName()) : nullptr;
    if (!stage) return;
    // Set only after the lookup succeeds, so a stage that was not found is looked up again on the
    // next call.
    currentStage = stage;
    conditions = stage->levelConditions.WinConditions();
    // The highest flagged medal wins: with only silver flagged the index becomes 1 and the hint's
    // first value "SILVER".
    int winIndex = -1;
    for (int k = 0; k < 3; ++k)
        if (conditions[static_cast<size_t>(k)].needForWin) winIndex = k;
    if (winIndex < 0) {
        SetHintActive(infoAbountConditionForNextLevel, false);
        return;
    }
    if (FormattedText* hint = infoAbountConditionForNextLevel.Get(); hint && !hint->values.empty())
        hint->values[0] = conditionsNames[static_cast<size_t>(winIndex)];
}

// ---- preparation ----------------------------------------------------------------

void VictoryPanel::Prepare() {
    // Init has to come second: both calls fill conditions, and Victory must score the version in
    // which Init has cleared the unused medals.
    SetInfoAboutCondition(nullptr);
    Init(nullptr);
}

void VictoryPanel::Init(LevelGenerator* /*levelGenerator*/) {
    // Stays false on each early return below, which is how Victory learns that there is nothing to
    // score.
    prepared_ = false;
    SetInteractable(nextLevel, false);
    LevelsInfo* info = Catalogue();
    WorldScriptable::LevelCondition* level = info ? info->GetLevelConditions(ActiveSceneName()) : nullptr;
    if (!level) {
        Log::Warning("VictoryPanel: level \"" + ActiveSceneName() + "\" is not in the catalogue; no results");
        return;
    }
    conditions = level->WinConditions();
    SetObjectActive(onTargetsDonePanel, false);
    isWin = true;
    markCount = 0;
    conditionsCount = 0;

    // The list is rebuilt on each call. Position decides the medal: rows 0, 1 and 2 serve bronze,
    // silver and gold, and further rows are not used.
    objectiveUIs.clear();
    if (SceneObject* panel = objectivesPanel.Get())
        for (ObjectiveUI* row : panel->GetComponentsInChildren<ObjectiveUI>(true)) objectiveUIs.emplace_back(row);
    if (objectiveUIs.size() < 3) {
        Log::Error("VictoryPanel: the objectives panel holds " + std::to_string(objectiveUIs.size()) +
                   " objective rows, three are needed");
        return;
    }

    // An unused condition is cleared in the catalogue too, for the rest of the run.
    WorldScriptable::LevelCondition::WinCondition* stored[3] = {&level->flipCountBronze, &level->flipCountSerebro,
                                                                &level->flipCountGold};
    for (size_t k = 0; k < 3; ++k) {
        ObjectiveUI* row = objectiveUIs[k].Get();
        if (row) SetObjectActive(row->mark, false);
        // This refers to the panel's own copy, so clearing an unused medal has to be written
        // through stored[k] as well.
        WinCondition& c = conditions[k];
        if (c.flipCount <= 0) {
            c.flipCount = 0;
            c.needForWin = false;
            stored[k]->flipCount = 0;
            stored[k]->needForWin = false;
            if (row) row->SetActive(false);
            continue;
        }
        if (row) {
            if (Text* t = row->conditionText.Get()) t->text = std::to_string(c.flipCount) + " flips";
            SetObjectActive(row->gem, c.bonusGem != 0);
            if (c.bonusGem != 0)
                if (Text* g = row->gemText.Get()) g->text = "+" + std::to_string(c.bonusGem);
        }
        // Counts used conditions only; SetMark later compares it with the number reached.
        ++conditionsCount;
    }
    prepared_ = true;
}

// ---- the result -----------------------------------------------------------------

void VictoryPanel::Victory(LevelGenerator* levelGenerator, GameController* gameController) {
    Prepare();
    if (!prepared_) return;
    if (!gameController) {
        Log::Error("VictoryPanel: no level controller to read the flips from; no results");
        return;
    }
    // The catalogue cannot be null here, because Init sets prepared_ only after finding the level
    // in it.
    const int position = Catalogue()->GetSceneIndex(ActiveSceneName());
    SetObjectActive(onTargetsDonePanel, false);
    SetHintActive(infoAbountConditionForNextLevel, true);

    const int flips = gameController->flipCount;
    for (int k = 0; k < 3; ++k) {
        const WinCondition& c = conditions[static_cast<size_t>(k)];
        if (ObjectiveUI* row = objectiveUIs[static_cast<size_t>(k)].Get()) SetObjectActive(row->mark, false);
        // With 12 flips and targets of 10, 20 and 0, bronze is ticked and silver is missed. Gold
        // takes neither branch, since an unused target of 0 is not above the flips and not at
        // least 1.
        if (flips < c.flipCount) {
            if (c.needForWin) isWin = false;
        } else if (c.flipCount >= 1) {
            // The delay follows the medal's place, not the number of ticks so far: at 0.2 s apart,
            // gold appears after 0.6 s even if bronze is unused.
            StartTask(SetObjectivesIcon(markAppearDelayed * static_cast<float>(k + 1), k));
            ++markCount;
            if (c.needForWin && levelGenerator) levelGenerator->win = true;
        }
    }
    SetInteractable(nextLevel, false);
    if (Text* t = title.Get()) t->text = isWin ? winTitle : missTitle;

    const std::string key = StageKey(position);
    // Writes only an improvement, so replaying a stage with fewer medals keeps the earlier best. A
    // result without medals stores nothing, as a missing key already reads as 0.
    if (KeyValueStore::GetInt(key, 0) < markCount) KeyValueStore::SetInt(key, markCount);

    // With three medals and the default delays the button unlocks after 0.2 * 3 + 0.2 = 0.8 s,
    // just behind the gold tick at 0.6 s.
    if (isWin)
        StartTask(SetMark(markAppearDelayed * static_cast<float>(markCount) + buttonAppearDelayed, markCount));
}

FrameTask VictoryPanel::SetObjectivesIcon(float time, int index) {
    co_await WaitSeconds{time};
    ObjectiveUI* row = objectiveUIs[static_cast<size_t>(index)].Get();
    if (row) SetObjectActive(row->mark, true);
    // Read apart from the row: the coins are paid even if the row's object has gone during the
    // wait.
    const int bonus = conditions[static_cast<size_t>(index)].bonusGem;
    if (bonus == 0) co_return;
    if (row)
        if (ParticleSystem* p = row->gemParticles.Get()) p->Play();
    if (GameController* controller = GameController::instance.Get()) {
        controller->AddCoins(bonus, true);
        // Raised after AddCoins, so listeners run once the coins have been handed to the
        // controller.
        onBonusPaid.Invoke();
    } else {
        Log::Error("VictoryPanel: no level controller to pay " + std::to_string(bonus) + " coins to");
    }
}

FrameTask VictoryPanel::SetMark(float time, int marks) {
    co_await WaitSeconds{time};
    if (Button* b = nextLevel.Get()) {
        b->interactable = true;
        if (Animator* a = b->object().GetComponent<Animator>()) a->SetTrigger("Appear");
    }
    // With two conditions in use and both reached, 2 equals 2 and the all-done panel replaces the
    // hint.
    if (conditionsCount == marks) {
        SetObjectActive(onTargetsDonePanel, true);
        SetHintActive(infoAbountConditionForNextLevel, false);
    }
}

// ---- decoration -----------------------------------------------------------------

void VictoryPanel::AnimationCoins(int /*numberElement*/) {
    Log::Info("launch Animation");
    SceneObject* templ = Coins.Get();
    SceneObject* from = startPos.empty() ? nullptr : startPos.front().Get();
    SceneObject* to = endPos.Get();
    if (!templ || !from || !to) {
        Log::Warning("VictoryPanel: the coin burst needs a coin template, a launch point and an end point");
        return;
    }
    const glm::vec3 start = from->transform().position();
    const glm::vec3 end = to->transform().position();
    const glm::vec3 d = end - start;
    for (int i = 0; i < 12; ++i) {
        SceneObject* coin = Clone(*templ, &transform());
        if (!coin) return;
        coin->SetActive(true);
        coin->transform().SetPosition(end);
        // Aims at the end point and turns by up to half the cone to either side: a spay of 90
        // gives at most 45 degrees each way. The random part is in degrees and atan2 gives
        // radians, hence the conversion.
        const float angle =
            std::atan2(d.y, d.x) + Random::Range(-spay / 2, spay / 2) * glm::pi<float>() / 180.0f;
        const glm::vec3 v = glm::normalize(glm::vec3(std::cos(angle), std::sin(angle), 0));
        // Changes the member itself, so each coin's distance builds on the one before, and the
        // next burst carries on from there.
        distanceFisrtChange += static_cast<float>(Random::Range(-15, 15));
        coin->AddComponent<TweenCoin>()->play(start, end, v * distanceFisrtChange,
                                              static_cast<float>(Random::Range(0, 80)),
                                              static_cast<float>(Random::Range(10, 12)));
    }
}

// Moves the panel aside instead of deactivating its object. Calls must alternate with Show,
// because each Hide records the current position as the one to return to.
void VictoryPanel::Hide() {
    startpos = transform().localPosition();
    transform().SetLocalPosition({5000, 0, 0});
}

void VictoryPanel::Show() { transform().SetLocalPosition(startpos); }

}  // namespace rf
