// CollectedCoinsPanel: the HUD's coin counter. It shows the held coins and
// can play a short "Hit" animation when they change.
#pragma once

#include "game/level_screens.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class Animator;
class Text;

class CollectedCoinsPanel : public CoinCounter {
public:
    Weak<Text> coinsNumberText;
    Weak<Animator> anim;  // taken from the same object on creation
    EventList<> onHit;    // with every "Hit": coins paid to the counter (the scene binds their sound)

    // Called by the level controller whenever the coin count is set or changed.
    void UpdateText(int count, bool playAnim) override;

    void OnCreate() override;
};

}  // namespace rf
