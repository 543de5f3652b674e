/*
 * Attaches a click listener to the button on the same object. The listener looks up the audio
 * manager at each click, so a replacement manager's clip is the one played.
 */
#include "ui/button_sound.h"

#include "platform/ui/selectable.h"
#include "ui/audio_manager.h"

namespace rf {

void ButtonSound::OnCreate() {
    Button* button = object().GetComponent<Button>();
    if (!button) return;
    button->onClick.AddListener(this, [] {
        if (AudioManager* a = AudioManager::instance.Get()) a->PlaySound(a->buttonClip);
    });
}

void ButtonSound::AddToEveryButton(SceneObject& root) {
    for (Button* button : root.GetComponentsInChildren<Button>(true))
        if (!button->object().GetComponent<ButtonSound>()) button->object().AddComponent<ButtonSound>();
}

}  // namespace rf
