// SaveNotice: the line at the top of every screen (map, level, shop) that
// tells the player their progress is not being saved: while the store
// cannot be written ("PROGRESS CANNOT BE SAVED RIGHT NOW"; it goes once a
// retry has saved the session's changes) and for a second copy of the game
// that the player chose to play without saving. Hidden while saving works.
// It looks at the store's state once a frame and touches the UI only when
// that changes.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/store/key_value_store.h"

namespace rf {

class Text;

class SaveNotice : public SceneComponent {
public:
    static constexpr const char* kCannotSaveText = "PROGRESS CANNOT BE SAVED RIGHT NOW - RETRYING";
    static constexpr const char* kNotSavingText = "PLAYING WITHOUT SAVING - ANOTHER COPY HAS THIS SAVE";

    Weak<SceneObject> banner;  // shown while there is something to say
    Weak<Text> text;

    // The text for a store state ("" when there is nothing to say).
    static const char* TextFor(KeyValueStore::SaveState state);

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void Show(KeyValueStore::SaveState state);
    KeyValueStore::SaveState shown_ = KeyValueStore::SaveState::Saving;
    bool first_ = true;
};

}  // namespace rf
