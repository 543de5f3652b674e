// VictoryPanel: the results screen of a won level. It lists the level's three
// medal conditions as objective rows, ticks one after the other every
// condition the flip count reached, pays each ticked condition's bonus coins
// through the level controller, stores the best medal count of the stage
// under "Stage" + catalogue position + "place", and enables the next-level
// button when every condition needed to win was reached. A hint names the
// medal needed to unlock the next level.
//
// The panel pays its coins itself as each tick shows; the coin burst
// (AnimationCoins, with TweenCoin) is only decoration bound in the scene
// (the level binds it to the first bonus paid).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_catalogue.h"
#include "game/level_screens.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class Button;
class FormattedText;
class GameController;
class LevelGenerator;
class ObjectiveUI;
class Text;

class VictoryPanel : public ResultsScreen {
public:
    using WinCondition = WorldScriptable::LevelCondition::WinCondition;

    Weak<SceneObject> Coins;                // template of one flying coin
    std::vector<Weak<SceneObject>> startPos;  // launch points of the coins; the first is used
    Weak<SceneObject> endPos;                // where the coins end (the coin counter)
    float distanceFisrtChange = 60;          // scatter distance of the coins; drifts at random
    float spay = 90;                         // degrees: width of the scatter cone
    Weak<SceneObject> objectivesPanel;       // parent of the three objective rows
    Weak<SceneObject> onTargetsDonePanel;    // shown when every used condition was reached
    Weak<FormattedText> infoAbountConditionForNextLevel;  // hint; values[0] gets a medal name
    float markAppearDelayed = 0.2f;          // seconds between ticks
    float buttonAppearDelayed = 0.2f;        // extra seconds before the next-level button
    std::vector<Weak<ObjectiveUI>> objectiveUIs;
    Weak<Button> nextLevel;                  // its object carries an animator
    std::array<WinCondition, 3> conditions{};  // bronze, silver, gold
    bool isWin = true;
    int markCount = 0;
    int conditionsCount = 0;
    std::array<std::string, 3> conditionsNames{"BRONZE", "SILVER", "GOLD"};
    const WorldScriptable::Scene* currentStage = nullptr;  // once set the hint is not computed again
    glm::vec3 startpos{0, 0, 0};             // local position kept by Hide for Show
    // The title tells a win with every medal needed from a finish that missed one.
    Weak<Text> title;
    std::string winTitle = "YOU DID IT!";
    std::string missTitle = "SO CLOSE!";
    EventList<> onBonusPaid;                 // after each tick that paid its bonus coins

    static std::string StageKey(int cataloguePosition) {
        return "Stage" + std::to_string(cataloguePosition) + "place";
    }

    // The level was finished: name the medal needed for the next level.
    void SetInfoAboutCondition(LevelGenerator* levelGenerator) override;
    // The panel opened: tick, pay, store and unlock.
    void Victory(LevelGenerator* levelGenerator, GameController* gameController) override;
    void Init(LevelGenerator* levelGenerator);
    void Prepare();

    // Scene bindings.
    void AnimationCoins(int numberElement);
    void Show();
    void Hide();

private:
    // The catalogue of this run; kept alive while currentStage points into it.
    LevelsInfo* Catalogue();
    bool prepared_ = false;
    std::shared_ptr<LevelsInfo> catalogue_;
    FrameTask SetObjectivesIcon(float time, int index);
    FrameTask SetMark(float time, int marks);
};

}  // namespace rf
