// ToggleSpriteSwap: a toggle's image that shows one sprite when on and
// another when off.
#pragma once

#include <string>

#include "platform/core/object.h"

namespace rf {

class Button;
class HudImage;

class ToggleSpriteSwap : public SceneComponent {
public:
    Weak<HudImage> im;  // the image to switch
    std::string spOn, spOff;  // sprite names of the two looks
    Weak<Button> btn;  // not read by the game

    void Swap(bool isOn);
};

}  // namespace rf
