/*
 * Fades one picture in and out with tasks that share `timer`. FadeIn sets `shown_` last, after
 * resetting the timer, and WaitThenFadeOut polls that flag, so a fade-out requested that way
 * starts from zero.
 */
#include "progression/splash_screen.h"

#include "platform/core/time.h"
#include "platform/ui/graphic.h"

namespace rf {

void SplashScreen::OnFirstFrame() { StartTask(FadeIn()); }

void SplashScreen::SetAlpha(float alpha) {
    if (Image* image = splashcreen.Get()) image->color = glm::vec4(glm::vec3(splashScreenColor), alpha);
}

FrameTask SplashScreen::FadeIn() {
    if (Image* image = splashcreen.Get()) splashScreenColor = image->color;
    while (timer < fadeTime) {
        timer += Time::deltaTime();
        // With a fade of 0.5 seconds, a step from 0.48 to 0.52 gives alpha 1.04.
        SetAlpha(timer / fadeTime);  // not clamped: the last step may pass 1
        co_await NextFrame{};
    }
    co_await WaitSeconds{kHoldSeconds};
    timer = 0;
    shown_ = true;
}

void SplashScreen::fadeOut() { StartTask(End()); }

FrameTask SplashScreen::End() {
    while (timer < fadeTime) {
        const float dt = Time::deltaTime();
        const float alpha = 1 - (timer + dt) / fadeTime;  // not clamped: may pass 0
        timer += dt;
        SetAlpha(alpha);
        co_await NextFrame{};
    }
    SplashScreenEnd.Invoke();
}

void SplashScreen::FadeOutWhenShown() {
    // Later requests are dropped, so this path starts End once and does not raise
    // `SplashScreenEnd` twice.
    if (fadeOutAsked_) return;
    fadeOutAsked_ = true;
    if (shown_)
        fadeOut();
    else
        StartTask(WaitThenFadeOut());
}

FrameTask SplashScreen::WaitThenFadeOut() {
    while (!shown_) co_await NextFrame{};
    fadeOut();
}

}  // namespace rf
