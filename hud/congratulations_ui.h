// CongratulationsUI: on every flip, shows the flip count with an "X", a line
// break, a random compliment from the level catalogue and "!".
#pragma once

#include "game/level_screens.h"
#include "platform/core/object.h"

namespace rf {

class Animator;
class Text;

class CongratulationsUI : public FlipCompliments {
public:
    Weak<Text> congratulationsText;
    Weak<Animator> anim;  // taken from the same object on creation

    // Called with the new flip count after the controller counted the flip.
    void Show(int flipCount) override;

    void OnCreate() override;
};

}  // namespace rf
