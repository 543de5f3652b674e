/*
 * Turns stored progress into one stage button's look and passes its events on to listeners. Init
 * fills in the number and medals; the other methods fire event lists, and a tap that gets past the
 * drag and UI checks ends in Activate.
 */
#include "progression/world_stage.h"

#include <string>

#include "platform/store/key_value_store.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"
#include "progression/view_drag.h"

namespace rf {

void WorldStage::Init(int index, int playerOnStageIndex, bool finishAllLevels,
                      const WorldScriptable::LevelCondition& sceneConditions) {
    index_ = index;
    if (Text* t = levelNumberText.Get()) t->text = std::to_string(index + 1);
    const bool passed = finishAllLevels || index < playerOnStageIndex;
    const auto conditions = sceneConditions.WinConditions();
    for (size_t a = 0; a < conditions.size() && a < objectives.size(); ++a) {
        StageTurner* icon = objectives[a].Get();
        if (!icon) continue;
        icon->object().SetActive(conditions[a].flipCount > 0);
        // The stored count lights medals from the lowest up: with 2, icons 0 and 1 are lit and
        // icon 2 is not. A missing key reads as -1 and lights none.
        const int best = KeyValueStore::GetInt("Stage" + std::to_string(index) + "place", -1);
        if (SceneObject* turner = icon->turner.Get()) turner->SetActive(passed && best > static_cast<int>(a));
    }
}

void WorldStage::Activate() {
    onActivate.Invoke();
    // Runs after the onActivate listeners, and is skipped while no callback is set.
    if (onStageActivate) onStageActivate(this);
}

void WorldStage::Disactivate() { onDisactivate.Invoke(); }

void WorldStage::Open() {
    isOpened_ = true;
    onOpen.Invoke();
}

void WorldStage::Close() {
    isOpened_ = false;
    onClose.Invoke();
}

void WorldStage::OnPointerUpAsButton() {
    const ViewDrag* drag = ViewDrag::instance.Get();
    if (drag && (drag->afterMoveTimer > 0 || drag->isMoving)) return;
    if (PointerOverUI::IsPointerOverUIObject()) return;
    Activate();
}

}  // namespace rf
