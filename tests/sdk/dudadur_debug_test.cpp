// The developer overlay of the publisher layer, as the first scene builds it:
// hidden at start, opened and closed by F1 or a finger held on the top-right
// corner, listing every tunable variable with its default, its remote value
// and where it came from, and storing, loading and resetting the values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/remote_tuning.h"
#include "platform/core/input.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/dudadur_debug.h"
#include "tests/sdk/cohort_world.h"

namespace rf {
namespace {

using nlohmann::json;
using test::Cohort;

// Each test launches the game through w and then works the overlay as a developer would, by key,
// finger or button. The helpers look the overlay up afresh on each call instead of keeping a
// pointer, so they still work after Relaunch.
class OverlayTest : public ::testing::Test {
protected:
    SceneObject* Overlay() { return DudadurDebug::overlayGO.Get(); }
    DudadurDebug* Debug() { return Engine::Current().FindObject("VuvavevAzi")->GetComponentInChildren<DudadurDebug>(true); }
    // The texts of one panel's lines, top first.
    std::vector<std::string> Lines(const char* panel) {
        // A missing panel and a panel without text lines both give an empty list, and children
        // without a Text are skipped.
        std::vector<std::string> out;
        SceneObject* p = Overlay()->FindDescendant(panel);
        if (!p) return out;
        for (Transform* child : p->transform().children())
            if (Text* t = child->object().GetComponent<Text>()) out.push_back(t->text);
        return out;
    }
    // The whole line must match, so the trailing space of "DelayFirstInterstitial opti = " counts
    // too.
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The key is queued for the frame about to run and that frame is run at once, so a toggle is
    // visible on return. Tests that read refreshed texts run one more frame.
    void PressKey(Key key) {
        w.world.runner.input().KeyAtFrame(w.world.runner.frame() + 1, key);
        w.world.runner.RunFrame();
    }
    Button* Control(const char* name) { return Overlay()->FindDescendant(name)->GetComponent<Button>(); }

    // The fixture does not launch by itself, because settings and cohorts have to be written
    // before the launch that reads them.
    test::CohortWorld w;
};

TEST_F(OverlayTest, ItStartsHiddenListsEachVariableWithItsDefaultRemoteValueAndSourceAndF1TogglesIt) {
    w.StoreCohorts(json::array({Cohort("c-1", "torquePower", "900"), Cohort("c-2", "adsEnabled", "0")}));
    w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}, {"EnableAds", true}}));
    w.Launch();
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_FALSE(Overlay()->activeSelf());
    EXPECT_TRUE(Has(Lines("Panel 1"), "torquePower = 720"));
    // The first text has no space before "opti"; the refreshed one has, as in "torquePower opti =
    // 900" below. That difference shows which of the two is on screen.
    EXPECT_TRUE(Has(Lines("Panel 2"), "torquePoweropti = ")) << "the lines as made, before the first refresh";
    // Panel 1 keeps the default from the settings, 1 for EnableAds true, although cohort c-2
    // already holds 0 for the same variable.
    EXPECT_TRUE(Has(Lines("Panel 1"), "adsEnabled = 1"));
    EXPECT_TRUE(Has(Lines("Panel 1"), "DelayFirstInterstitial = 30"));
    EXPECT_EQ(Lines("Panel 1").size(), 6u) << "four ad-tuning variables, the settings' one, the ads switch";

    PressKey(Key::F1);
    ASSERT_TRUE(Overlay()->activeSelf());
    w.world.runner.RunFrame();
    EXPECT_TRUE(Has(Lines("Panel 2"), "torquePower opti = 900"));
    EXPECT_TRUE(Has(Lines("Panel 2"), "adsEnabled opti = 0"));
    // No cohort carries this variable, so its remote value stays blank and Panel 3 names the
    // default as its source.
    EXPECT_TRUE(Has(Lines("Panel 2"), "DelayFirstInterstitial opti = "));
    EXPECT_TRUE(Has(Lines("Panel 3"), "torquePower from cohort c-1"));
    EXPECT_TRUE(Has(Lines("Panel 3"), "adsEnabled from cohort c-2"));
    EXPECT_TRUE(Has(Lines("Panel 3"), "DelayFirstInterstitial from default"));
    PressKey(Key::F1);
    EXPECT_FALSE(Overlay()->activeSelf());
    // The space key spins the rider; it leaves the overlay alone.
    PressKey(Key::Space);
    EXPECT_FALSE(Overlay()->activeSelf());
}

