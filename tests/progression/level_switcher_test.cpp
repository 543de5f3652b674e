// The developers' level switcher: hidden when created, and its buttons jump
// by build index around the stored level (build index 1 when none is stored).
#include <gtest/gtest.h>

#include <optional>

#include "platform/store/key_value_store.h"
#include "progression/level_switcher.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

class LevelSwitcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Load("Level1");
        world.engine.BeginBuild();
        SceneObject* obj = CreateObject("LoadScene");
        switcher = obj->AddComponent<LoadScene>();
        SceneObject* buttons = CreateObject("Buttons", &obj->transform());
        switcher->ui = buttons;
        world.engine.EndBuild();
    }
    int ActiveIndex() { return world.engine.scenes().activeScene().buildIndex(); }

    test::LevelWorld world{{"Level1", "Level2", "Level3"}};
    LoadScene* switcher = nullptr;
};

TEST_F(LevelSwitcherTest, HidesItselfWhenCreated) {
    EXPECT_FALSE(switcher->object().activeSelf());
}

TEST_F(LevelSwitcherTest, JumpsByBuildIndexAroundTheStoredLevel) {
    struct Case {
        std::optional<int> stored;
        bool next;
        int expected;
    };
    const Case cases[] = {
        {{}, false, 0},  // nothing stored: from build index 1 back to the first scene
        {{}, true, 2},
        {3, true, 4},
        {3, false, 2},
    };
    for (const Case& c : cases) {
        if (c.stored)
            KeyValueStore::SetInt("LevelIndex", *c.stored);
        else
            KeyValueStore::DeleteKey("LevelIndex");
        c.next ? switcher->LoadNextScene() : switcher->LoadPreviousScene();
        world.engine.scenes().ApplyPendingLoad();
        EXPECT_EQ(ActiveIndex(), c.expected) << (c.stored ? *c.stored : -1) << (c.next ? " next" : " previous");
        // The switcher belonged to the scene it left; put one back.
        SetUp();
    }
}

TEST_F(LevelSwitcherTest, ToggleShowsAndHidesItsButtons) {
    SceneObject* buttons = switcher->ui.Get();
    switcher->object().SetActive(true);
    ASSERT_TRUE(buttons->activeInHierarchy());
    switcher->ToggleUI();
    EXPECT_FALSE(buttons->activeInHierarchy());
    switcher->ToggleUI();
    EXPECT_TRUE(buttons->activeInHierarchy());
}

}  // namespace
}  // namespace rf
