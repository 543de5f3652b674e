/*
 * Turns the store's state into a line of text and shows the banner only when that line is not
 * empty. Show records the state, which lets OnFrame skip unchanged ones.
 */
#include "progression/save_notice.h"

#include "platform/ui/text.h"

namespace rf {

const char* SaveNotice::TextFor(KeyValueStore::SaveState state) {
    switch (state) {
        case KeyValueStore::SaveState::CannotSaveNow: return kCannotSaveText;
        case KeyValueStore::SaveState::NotSaving: return kNotSavingText;
        default: return "";
    }
}

void SaveNotice::OnFirstFrame() { Show(KeyValueStore::GetSaveState()); }

void SaveNotice::OnFrame() {
    const KeyValueStore::SaveState state = KeyValueStore::GetSaveState();
    // `first_` forces one Show even if the state equals the initial value of `shown_`.
    if (state != shown_ || first_) Show(state);
}

void SaveNotice::Show(KeyValueStore::SaveState state) {
    first_ = false;
    shown_ = state;
    const char* line = TextFor(state);
    if (Text* t = text.Get()) t->text = line;
    if (SceneObject* b = banner.Get()) b->SetActive(*line != '\0');
}

}  // namespace rf
