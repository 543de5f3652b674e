/*
 * Starts the "Appear" animation and fills in the flip text, picking a new compliment on each call;
 * a missing animator or text is skipped on its own, without stopping the other.
 */
#include "hud/congratulations_ui.h"

#include <string>

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "platform/animator/animator.h"
#include "platform/ui/widgets.h"

namespace rf {

void CongratulationsUI::OnCreate() { anim = object().GetComponent<Animator>(); }

void CongratulationsUI::Show(int flipCount) {
    if (Animator* a = anim.Get()) a->SetTrigger("Appear");
    // The compliments of the controller's catalogue, else of the shared one.
    std::string compliment;
    const GameController* controller = GameController::instance.Get();
    if (controller && controller->levelsInfo) {
        compliment = controller->levelsInfo->GetCompliment();
    } else if (std::shared_ptr<LevelsInfo> info = LevelsInfo::GetLevelsInfo()) {
        compliment = info->GetCompliment();
    }
    // A count of 3 with the compliment "Great" shows "3X" above "Great!".
    if (Text* t = congratulationsText.Get()) t->text = std::to_string(flipCount) + "X\n" + compliment + "!";
}

}  // namespace rf
