// Ads in a real level: attempts of level_01 restarted by the restart control
// show an interstitial at the first restart the policy allows, the level
// stands still under it and plays on after its close; the level's rewarded
// skip plays a video and moves on only once it was watched to the end.
#include <gtest/gtest.h>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/physics/rigidbody.h"
#include "tests/game/game_fixture.h"
#include "tests/sdk/ads_fixture.h"

namespace rf {
namespace {

class AdsInPlayTest : public test::LevelSceneFixture {
protected:
    // Taps the start control and plays until the attempt is reported over.
    void PlayAttempt() {
        const size_t before = Count("OnGameFinished");
        Tap();
        for (int i = 0; i < 60 * 30 && Count("OnGameFinished") == before; ++i) runner.RunFrame();
        ASSERT_GT(Count("OnGameFinished"), before) << "the attempt ended";
    }
    static size_t Count(const std::string& kind) {
        size_t n = 0;
        for (const auto& e : VuvavevAzi::Sent()) n += e.kind == kind;
        return n;
    }
    glm::vec3 RiderPosition() { return Rider()->baseRigidbody.Get()->position(); }
};

TEST_F(AdsInPlayTest, ARestartShowsAnInterstitialOnceTheDelayAfterLaunchHasPassed) {
    Load("level_01");
    HouseAds* house = test::StartAds();
    std::vector<std::string> outcomes;
    double shownAt = 0;
    for (int attempt = 0; attempt < 12 && shownAt == 0; ++attempt) {
        PlayAttempt();
        Controller().Restart();
        const VuvavevAzi::SentEvent check = VuvavevAzi::Sent().back();
        ASSERT_EQ(check.kind, "CheckIfInterstitial");
        outcomes.push_back(check.name);
        if (check.complete) shownAt = Time::realtimeSinceStartup();
        runner.RunFrames(2);  // the new rider takes the start control
    }
    ASSERT_GT(shownAt, 0) << "no interstitial in " << outcomes.size() << " restarts";
    EXPECT_EQ(outcomes.front(), "first_game");
    EXPECT_EQ(outcomes.back(), "FirstInterstitialReadyToShow");
    EXPECT_GE(shownAt, DudadurAds::delayFirstInterstitial);
    for (size_t i = 1; i + 1 < outcomes.size(); ++i) EXPECT_EQ(outcomes[i], "FirstInterstitialTooEarly");

    // Under the advert the level's clock stands still.
    runner.RunFrame();
    ASSERT_EQ(house->interstitialState(), HouseAds::AdState::Showing);
    const double gameTime = Time::time();
    const glm::vec3 still = RiderPosition();
    runner.RunFrames(60);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(Time::time(), gameTime);
    EXPECT_EQ(RiderPosition(), still);
    runner.RunFrames(2 * 60 + 10);
    house->interstitialClose()->Click();
    runner.RunFrame();
    EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
    PlayAttempt();  // the level plays on
}

TEST_F(AdsInPlayTest, TheRewardedSkipMovesOnOnlyAfterTheWholeVideo) {
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched to the end" : "closed early");
        Load("level_01");
        test::StopAds();
        HouseAds* house = test::StartAds();
        runner.RunFrames(3 * 60);
        ASSERT_TRUE(DudadurAds::rewardedLoaded);
        const std::string level = engine.scenes().activeScene().name();
        Controller().OnSkipButton();
        runner.RunFrames(watched ? 15 * 60 + 10 : 5 * 60);
        EXPECT_EQ(engine.scenes().activeScene().name(), level) << "nothing moves on while the video plays";
        house->rewardedClose()->Click();
        runner.RunFrames(2);
        EXPECT_EQ(engine.scenes().activeScene().name() != level, watched);
        size_t skips = 0;
        for (const auto& e : VuvavevAzi::Sent()) skips += e.name == "Rewarded:SkipLevel:End";
        EXPECT_EQ(skips, watched ? 1u : 0u);
        test::StopAds();
    }
}

}  // namespace
}  // namespace rf
