// The rate-the-game pop-up as the player sees it: a card over the active
// scene asking "Enjoying the game?", five stars to tap, "Rate" (once a star
// is chosen) and "Not now". It does not pause the game, and it goes with the
// scene it was put up in. The chosen stars are kept under "RatePromptStars".
#pragma once

#include "platform/core/object.h"

namespace rf {

class Button;
class Image;

class RatePrompt : public SceneComponent {
public:
    static constexpr const char* kStarsKey = "RatePromptStars";

    // The prompt that is up, if any.
    static RatePrompt* Current() { return current_.Get(); }
    // Builds and shows one in the active scene (the one that is up if there is one).
    static RatePrompt* Show();

    int stars() const { return stars_; }
    Button* star(int index) const;  // 0..4
    Button* rateButton() const { return rate_.Get(); }
    Button* laterButton() const { return later_.Get(); }

    void Choose(int stars);  // 1..5
    void Rate();
    void Later();

private:
    static inline Weak<RatePrompt> current_;
    void Close();
    int stars_ = 0;
    Weak<Button> starButtons_[5];
    Weak<Image> starImages_[5];
    Weak<Button> rate_, later_;
};

}  // namespace rf
