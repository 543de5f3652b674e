// LoadScene: the developers' level switcher of the first scene. Its buttons
// jump to the scene after or before the stored level's build index, at
// once; `ToggleUI` shows or hides the buttons. It hides its own object when
// created, so a player never meets it unless something shows it.
#pragma once

#include "platform/core/object.h"

namespace rf {

class LoadScene : public SceneComponent {
public:
    Weak<SceneObject> ui;  // the object holding the switcher's buttons

    void LoadNextScene();
    void LoadPreviousScene();
    void ToggleUI();

    void OnCreate() override;
};

}  // namespace rf
