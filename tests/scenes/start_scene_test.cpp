// Launching the game: the first scene's objects in their order, the level
// the store names loaded behind the splash, the older save carried over
// before the level reads it, and the splash gone once it has been shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/ui/widgets.h"
#include "progression/scene_loader.h"
#include "progression/splash_screen.h"
#include "sdk/vuvavev_azi.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

// Launches the game from its first scene and follows it into the level. Launch() puts the first
// scene in place without running a frame, which lets a test tell what happens while the scene is
// made from what waits for the first frame. Frames are then stepped until the first scene has
// given way, with the loader, the facade and the splash living on in the persistent scene. Stored
// values have to be written before Launch(), since the level to load and the older save are read
// from the store.
class StartSceneTest : public test::LevelSceneFixture {
protected:
    void Launch() {
        VuvavevAzi::ResetForNewRun();
        ASSERT_TRUE(InstallGameScenes());
        ASSERT_TRUE(engine.scenes().LoadScene(0));
        // Carries out the requested load now, so callers find the first scene active without
        // having run a frame.
        engine.scenes().ApplyPendingLoad();
    }
    std::string Active() { return engine.scenes().activeScene().name(); }
    // Frames until the first scene has given way, at most ten.
    int RunUntilTheLevelIsIn() {
        int frames = 0;
        // The limit keeps a load that never finishes from hanging the test; the result is then 10,
        // which callers catch through the frame count or the active scene's name.
        while (Active() == "Start" && frames < 10) {
            runner.RunFrame();
            ++frames;
        }
        return frames;
    }
    SplashScreen* Splash() { return engine.FindObjectOfType<SplashScreen>(); }
    // The first shown object of that name, in the level or living on past it.
    SceneObject* Anywhere(const char* name) {
        // Both scenes are searched because a dialog or the splash may stand outside the level; the
        // level's own object is found first.
        for (Scene* scene : {&engine.scenes().activeScene(), &engine.scenes().persistentScene()})
            for (SceneObject* root : scene->roots())
                if (SceneObject* o = root->name() == name ? root : root->FindDescendant(name))
                    if (o->activeInHierarchy()) return o;
        return nullptr;
    }
};

TEST_F(StartSceneTest, ItsFacadeLoaderAndSplashLiveOn) {
    Launch();
    // The facade, the loader and the splash live on past the first scene.
    std::vector<std::string> persistent;
    for (SceneObject* root : engine.scenes().persistentScene().roots()) persistent.push_back(root->name());
    for (const char* name : {"VuvavevAzi", "SceneLoader", "Splash"})
        EXPECT_NE(std::find(persistent.begin(), persistent.end(), name), persistent.end()) << name;
    // These two do their work in the first scene and must not be carried past it.
    for (const char* name : {"SaveConverter", "LoadScene"})
        EXPECT_EQ(std::find(persistent.begin(), persistent.end(), name), persistent.end()) << name;
    EXPECT_NE(VuvavevAzi::Instance(), nullptr);
    EXPECT_NE(VuvavevAzi::dudadurSettings, nullptr) << "the facade loaded its settings";
    EXPECT_NE(SceneLoader::instance.Get(), nullptr);
}

TEST_F(StartSceneTest, CarriesOnIntoTheStoredLevel) {
    struct Case {
        std::optional<int> levelIndex;
        const char* level;
    };
    // The index counts places in the level order, not level numbers: 7 gives level_09. Thirty
    // places are used before it wraps, so 29 is the last, 30 starts again at level_01, and 37 is
    // 37 - 30 = 7, level_09 once more. The empty case stands for a store with no index at all.
    const Case cases[] = {{{}, "level_01"}, {7, "level_09"}, {29, "level_30"}, {30, "level_01"}, {37, "level_09"}};
    for (const Case& c : cases) {
        if (c.levelIndex)
            KeyValueStore::SetInt("LevelIndex", *c.levelIndex);
        else
            KeyValueStore::DeleteKey("LevelIndex");
        Launch();
        EXPECT_LE(RunUntilTheLevelIsIn(), 4) << "a background load is quick";
        EXPECT_EQ(Active(), c.level) << (c.levelIndex ? *c.levelIndex : -1);
        EXPECT_NE(GameController::instance.Get(), nullptr);
        EXPECT_NE(SceneLoader::instance.Get(), nullptr) << "the loader outlives the first scene";
        EXPECT_NE(VuvavevAzi::Instance(), nullptr) << "so does the facade";
        // Clears the level and the objects living on past it, so the next case launches from
        // nothing.
        engine.scenes().UnloadAll();
    }
}

TEST_F(StartSceneTest, AFirstStartStoresTheSoftCurrencyAndThenTheCoinsAtZero) {
    // The zeros below only prove something if the key was absent before the launch.
    ASSERT_FALSE(KeyValueStore::HasKey("SoftCurrencie"));
    Launch();
    // The fallback of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(KeyValueStore::GetInt("SoftCurrencie", -1), 0) << "stored by the loader as it is made";
    EXPECT_FALSE(KeyValueStore::HasKey("CollectedCoins")) << "the conversion waits for the first frame";
    RunUntilTheLevelIsIn();
    EXPECT_EQ(Active(), "level_01");
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 0) << "carried over from the soft currency";
}

TEST_F(StartSceneTest, AnOlderSavesCoinsReachTheLevelsCounter) {
    KeyValueStore::SetInt("SoftCurrencie", 250);
    // An unlock in the older save's form; it must come out under the newer item key checked below.
    KeyValueStore::SetInt("govenor", 1);
    Launch();
    RunUntilTheLevelIsIn();
    runner.RunFrames(2);
    ASSERT_NE(GameController::instance.Get(), nullptr);
    EXPECT_EQ(GameController::instance.Get()->Coins(), 250);
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 250);
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_Govenor_02", 0), 1);
    // Stays null if either object is missing, so the assertion reports it before the text is read.
    Text* count = nullptr;
    if (SceneObject* coins = Find("Coins"))
        if (SceneObject* label = coins->FindDescendant("Count")) count = label->GetComponent<Text>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text, "250");
}

TEST_F(StartSceneTest, TheSplashCoversTheLevelUntilShownThenGoes) {
    Launch();
    RunUntilTheLevelIsIn();
    ASSERT_NE(Splash(), nullptr) << "the splash lives on over the level";
    // A new player is asked about ads first, over the splash, which waits.
    ASSERT_TRUE(runner.RunUntil([&] { return Anywhere("Accept") != nullptr; }, 120)) << "the privacy dialog comes up";
    // While paused the timer is not advanced at all, so the comparison after 30 frames can be
    // exact.
    const float waiting = Splash()->timer;
    runner.RunFrames(30);
    EXPECT_EQ(Splash()->timer, waiting) << "the game and its splash are paused under the dialog";
    // Accepting closes the question and lets the splash's time run on; the frames below are
    // counted from here.
    Anywhere("Accept")->GetComponent<Button>()->Click();
    runner.RunFrames(60);  // a second in: faded in and holding
    ASSERT_NE(Splash(), nullptr);
    Image* picture = Splash()->splashcreen.Get();
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->color.a, 0.99f);
    EXPECT_TRUE(PointerOverUI::IsScreenPointOverUIObject({270, 700})) << "taps land on the splash, not the level";
    // Three more seconds, about four since the dialog was accepted, by which time the splash
    // object itself must be gone, not just transparent.
    runner.RunFrames(60 * 3);
    EXPECT_EQ(Splash(), nullptr) << "faded away and removed";
    EXPECT_EQ(Active(), "level_01");
}

}  // namespace
}  // namespace rf
