// ButtonSound: makes the button on its object play the audio manager's click
// sound on every click.
#pragma once

#include "platform/core/object.h"

namespace rf {

class Button;

class ButtonSound : public SceneComponent {
public:
    void OnCreate() override;

    // Gives every button on `root` and below (inactive ones included) a
    // ButtonSound, unless it has one.
    static void AddToEveryButton(SceneObject& root);
};

}  // namespace rf
