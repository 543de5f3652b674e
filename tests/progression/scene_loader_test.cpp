// The persistent scene loader: background loads let through once far enough
// along, the load-finished event, and the start-up load of the player's level.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/core/log.h"
#include "progression/scene_loader.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

// Runs a scene loader on headless frames against a catalogue of two levels, starting from the
// scene "Start". A test creates a loader with or without the start-up load, runs frames, then
// compares the active scene, the count of finished loads and the captured log. Loads progress
// frame by frame, so a request shows its result only after enough frames have run.
class SceneLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}},
                                      {{"Level2", {10, false, 0}, {20, false, 0}, {30, false, 0}}}});
        world.Load("Start");
    }
    SceneLoader* Create(bool loadStartScene) {
        // The flag and the listener are set before EndBuild because the start-up steps have
        // already run when this method returns, with no frame in between.
        world.engine.BeginBuild();
        SceneLoader* loader = CreateObject("SceneLoader")->AddComponent<SceneLoader>();
        loader->loadStartScene = loadStartScene;
        loader->onLoadFinish.AddListener([this] { ++loadsFinished; });
        world.engine.EndBuild();
        return loader;
    }
    const std::string& Active() { return world.engine.scenes().activeScene().name(); }

    test::LevelWorld world;
    int loadsFinished = 0;
};

TEST_F(SceneLoaderTest, LoadsInTheBackgroundAndSurvivesTheChange) {
    SceneLoader* loader = Create(false);
    EXPECT_EQ(SceneLoader::instance.Get(), loader);
    loader->LoadScene("Map");
    EXPECT_EQ(Active(), "Start") << "the call returns at once";
    // At 0.3 progress a frame a load reaches 0.9 on the third frame, passing 0.85, and swaps in on
    // the fourth, so six frames leave room to spare.
    world.runner.RunFrames(6);
    EXPECT_EQ(Active(), "Map");
    EXPECT_EQ(loadsFinished, 1);
    EXPECT_EQ(SceneLoader::instance.Get(), loader);
    loader->LoadScene("Level2");
    world.runner.RunFrames(6);
    EXPECT_EQ(Active(), "Level2");
    EXPECT_EQ(loadsFinished, 2);
}

TEST_F(SceneLoaderTest, UnknownSceneIsReportedAndNothingChanges) {
    SceneLoader* loader = Create(false);
    LogCapture log;
    loader->LoadScene("Nowhere");
    world.runner.RunFrames(6);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
    EXPECT_EQ(Active(), "Start");
    EXPECT_EQ(loadsFinished, 0);
}

TEST_F(SceneLoaderTest, StartUpLoadsTheStoredLevelWrappingAroundTheCatalogue) {
    struct Case {
        std::optional<int> stored;
        const char* scene;
    };
    // With two levels in the catalogue, a stored 3 wraps to 3 % 2 = 1, which is "Level2"; no
    // stored index counts as 0.
    for (const Case& c : {Case{{}, "Level1"}, Case{1, "Level2"}, Case{3, "Level2"}}) {
        world.Load("Start");
        if (c.stored)
            KeyValueStore::SetInt("LevelIndex", *c.stored);
        else
            KeyValueStore::DeleteKey("LevelIndex");
        Create(true);
        world.runner.RunFrames(6);
        EXPECT_EQ(Active(), c.scene);
    }
}

TEST_F(SceneLoaderTest, ActivationIsReleasedAtExactlyTheThreshold) {
    // A load that reaches 0.84 in its first frame is held there; one that
    // reaches 0.85 is let through in that same frame and swaps in on the next.
    struct Case {
        float perFrame;
        int framesUntilSwapped;
    };
    // At 0.84 the first frame falls short, the second passes the threshold and the third swaps. At
    // 0.85 the first frame passes and the second swaps.
    for (const Case& c : {Case{0.84f, 3}, Case{0.85f, 2}}) {
        world.Load("Start");
        world.engine.scenes().loadProgressPerFrame = c.perFrame;
        SceneLoader* loader = Create(false);
        loader->LoadScene("Level2");
        int frames = 0;
        // The limit of 10 ends the loop if the scene never changes, and the count below then
        // fails.
        while (Active() != "Level2" && frames < 10) {
            world.runner.RunFrame();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesUntilSwapped) << "progress " << c.perFrame << " a frame";
    }
    world.engine.scenes().loadProgressPerFrame = 0.3f;
}

// The loader's start-up lines are information lines.
struct InfoLines {
    InfoLines() { Log::SetMinimumLevel(LogLevel::Info); }
    // Runs however the test ends, early exits included, and sets Warning outright rather than the
    // level found before.
    ~InfoLines() { Log::SetMinimumLevel(LogLevel::Warning); }
};

TEST_F(SceneLoaderTest, StartUpStepsRunOnlyForTheStartLoader) {
    InfoLines info;
    // Static so that the lambda can count without a capture, and zeroed by hand because it would
    // keep its value if the test ran again in the same process.
    static int softCurrencyStarts = 0;
    softCurrencyStarts = 0;
    SceneLoader::initSoftCurrency = [] { ++softCurrencyStarts; };
    {
        LogCapture log;
        Create(false);
        EXPECT_EQ(softCurrencyStarts, 0);
        EXPECT_FALSE(log.Contains("loadLevelIndex"));
    }
    {
        KeyValueStore::SetInt("LevelIndex", 1);
        LogCapture log;
        Create(true);
        EXPECT_EQ(softCurrencyStarts, 1);
        EXPECT_TRUE(log.Contains(LogLevel::Info, "loadLevelIndex 1"));
        EXPECT_TRUE(log.Contains(LogLevel::Info, "levelsInfo isNull = False"));
        EXPECT_TRUE(log.Contains(LogLevel::Info, "scenes count = 2"));
    }
    // The hook is a static member and outlives this test, so it is cleared before another start-up
    // loader can call it.
    SceneLoader::initSoftCurrency = nullptr;
    world.runner.RunFrames(6);
    EXPECT_EQ(Active(), "Level2");
}

TEST_F(SceneLoaderTest, WithoutACatalogueTheStartUpLoadDoesNotStart) {
    InfoLines info;
    // The file and the copy already loaded both have to go for the loader to find no catalogue.
    std::filesystem::remove(world.content.Path() / "LevelsInfo.json");
    LevelsInfo::ForgetLoaded();
    LogCapture log;
    Create(true);
    world.runner.RunFrames(6);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "levelsInfo isNull = True"));
    EXPECT_EQ(Active(), "Start");
    EXPECT_EQ(loadsFinished, 0);
}

}  // namespace
}  // namespace rf
