// A level whose file cannot be read: the game falls back to the first
// playable level, tells the player so on screen until the first tap, names the
// broken file in the log, and leaves the stored progress as it was. The
// tools' build of the same level stays empty, so an attempt reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/log.h"
#include "platform/ui/text.h"
#include "sdk/vuvavev_azi.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

class LevelFallbackTest : public test::LevelSceneFixture {
protected:
    void SetUp() override {
        fs::copy(ContentDir(), content_.Path(), fs::copy_options::recursive);
        SetContentDir(content_.Path());
        LevelsInfo::ForgetLoaded();
    }
    void TearDown() override {
        SetContentDir({});
        LevelsInfo::ForgetLoaded();
    }
    void Break(const std::string& level, const std::string& text) {
        std::ofstream(content_ / "levels" / (level + ".json"), std::ios::trunc) << text;
    }
    // The game's start: the first scene, which carries on into the stored level.
    void Launch(BrokenLevel broken) {
        VuvavevAzi::ResetForNewRun();
        ASSERT_TRUE(InstallGameScenes(broken));
        ASSERT_TRUE(engine.scenes().LoadScene(0));
        runner.RunFrames(10);
    }
    std::string Active() { return engine.scenes().activeScene().name(); }
    std::string NoticeText() {
        SceneObject* notice = Find("FallbackNotice");
        if (!notice) return "";
        SceneObject* text = notice->FindDescendant("Text");
        Text* t = text ? text->GetComponent<Text>() : nullptr;
        return t && text->activeInHierarchy() ? t->text : "";
    }

    test::TempDir content_;
};

TEST_F(LevelFallbackTest, ABrokenStoredLevelFallsBackToTheFirstLevelWithANotice) {
    // The player reached level_09 (catalogue index 7, "LEVEL 8"); its file is now bad.
    KeyValueStore::SetInt("LevelIndex", 7);
    KeyValueStore::Save();
    const struct {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"NotJson", "{ \"pads\": [", "not valid JSON"},
        {"NumberBeyondDouble", R"({"pads": [{"position": [0, 1e400], "bounces": [{}]}], "horse": {"position": [9, 1]}})",
         "/pads/0/position/1"},
        {"Empty", "", "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Break("level_09", c.text);
        LogCapture log;
        Launch(BrokenLevel::FallBack);
        EXPECT_EQ(Active(), "level_01");
        ASSERT_NE(GameController::instance.Get(), nullptr) << "a whole level to play";
        EXPECT_EQ(NoticeText(), "LEVEL 8 COULD NOT BE LOADED - HERE IS LEVEL 1");
        EXPECT_EQ(LevelFallbackNotice(), NoticeText());
        EXPECT_TRUE(log.Contains(LogLevel::Error, "level_09.json"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.reason));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "playing \"level_01\" instead"));
        EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 7) << "the stored progress is left alone";

        // The notice goes when the tap has kicked the rider off; the level plays as ever.
        Tap();
        runner.RunFrames(60);
        EXPECT_EQ(NoticeText(), "");
        engine.scenes().UnloadAll();
    }
}

TEST_F(LevelFallbackTest, WhenTheFirstLevelIsBrokenTooTheNextReadableOneIsPlayed) {
    KeyValueStore::SetInt("LevelIndex", 0);
    Break("level_01", "[]");
    LogCapture log;
    Launch(BrokenLevel::FallBack);
    EXPECT_EQ(Active(), "level_02");
    EXPECT_EQ(NoticeText(), "LEVEL 1 COULD NOT BE LOADED - HERE IS LEVEL 2");
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 0);
}

TEST_F(LevelFallbackTest, AReadableLevelShowsNoNoticeAndTheToolsKeepTheBrokenSceneEmpty) {
    Break("level_09", "{");
    KeyValueStore::SetInt("LevelIndex", 2);
    Launch(BrokenLevel::FallBack);
    EXPECT_EQ(Active(), "level_04");  // catalogue index 2
    EXPECT_EQ(Find("FallbackNotice"), nullptr);
    EXPECT_EQ(LevelFallbackNotice(), "");
    engine.scenes().UnloadAll();

    LogCapture log;
    ASSERT_TRUE(InstallGameScenes(BrokenLevel::Empty));
    ASSERT_TRUE(engine.scenes().LoadScene("level_09"));
    runner.RunFrames(3);
    EXPECT_EQ(Active(), "level_09");
    EXPECT_EQ(GameController::instance.Get(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "level_09.json"));
}

}  // namespace
}  // namespace rf
