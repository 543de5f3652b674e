// One stage button of the world map (WorldStage), its medal icons
// (StageTurner) and the parts of its look (StageUI).
//
// A stage stands for one catalogue level. The map opens the stages up to the
// player's level and closes the rest (onOpen / onClose give the look), shows
// the level number and, for a passed level, the medals it earned, and
// selects one stage at a time (onActivate / onDisactivate). The stage carries
// a collider: a tap on it (pointer pressed and released on the collider)
// selects it, unless the drag view is dragging or blocking taps after a drag,
// or the pointer is over a UI control.
#pragma once

#include <functional>
#include <vector>

#include "game/level_catalogue.h"
#include "platform/core/event_list.h"
#include "platform/picking/pointer_picker.h"

namespace rf {

class Image;
class Text;

// One medal icon of a stage. The icon's own object shows that the level
// offers the medal; `turner` shows it as earned.
class StageTurner : public SceneComponent {
public:
    Weak<SceneObject> turner;
};

// The parts a stage's look is made of; no behaviour of its own.
class StageUI : public SceneComponent {
public:
    Weak<Image> mainImage;    // the button's face
    Weak<Image> toggleImage;  // the selection ring
    Weak<Text> innerText;     // the number on the face
};

class WorldStage : public PointerTarget {
public:
    Weak<Text> levelNumberText;              // optional: shows the level number
    std::vector<Weak<StageTurner>> objectives;  // medal icons: 0 bronze, 1 silver, 2 gold
    std::function<void(WorldStage*)> onStageActivate;  // set by the map
    EventList<> onActivate, onDisactivate;  // selection shown / cleared
    EventList<> onOpen, onClose;            // open / closed look

    int Index() const { return index_; }  // catalogue position
    bool IsOpened() const { return isOpened_; }

    // Sets the stage up for catalogue position `index`: its number and its
    // medal icons ("Stage" + index + "place" holds the best medal count).
    // The stage counts as passed when `finishAllLevels` or `index` lies
    // before `playerOnStageIndex`.
    void Init(int index, int playerOnStageIndex, bool finishAllLevels,
              const WorldScriptable::LevelCondition& sceneConditions);
    void Activate();
    void Disactivate();
    void Open();
    void Close();

    // The tap (from the scene's PointerPicker).
    void OnPointerUpAsButton() override;

private:
    int index_ = 0;
    bool isOpened_ = false;
};

}  // namespace rf
