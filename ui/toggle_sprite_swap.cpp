#include "ui/toggle_sprite_swap.h"

#include "hud/hud_image.h"

namespace rf {

void ToggleSpriteSwap::Swap(bool isOn) {
    if (HudImage* image = im.Get()) image->sprite = isOn ? spOn : spOff;
}

}  // namespace rf