TEST_F(OverlayTest, AFingerHeldOnTheTopRightCornerOpensItAndAgainClosesIt) {
    w.Launch();
    auto& input = w.world.runner.input();
    // Screen y grows upwards here, so the top-right corner lies near the full width and the full
    // height.
    const glm::vec2 corner{Input::screenWidth() - 10.0f, Input::screenHeight() - 10.0f};
    const glm::vec2 middle{Input::screenWidth() * 0.5f, Input::screenHeight() * 0.5f};
    struct Press {
        glm::vec2 at;
        double seconds;
        bool shownAfter;
    };
    // The rows build on each other, each starting from the state the last one left. Place and
    // duration both count: 3 s in the middle and 0.5 s in the corner change nothing, 2 s in the
    // corner opens, another 0.5 s leaves it open, and 4 s closes it.
    for (const Press& p : {Press{middle, 3, false}, Press{corner, 0.5, false}, Press{corner, 2, true},
                           Press{corner, 0.5, true}, Press{corner, 4, false}}) {
        const uint64_t from = w.world.runner.frame() + 1;
        // Durations become frames at 60 a second: 0.5 s ends the hold 30 frames after its first, 2
        // s ends it 120 after.
        input.HoldFrames(from, from + static_cast<uint64_t>(p.seconds * 60), p.at);
        // The extra 0.2 s lets the finger lift before the next row, so that two holds do not run
        // into one.
        w.world.RunSeconds(p.seconds + 0.2);
        EXPECT_EQ(Overlay()->activeSelf(), p.shownAfter) << p.seconds << " s";
    }
}

TEST_F(OverlayTest, ItsControlsStoreLoadAndResetTheValues) {
    w.StoreCohorts(json::array({Cohort("c-1", "torquePower", "900")}));
    w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}}));
    w.Launch();
    PressKey(Key::F1);
    Control("StoreButton")->Click();
    EXPECT_FLOAT_EQ(KeyValueStore::GetFloat("torquePower"), 900);
    EXPECT_FALSE(KeyValueStore::HasKey("DelayFirstInterstitial")) << "a variable with no remote value stores nothing";

    // The next launch has no cohort; Load brings the stored value back through the allow-list.
    w.StoreCohorts(json::array());
    w.Relaunch();
    // A launch alone does not apply the stored 900; the default 720 stands until Load is clicked.
    EXPECT_EQ(RemoteTuning::Over(LevelData::Rider{}).torquePower, 720);
    PressKey(Key::F1);
    Control("LoadButton")->Click();
    w.world.runner.RunFrame();
    EXPECT_EQ(RemoteTuning::Over(LevelData::Rider{}).torquePower, 900);
    EXPECT_TRUE(Has(Lines("Panel 3"), "torquePower from stored"));

    // Reset has two effects, checked in turn: the stored key is deleted, and the running value
    // goes back to its default source.
    Control("ResetButton")->Click();
    w.world.runner.RunFrame();
    EXPECT_FALSE(KeyValueStore::HasKey("torquePower"));
    EXPECT_TRUE(Has(Lines("Panel 3"), "torquePower from default"));
    Control("CloseOverlayButton")->Click();
    EXPECT_FALSE(Overlay()->activeSelf());
}

TEST_F(OverlayTest, AFetchedAnswerShowsAsItArrivesAndTheAdsSwitchWaitsForTheNextLaunch) {
    // These cohorts come from the server instead of the store, so the overlay is already open when
    // they arrive and has to pick them up on a later frame.
    w.server.SetCohorts(json::array({Cohort("c-7", "torquePower", "880"), Cohort("c-8", "adsEnabled", "0")}).dump());
    w.Launch();
    PressKey(Key::F1);
    ASSERT_TRUE(w.WaitForFetch());
    w.world.runner.RunFrame();
    EXPECT_TRUE(Has(Lines("Panel 2"), "torquePower opti = 880"));
    EXPECT_TRUE(Has(Lines("Panel 3"), "torquePower from cohort c-7"));
    EXPECT_TRUE(Has(Lines("Panel 3"), "adsEnabled from cohort c-8, from the next launch"));
}

TEST_F(OverlayTest, WithDebugOffItMakesNoLinesAndStillStartsHidden) {
    // The flag governs the lines and not the overlay itself: the panels stay empty, yet F1 still
    // opens it.
    w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}, {"Debug", false}}));
    w.Launch();
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_FALSE(Overlay()->activeSelf());
    EXPECT_TRUE(Lines("Panel 1").empty());
    EXPECT_TRUE(Lines("Panel 2").empty());
    PressKey(Key::F1);
    EXPECT_TRUE(Overlay()->activeSelf());
}

}  // namespace
}  // namespace rf
