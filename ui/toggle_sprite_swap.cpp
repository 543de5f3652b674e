/*
 * Picks one of two sprites by state; an unset image is skipped.
 */
#include "ui/toggle_sprite_swap.h"

#include "platform/ui/graphic.h"
#include "platform/ui/sprites.h"

namespace rf {

void ToggleSpriteSwap::Swap(bool isOn) {
    if (Image* image = im.Get()) image->sprite = isOn ? spOn : spOff;
}

}  // namespace rf
