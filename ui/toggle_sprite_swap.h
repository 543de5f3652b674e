// ToggleSpriteSwap: a toggle's image that shows one sprite when on and
// another when off.
#pragma once

#include <memory>

#include "platform/core/object.h"

namespace rf {

class Button;
class Image;
struct Sprite;

class ToggleSpriteSwap : public SceneComponent {
public:
    Weak<Image> im;  // the image to switch
    std::shared_ptr<const Sprite> spOn, spOff;  // the two looks
    Weak<Button> btn;  // not read by the game

    void Swap(bool isOn);
};

}  // namespace rf
