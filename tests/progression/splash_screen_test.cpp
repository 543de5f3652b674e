// The splash: its picture fades in over `fadeTime` (alpha = timer / fadeTime,
// unclamped), holds for two seconds, and fades out when told, raising
// SplashScreenEnd at the end. A fade-out asked too early behaves as the
// picture's own timer says; FadeOutWhenShown waits for the hold instead.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/widgets.h"
#include "progression/splash_screen.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Load("Start");
        world.engine.BeginBuild();
        SceneObject* obj = CreateObject("Splash");
        obj->AddComponent<Canvas>();
        SceneObject* pictureObj = CreateObject("Picture", &obj->transform());
        picture = pictureObj->AddComponent<Image>();
        picture->color = {0.2f, 0.4f, 0.6f, 0};
        splash = obj->AddComponent<SplashScreen>();
        splash->splashcreen = picture;
        splash->fadeTime = 0.5f;
        splash->SplashScreenEnd.AddListener([this] { ++ends; });
        world.engine.EndBuild();
    }
    // Frames of 1/60 s until the hold has passed: 30 of fade-in, 120 of hold.
    static constexpr int kFadeFrames = 30, kHoldFrames = 120;

    test::LevelWorld world;
    Image* picture = nullptr;
    SplashScreen* splash = nullptr;
    int ends = 0;
};

TEST_F(SplashTest, FadesInHoldsAndFadesOut) {
    std::vector<float> alphas;
    for (int i = 0; i < kFadeFrames; ++i) {
        world.runner.RunFrame();
        alphas.push_back(picture->color.a);
    }
    EXPECT_NEAR(alphas.front(), 1.0f / kFadeFrames, 1e-4f);
    for (size_t i = 1; i < alphas.size(); ++i) EXPECT_GT(alphas[i], alphas[i - 1]);
    EXPECT_NEAR(alphas.back(), 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(picture->color.r, 0.2f) << "only the alpha changes";
    EXPECT_FLOAT_EQ(picture->color.b, 0.6f);

    world.runner.RunFrames(kHoldFrames - 5);
    EXPECT_FALSE(splash->IsShown()) << "still holding";
    EXPECT_GE(splash->timer, splash->fadeTime);
    world.runner.RunFrames(10);
    EXPECT_TRUE(splash->IsShown());
    EXPECT_EQ(splash->timer, 0) << "the hold's end resets the timer";

    splash->fadeOut();
    EXPECT_LT(picture->color.a, 1.0f) << "the first step runs at once";
    world.runner.RunFrames(kFadeFrames + 2);
    EXPECT_EQ(ends, 1);
    EXPECT_LE(picture->color.a, 0.02f);
}

TEST_F(SplashTest, AFadeOutDuringTheHoldEndsAtOnce) {
    world.runner.RunFrames(kFadeFrames + 10);
    ASSERT_FALSE(splash->IsShown());
    const float alpha = picture->color.a;
    splash->fadeOut();
    EXPECT_EQ(ends, 1) << "the timer is already past fadeTime: no visible fade";
    EXPECT_EQ(picture->color.a, alpha);
    world.runner.RunFrames(kHoldFrames);
    EXPECT_TRUE(splash->IsShown());
    EXPECT_EQ(splash->timer, 0);
}

TEST_F(SplashTest, AFadeOutDuringTheFadeInSharesItsTimerAndBothEndEarly) {
    world.runner.RunFrames(10);
    splash->fadeOut();
    // Each frame both fades add the frame's time: they reach fadeTime in
    // about half the frames left.
    int frames = 0;
    while (ends == 0 && frames < kFadeFrames) {
        world.runner.RunFrame();
        ++frames;
    }
    EXPECT_EQ(ends, 1);
    EXPECT_LT(frames, (kFadeFrames - 10) / 2 + 2);
}

TEST_F(SplashTest, FadeOutWhenShownWaitsForTheHoldAndAsksOnce) {
    world.runner.RunFrames(5);
    splash->FadeOutWhenShown();
    splash->FadeOutWhenShown();
    world.runner.RunFrames(kFadeFrames + kHoldFrames - 10);
    EXPECT_EQ(ends, 0) << "the picture is shown whole before it goes";
    EXPECT_GT(picture->color.a, 0.99f);
    world.runner.RunFrames(kFadeFrames + 10);
    EXPECT_EQ(ends, 1);
    EXPECT_LE(picture->color.a, 0.02f);
}

}  // namespace
}  // namespace rf
