/*
 * Writes the new count at once and, when asked, sets the "Hit" trigger and fires onHit, which
 * happens even without an animator.
 */
#include "hud/collected_coins_panel.h"

#include <string>

#include "platform/animator/animator.h"
#include "platform/ui/widgets.h"

namespace rf {

void CollectedCoinsPanel::OnCreate() { anim = object().GetComponent<Animator>(); }

void CollectedCoinsPanel::UpdateText(int count, bool playAnim) {
    if (Text* t = coinsNumberText.Get()) t->text = std::to_string(count);
    if (!playAnim) return;
    if (Animator* a = anim.Get()) a->SetTrigger("Hit");
    onHit.Invoke();
}

}  // namespace rf
