// The level's options as a player meets them: the gear folds the panel out
// and back, the three switches sit in a row and store what they switch, and
// one attempt plays its sounds (the click, the kicks, the flips, the coins)
// at their moments and at their own volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/ui/widgets.h"
#include "scenes/art/sounds.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"
#include "ui/audio_manager.h"
#include "ui/button_sound.h"
#include "ui/extended_button.h"
#include "ui/options_panel.h"
#include "ui/toggle_sprite_swap.h"

namespace rf {
namespace {

// Drives a loaded level's options panel and sounds through its scene objects: a test loads a
// level, finds objects by name, presses them with Click() and reads back component state, the
// key-value store or the recorded audio history. A click takes effect at once, but the fold needs
// frames to run, so the layout and switch tests open the panel and run 60 frames before they look.
// The sound tests clear the history after loading, so that only the attempt itself is judged. What
// must already hold when the level is built, such as sounds being off, goes into the store before
// Load().
class OptionsHudTest : public test::LevelSceneFixture {
protected:
    template <class T>
    T* Get(const char* name) {
        // Null stands both for an object that was not found and for one without the component, so
        // callers assert the result before using it.
        SceneObject* o = Find(name);
        return o ? o->GetComponent<T>() : nullptr;
    }
    OptionsPanel* Panel() { return Get<OptionsPanel>("Options"); }
    // Reads the width afresh on each call, so the same helper serves before, during and after the
    // fold. It dereferences Panel() directly, so a test must first have asserted that the panel
    // exists.
    float BackgroundWidth() { return Panel()->background->size().x; }
};

TEST_F(OptionsHudTest, TheGearFoldsThePanelOutAndBack) {
    Load("level_01");
    OptionsPanel* panel = Panel();
    ASSERT_NE(panel, nullptr);
    Button* gear = Get<Button>("GearButton");
    ASSERT_NE(gear, nullptr);
    const float closed = BackgroundWidth();
    // The container keeps its full width while the panel is closed, which gives the width the
    // background has to reach when open.
    const float open = panel->elementsContainer->size().x;
    // Without a clear gap between the two widths, the later width checks could pass on a panel
    // that never moved.
    ASSERT_GT(open, closed * 3);
    EXPECT_FALSE(panel->isOpened);
    EXPECT_FALSE(panel->canvasGroup->interactable) << "closed: the switches take no input";
    EXPECT_FALSE(panel->canvasGroup->blocksRaycasts);
    for (const auto& image : panel->changeAlphaList) EXPECT_EQ(image->color.a, 0.0f) << "closed: transparent";

    gear->Click();
    // Checked before any frame runs: the flag and the input switch change within the click, while
    // width and alpha are only compared after the 60 frames.
    EXPECT_TRUE(panel->isOpened);
    EXPECT_TRUE(panel->canvasGroup->interactable);
    runner.RunFrames(60);
    EXPECT_FLOAT_EQ(BackgroundWidth(), open);
    for (const auto& image : panel->changeAlphaList) EXPECT_FLOAT_EQ(image->color.a, 1.0f);

    gear->Click();
    EXPECT_FALSE(panel->isOpened);
    EXPECT_FALSE(panel->canvasGroup->interactable);
    runner.RunFrames(60);
    EXPECT_FLOAT_EQ(BackgroundWidth(), closed);
    // The panel untouched since loading is compared exactly with 0, but here the alpha has come
    // back down from 1, so a rounding remainder is allowed.
    for (const auto& image : panel->changeAlphaList) EXPECT_NEAR(image->color.a, 0.0f, 1e-6f);
}

TEST_F(OptionsHudTest, TheSwitchesSitInARowOfSquaresBesideTheGear) {
    Load("level_01");
    Get<Button>("GearButton")->Click();
    runner.RunFrames(60);
    std::vector<RectF> cells;
    for (const char* name : {"SoundSwitch", "MusicSwitch", "VibrationSwitch"}) {
        SceneObject* o = Find(name);
        ASSERT_NE(o, nullptr) << name;
        // Screen rectangles put the switches, the gear and the background in one coordinate space,
        // whatever their parents are.
        cells.push_back(RectOf(o).screenRect());
    }
    const RectF gear = RectOf(Find("GearButton")).screenRect();
    const RectF panel = RectOf(Find("Background")).screenRect();
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(cells[i].size.x, cells[i].size.y, 0.5f) << "square";
        EXPECT_GT(cells[i].size.x, gear.size.x * 0.6f);
        // The first switch is measured against the gear's right edge, each later one against the
        // right edge of its neighbour. With a neighbour starting at 100 and 40 wide, the next must
        // start at 139.5 or later; the half unit absorbs rounding.
        EXPECT_GE(cells[i].min.x, (i == 0 ? gear.min.x + gear.size.x : cells[i - 1].min.x + cells[i - 1].size.x) - 0.5f)
            << "right of the one before";
        EXPECT_GE(cells[i].min.y, panel.min.y - 0.5f) << "inside the panel";
        EXPECT_LE(cells[i].min.y + cells[i].size.y, panel.min.y + panel.size.y + 0.5f);
    }
    const RectF caption = RectOf(Find("Caption")).screenRect();
    // The last cell is the vibration switch, because the cells were gathered in the order of the
    // name list above.
    EXPECT_GE(caption.min.x, cells.back().min.x + cells.back().size.x - 0.5f) << "the caption takes what is left";
    EXPECT_NEAR(caption.min.x + caption.size.x, panel.min.x + panel.size.x, 1.0f);
}

TEST_F(OptionsHudTest, SwitchesStoreTheirKeysAndShowTheirState) {
    Load("level_01");
    Get<Button>("GearButton")->Click();
    runner.RunFrames(60);
    struct Case {
        const char* button;
        const char* key;
    };
    for (const Case& c : {Case{"SoundSwitch", "isSoundsOn"}, Case{"MusicSwitch", "isMusicOn"},
                          Case{"VibrationSwitch", "isVibrationOn"}}) {
        SCOPED_TRACE(c.button);
        auto* button = Get<ExtendedButton>(c.button);
        ASSERT_NE(button, nullptr);
        // The icon is searched for below its own switch, since all three switches have a
        // descendant with the same name.
        auto* swap = Find(c.button)->FindDescendant("Icon")->GetComponent<ToggleSpriteSwap>();
        ASSERT_NE(swap, nullptr);
        // The fallback of 1 lets this pass whether the key is absent or already stored as on.
        EXPECT_EQ(KeyValueStore::GetInt(c.key, 1), 1) << "on by default";
        EXPECT_EQ(swap->im->sprite, swap->spOn);
        EXPECT_TRUE(button->doTransition);
        button->Click();
        // Here the fallback is -1, so a key that was never written cannot be mistaken for a stored
        // 0.
        EXPECT_EQ(KeyValueStore::GetInt(c.key, -1), 0);
        EXPECT_EQ(swap->im->sprite, swap->spOff);
        EXPECT_FALSE(button->doTransition) << "off: frozen in the turned-off look";
        // The second click also leaves the switch on again, so the music click after the loop is
        // certain to turn it off.
        button->Click();
        EXPECT_EQ(KeyValueStore::GetInt(c.key, -1), 1);
        EXPECT_EQ(swap->im->sprite, swap->spOn);
        EXPECT_TRUE(button->doTransition);
    }
    // A later level shows what was stored.
    Get<ExtendedButton>("MusicSwitch")->Click();
    Load("level_02");
    // Looked up again by name, because the icon found earlier belonged to the objects of level_01.
    auto* swap = Find("MusicSwitch")->FindDescendant("Icon")->GetComponent<ToggleSpriteSwap>();
    EXPECT_EQ(swap->im->sprite, swap->spOff);
    EXPECT_FALSE(AudioManager::instance->isMusicOn);
}

TEST_F(OptionsHudTest, EveryButtonOfTheLevelClicks) {
    Load("level_01");
    // Counted so that a search which finds no buttons fails below instead of passing with nothing
    // checked.
    size_t buttons = 0;
    for (SceneObject* root : engine.scenes().activeScene().roots())
        for (Button* b : root->GetComponentsInChildren<Button>(true)) {
            ++buttons;
            EXPECT_NE(b->object().GetComponent<ButtonSound>(), nullptr) << b->object().name();
        }
    EXPECT_GE(buttons, 6u) << "start, restart, next level, gear and three switches";
}

// The effects one attempt played, in order, with their volumes and frames.
std::vector<AudioOutput::Play> Effects() {
    std::vector<AudioOutput::Play> out;
    for (const auto& p : AudioOutput::history())
        if (!p.music) out.push_back(p);
    return out;
}

TEST_F(OptionsHudTest, AnAttemptPlaysItsSoundsAtTheirMomentsAndVolumes) {
    Load("level_01");
    // Cleared after the load, so sounds made while the level was being built do not count as the
    // attempt's.
    AudioOutput::ClearHistory();
    GameController* gc = GameController::instance.Get();
    PlayerController* rider = gc->playerController.Get();
    // Count what happens, frame by frame, beside what is heard.
    std::map<std::string, std::vector<uint64_t>> moments;
    // The listeners stamp the same frame numbers that the audio history carries, so the two lists
    // can be compared directly.
    rider->onKicked.AddListener([&] { moments["Kick"].push_back(Time::frameCount()); });
    rider->onFlip360.AddListener([&] { moments["Flip"].push_back(Time::frameCount()); });
    gc->startJumpButton->Click();
    // The click is handled inside Click(), so the frame read right after it is still the frame of
    // its sound.
    moments["ButtonClick"].push_back(Time::frameCount());
    const uint64_t tap = runner.frame();
    // The hold starts 60 frames after the tap and spans 48 frames, which is 0.8 seconds at 60
    // frames a second.
    runner.input().HoldFrames(tap + 60, tap + 108);  // two flips, as the bot wins level 1
    ASSERT_TRUE(runner.RunUntil([&] { return gc->state() == AttemptState::Finished; }, 900));
    runner.RunFrames(180);  // the results panel pays its medals
    const GameSounds& s = LevelSounds();
    const std::map<std::string, float> volume{{"Kick", s.kick.volume},
                                              {"Flip", s.flip.volume},
                                              {"Coin", s.coin.volume},
                                              {"ButtonClick", s.click.volume}};
    std::map<std::string, std::vector<uint64_t>> heard;
    for (const auto& p : Effects()) {
        heard[p.clip].push_back(p.frame);
        // Clips outside the table are still gathered in heard, but their volume is not judged.
        if (volume.count(p.clip)) {
            EXPECT_FLOAT_EQ(p.volume, volume.at(p.clip)) << p.clip;
        }
    }
    // Comparing whole lists checks number, order and frame together: kicks at frames 130 and 170
    // need sounds at exactly 130 and 170, so a missing, doubled or late one fails.
    EXPECT_EQ(heard["Kick"], moments["Kick"]) << "a kick sound with every kick, in its frame";
    EXPECT_EQ(heard["Flip"], moments["Flip"]) << "a flip sound with every counted flip";
    EXPECT_EQ(heard["ButtonClick"], moments["ButtonClick"]);
    // Two empty lists would also be equal, so this makes sure that kicks took place at all.
    EXPECT_GE(heard["Kick"].size(), 2u);
    EXPECT_EQ(heard["Flip"].size(), 2u);
    EXPECT_FALSE(heard["Coin"].empty()) << "the medals' coins reach the counter with a sound";
    // Asked with count() because indexing the map would itself insert an entry for the clip.
    EXPECT_EQ(heard.count("Death"), 0u);
}

TEST_F(OptionsHudTest, ALostAttemptSoundsItsEnd) {
    Load("level_01");
    AudioOutput::ClearHistory();
    GameController* gc = GameController::instance.Get();
    gc->startJumpButton->Click();
    // Held the whole way: the rider falls into the next pad still spinning.
    const uint64_t tap = runner.frame();
    runner.input().HoldFrames(tap + 10, tap + 600);
    ASSERT_TRUE(runner.RunUntil([&] { return IsDefeat(gc->state()); }, 900));
    runner.RunFrames(120);
    std::vector<std::string> ends;
    for (const auto& p : Effects())
        if (p.clip == "Fall" || p.clip == "Death") ends.push_back(p.clip);
    ASSERT_FALSE(ends.empty());
    // The state is read after the extra 120 frames and decides which sound must have come first; a
    // second end sound after it is allowed.
    EXPECT_EQ(ends.front(), gc->state() == AttemptState::Falling ? "Fall" : "Death");
}

TEST_F(OptionsHudTest, SoundsOffSilencesTheAttempt) {
    // Stored before the level loads, so the scene comes up with sounds already off.
    KeyValueStore::SetInt("isSoundsOn", 0);
    Load("level_01");
    AudioOutput::ClearHistory();
    // This click is heard in an attempt with sounds on, so there is something to silence even if
    // the flight were quiet.
    GameController::instance->startJumpButton->Click();
    runner.RunFrames(120);
    EXPECT_TRUE(Effects().empty());
}

}  // namespace
}  // namespace rf
