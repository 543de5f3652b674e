// SplashScreen: the full-screen picture the game opens on. It fades in on
// its first frame and holds for two seconds; `fadeOut` fades it away again
// and then raises `SplashScreenEnd`. Only the picture's alpha changes.
//
// `fadeOut` itself does not wait: called during the hold it ends at once,
// and called during the fade-in both fades run on the same timer. The first
// scene therefore asks through `FadeOutWhenShown`, which waits until the
// picture has been fully shown and held.
#pragma once

#include <glm/glm.hpp>

#include "platform/core/event_list.h"
#include "platform/core/object.h"
#include "platform/core/task.h"

namespace rf {

class Image;

class SplashScreen : public SceneComponent {
public:
    EventList<> SplashScreenEnd;         // after the fade-out has finished
    Weak<Image> splashcreen;             // the full-screen picture
    glm::vec4 splashScreenColor{1, 1, 1, 1};  // the picture's colour, taken at start
    float timer = 0;                     // seconds into the current fade
    float fadeTime = 0.5f;               // seconds each fade lasts

    static constexpr float kHoldSeconds = 2;

    void fadeOut();
    // Fades out once the fade-in and the hold are over (at once when they are).
    void FadeOutWhenShown();
    // The fade-in and its hold are over.
    bool IsShown() const { return shown_; }

    void OnFirstFrame() override;

private:
    FrameTask FadeIn();
    FrameTask End();
    FrameTask WaitThenFadeOut();
    void SetAlpha(float alpha);

    bool shown_ = false;
    bool fadeOutAsked_ = false;
};

}  // namespace rf
