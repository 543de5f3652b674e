// Builders of the HUD pieces the tests play with: the level controller and
// registry, the victory panel with its three objective rows, and the flip
// progress bar with its marker template.
#pragma once

#include <array>
#include <memory>

#include "game/game_controller.h"
#include "game/level_generator.h"
#include "hud/collected_coins_panel.h"
#include "ui/formatted_text.h"
#include "hud/objective_ui.h"
#include "hud/progress_bar.h"
#include "hud/victory_panel.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"

namespace rf::test {

// The level's controller and pad registry, without rider or pads.
struct LevelRig {
    // Plain pointers that own nothing. They are usable only while the objects made by Build exist.
    GameController* controller = nullptr;
    LevelGenerator* generator = nullptr;
    CollectedCoinsPanel* coins = nullptr;
    Text* coinsText = nullptr;

    // The controller's levelsInfo is not set here. A test that needs compliments assigns it after
    // Build, once its catalogue is written.
    static LevelRig Build() {
        LevelRig rig;
        Engine& engine = Engine::Current();
        engine.BeginBuild();
        rig.generator = CreateObject("LevelGenerator")->AddComponent<LevelGenerator>();
        rig.generator->CustomSoftValue = true;  // the medal rewards stay as the catalogue says
        SceneObject* hud = CreateObject("CoinsPanel");
        rig.coinsText = hud->AddComponent<Text>();
        rig.coins = hud->AddComponent<CollectedCoinsPanel>();
        // The Text is on the panel's own object and is also kept in the rig, so a test reads the
        // same widget the panel writes to.
        rig.coins->coinsNumberText = rig.coinsText;
        rig.controller = CreateObject("GameController")->AddComponent<GameController>();
        rig.controller->collectedCoinsPanel = rig.coins;
        engine.EndBuild();
        return rig;
    }
};

struct VictoryRig {
    VictoryPanel* panel = nullptr;
    // Slots beyond the number of rows built stay null.
    std::array<ObjectiveUI*, 3> rows{};
    SceneObject* targetsDone = nullptr;
    FormattedText* hint = nullptr;
    Text* hintText = nullptr;
    Button* nextLevel = nullptr;
    Animator* nextLevelAnim = nullptr;

    // Builds the panel with rowCount objective rows under one parent and wires its fields before
    // EndBuild. A smaller count gives a panel with fewer rows than the usual three.
    static VictoryRig Build(int rowCount = 3) {
        VictoryRig rig;
        Engine& engine = Engine::Current();
        engine.BeginBuild();
        SceneObject* root = CreateObject("VictoryPanel");
        rig.panel = root->AddComponent<VictoryPanel>();
        SceneObject* objectives = CreateObject("Objectives", &root->transform());
        rig.panel->objectivesPanel = objectives;
        for (int k = 0; k < rowCount; ++k) {
            SceneObject* rowObject = CreateObject("Row" + std::to_string(k), &objectives->transform());
            ObjectiveUI* row = rowObject->AddComponent<ObjectiveUI>();
            SceneObject* mark = CreateObject("Mark", &rowObject->transform());
            // Hidden from the start, so a mark seen later was switched on by the code under test.
            mark->SetActive(false);
            row->mark = mark;
            row->conditionText = CreateObject("Condition", &rowObject->transform())->AddComponent<Text>();
            SceneObject* gem = CreateObject("Gem", &rowObject->transform());
            row->gem = gem;
            // The text is a child of the gem and goes with it when the gem is switched off. The
            // particles hang from the row instead, so hiding the gem does not reach them.
            row->gemText = CreateObject("GemText", &gem->transform())->AddComponent<Text>();
            row->gemParticles = CreateObject("GemParticles", &rowObject->transform())->AddComponent<ParticleSystem>();
            // The array has three slots, so a fourth row would exist in the scene but not be
            // reachable through the rig.
            if (k < 3) rig.rows[static_cast<size_t>(k)] = row;
        }
        rig.targetsDone = CreateObject("TargetsDone", &root->transform());
        SceneObject* hintObject = CreateObject("Hint", &root->transform());
        rig.hintText = hintObject->AddComponent<Text>();
        rig.hint = hintObject->AddComponent<FormattedText>();
        rig.hint->format = "Get {0} to open the next level";
        // The format has a single slot, {0}, so one value is enough.
        rig.hint->values = {"MEDAL"};
        rig.panel->infoAbountConditionForNextLevel = rig.hint;
        rig.panel->onTargetsDonePanel = rig.targetsDone;
        SceneObject* next = CreateObject("NextLevel", &root->transform());
        rig.nextLevel = next->AddComponent<Button>();
        rig.nextLevelAnim = next->AddComponent<Animator>();
        rig.panel->nextLevel = rig.nextLevel;
        engine.EndBuild();
        return rig;
    }

    // Reads the mark's own active flag, whatever the state of the row or panel above it. k must be
    // one of the rows built, because an unbuilt slot is null and would be dereferenced.
    bool MarkShown(int k) const { return rows[static_cast<size_t>(k)]->mark.Get()->activeSelf(); }
};

struct BarRig {
    ProgressBar* bar = nullptr;
    Image* fill = nullptr;
    SceneObject* templateObject = nullptr;

    // Makes a prefab whose function fills in a root object each time it runs. It captures nothing
    // and hangs every piece under that root, so each instance has its own mark, plank and gem, and
    // its toggle points at those.
    static std::shared_ptr<Prefab> MarkerPrefab() {
        return Prefab::Make("Marker", [](SceneObject& root) {
            TargetToggle* t = root.AddComponent<TargetToggle>();
            SceneObject* mark = CreateObject("Mark", &root.transform());
            mark->SetActive(false);
            t->mark = mark;
            t->plank = CreateObject("Plank", &root.transform())->AddComponent<Image>();
            t->needToWin = CreateObject("NeedToWin", &root.transform());
            t->gem = CreateObject("Gem", &root.transform());
        });
    }

    // Instantiates the marker once under the Markers object and gives that instance to the bar as
    // its template. The prefab must have a TargetToggle on its root, as MarkerPrefab does, or
    // there is no toggle to hand over.
    static BarRig Build(const std::shared_ptr<Prefab>& marker) {
        BarRig rig;
        Engine& engine = Engine::Current();
        engine.BeginBuild();
        SceneObject* root = CreateObject("ProgressBar");
        rig.bar = root->AddComponent<ProgressBar>();
        rig.fill = CreateObject("Fill", &root->transform())->AddComponent<Image>();
        rig.bar->progress = rig.fill;
        SceneObject* markers = CreateObject("Markers", &root->transform());
        rig.templateObject = marker->Instantiate(&markers->transform());
        rig.bar->toggle = rig.templateObject->GetComponent<TargetToggle>();
        engine.EndBuild();
        return rig;
    }

    // Looks in the bar's own list, which Build does not fill, so the bar must have made its
    // markers first. The at() call checks the index, so asking for a marker that was not made
    // fails at once instead of reading past the end.
    TargetToggle* Marker(size_t i) const { return bar->toggles.at(i).Get(); }
};

}  // namespace rf::test
