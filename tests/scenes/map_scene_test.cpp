// What a player sees of the world map built from the shipped catalogue: each
// world dressed like its levels, the stage buttons' open, closed and selected
// looks, the play button naming its stage, the new world's cheer, and the
// picture on a portrait phone screen.
#include <gtest/gtest.h>

#include <string>

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"
#include "progression/map_controller.h"
#include "progression/map_world.h"
#include "progression/world_stage.h"
#include "scenes/art/map_dressing.h"
#include "shop/scin.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"
#include "tests/platform/render/render_fixture.h"

namespace rf {
namespace {

// Drives the real Map scene headlessly and compares what it shows with the level catalogue and the
// stored progress. A test usually calls Open, which writes the progress, loads the scene and fills
// map, stages and info; it then reads scene objects, or the pixels of a captured frame. Members
// are destroyed in reverse order, so the runner goes before the engine it refers to, and the store
// outlives both.
class MapSceneTest : public ::testing::Test {
protected:
    // The same size as the frame captured in the picture test, so a screenRect coordinate can be
    // used directly as a pixel position.
    void SetUp() override { Input::SetScreenSize(540, 960); }
    // The draw list is reached through a static call and so outlives the fixture; clearing it
    // keeps one test's drawing out of the next.
    void TearDown() override { UiDrawList::Current().Clear(); }

    // Both indexes count from 0. They are stored before the scene loads, so the map is built from
    // them. The function returns void because the ASSERT macros leave it with a bare return. Tests
    // may call it repeatedly: map and stages are looked up afresh each time, so take pointers into
    // the scene after the call.
    void Open(int levelIndex, int newWorld = 0) {
        KeyValueStore::SetInt("LevelIndex", levelIndex);
        KeyValueStore::SetInt("NewWorldOpened", newWorld);
        ASSERT_TRUE(InstallGameScenes());
        ASSERT_TRUE(engine.scenes().LoadScene("Map"));
        runner.RunFrame();
        map = engine.FindObjectOfType<MapController>();
        ASSERT_NE(map, nullptr);
        stages = map->AllStages();
        info = LevelsInfo::GetLevelsInfo();
    }
    SceneObject* Find(SceneObject& under, const char* name) { return under.FindDescendant(name); }
    Text* PlayLabel() { return map->playButton.Get()->object().FindDescendant("Label")->GetComponent<Text>(); }

    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
    MapController* map = nullptr;
    std::vector<WorldStage*> stages;
    std::shared_ptr<LevelsInfo> info;
};

TEST_F(MapSceneTest, EachWorldIsDressedInItsLevelsColoursAndPieces) {
    Open(0);
    // Checked with ASSERT because the loop below uses one index for both lists.
    ASSERT_EQ(map->existingWorldsList.size(), info->worlds.size());
    ASSERT_EQ(stages.size(), static_cast<size_t>(info->SceneCount()));
    for (size_t w = 0; w < info->worlds.size(); ++w) {
        const WorldScriptable& cw = info->worlds[w];
        SceneObject& world = map->existingWorldsList[w].world.Get()->object();
        EXPECT_EQ(world.name(), cw.id);
        // Only canyon and mesa have pieces of their own here; any other scenery kind is expected
        // to show tree crowns, so a new kind with its own piece needs a case here and a name in
        // the list below.
        const char* piece = cw.sceneryPieces == "canyon" ? "Cacti" : cw.sceneryPieces == "mesa" ? "Buttes" : "TreeCrowns";
        EXPECT_NE(Find(world, piece), nullptr) << cw.id << " stands among " << cw.sceneryPieces;
        for (const char* other : {"Cacti", "Buttes", "TreeCrowns"})
            if (std::string(other) != piece) {
                EXPECT_EQ(Find(world, other), nullptr) << cw.id << " " << other;
            }
        const glm::vec4 ground = Find(world, "Ground")->GetComponent<MeshRenderer>()->color;
        // The ground is the world's colour 1, slightly darkened. The comparison caps each channel
        // at 1: a channel of 1.1 becomes 1.045 and is then expected as 1.
        const glm::vec3 meadow = MapWorldColour(cw.sceneryColors, 1) * 0.95f;
        EXPECT_NEAR(glm::distance(glm::vec3(ground), glm::min(meadow, glm::vec3(1))), 0, 1e-4f) << cw.id;
        const Text* sign = Find(world, "Sign")->FindDescendant("Name")->GetComponent<Text>();
        std::string title = cw.name;
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF, which a plain char can hold.
        for (char& ch : title) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(sign->text, "WORLD " + std::to_string(w + 1) + "  " + title);
    }
}

TEST_F(MapSceneTest, ALevelsMapButtonOpensTheMapWhoseBackButtonReturnsToIt) {
    // Open is not used, since the journey has to begin in a level for the back button to have
    // somewhere to return to.
    ASSERT_TRUE(InstallGameScenes());
    ASSERT_TRUE(engine.scenes().LoadScene("level_02"));
    runner.RunFrames(5);
    ASSERT_NE(GameController::instance.Get(), nullptr);
    GameController::instance.Get()->LoadMap();
    runner.RunFrames(2);
    ASSERT_EQ(engine.scenes().activeScene().name(), "Map");
    map = engine.FindObjectOfType<MapController>();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->backButton.Get()->interactable);
    map->backButton.Get()->Click();
    runner.RunFrames(2);
    EXPECT_EQ(engine.scenes().activeScene().name(), "level_02");
}

TEST_F(MapSceneTest, TheSkyIsTheFramedWorldsSky) {
    // Read before the first Open because the loop bound needs it, while info is still null.
    auto catalogue = LevelsInfo::GetLevelsInfo();
    ASSERT_TRUE(catalogue);
    for (int w = 0; w < static_cast<int>(catalogue->worlds.size()); ++w) {
        // One past the world's first stage: if a world begins at index 10, the player stands at
        // 11.
        Open(catalogue->FirstIndexOfWorld(w) + 1);
        runner.RunFrame();
        const glm::vec4 sky = Camera::main()->backgroundColor;
        const glm::vec3 want = MapWorldColour(catalogue->worlds[static_cast<size_t>(w)].sceneryColors, 2);
        EXPECT_NEAR(glm::distance(glm::vec3(sky), want), 0, 1e-4f) << "world " << w + 1;
    }
}

TEST_F(MapSceneTest, StagesLookOpenClosedAndSelected) {
    // Index 7 is the eighth stage: 0 to 7 are open, 8 onwards are locked, and 7 itself is
    // selected, which the label shows as 8.
    Open(7);
    for (size_t b = 0; b < stages.size(); ++b) {
        SceneObject& o = stages[b]->object();
        const bool open = b <= 7;
        EXPECT_EQ(Find(o, "Lock")->activeSelf(), !open) << b;
        const glm::vec4 cushion = Find(o, "Cushion")->GetComponent<MeshRenderer>()->color;
        // An exact colour match, in both directions: a closed cushion may have any colour but this
        // one.
        EXPECT_EQ(cushion == glm::vec4(0.95f, 0.35f, 0.45f, 1), open) << b;
        EXPECT_EQ(Find(o, "Ring")->activeSelf(), b == 7) << b;
        EXPECT_EQ(Find(o, "Number")->GetComponent<Text>()->text, std::to_string(b + 1));
    }
    EXPECT_EQ(PlayLabel()->text, "PLAY 8");
    // A locked stage can still be selected: the ring moves to it from stage 7, and only the play
    // label tells that it can't be entered.
    stages[9]->Activate();
    EXPECT_EQ(PlayLabel()->text, "LOCKED");
    EXPECT_TRUE(Find(stages[9]->object(), "Ring")->activeSelf());
    EXPECT_FALSE(Find(stages[7]->object(), "Ring")->activeSelf());
    // Every stage's label keeps out of the UI ray cast: taps reach its collider.
    for (WorldStage* s : stages)
        for (Graphic* g : s->object().GetComponentsInChildren<Graphic>(true)) EXPECT_FALSE(g->raycastTarget) << g->name();
}

TEST_F(MapSceneTest, TheNewWorldIsCheeredWhenTheFlightArrives) {
    const int firstOfWorld2 = LevelsInfo::GetLevelsInfo()->FirstIndexOfWorld(1);
    Open(firstOfWorld2, 1);
    SceneObject* banner = nullptr;
    for (SceneObject* root : engine.scenes().activeScene().roots())
        if (SceneObject* b = root->FindDescendant("NewWorldBanner")) banner = b;
    ASSERT_NE(banner, nullptr);
    SceneObject& world2 = map->existingWorldsList[1].world.Get()->object();
    std::vector<ParticleSystem*> confetti = world2.GetComponentsInChildren<ParticleSystem>();
    ASSERT_FALSE(confetti.empty());
    // With the frame run in Open this makes 61 frames without the banner. It must be up by frame
    // 123 and gone by frame 323, so a change to the flight's length has to keep within these
    // bounds.
    runner.RunFrames(60);
    EXPECT_FALSE(banner->activeSelf()) << "not before the flight ends";
    runner.RunFrames(62);
    EXPECT_TRUE(banner->activeSelf());
    // Exactly one play: 0 would mean no cheer, and more would mean it was started again while the
    // banner was up.
    for (ParticleSystem* p : confetti) EXPECT_EQ(p->playCount(), 1);
    runner.RunFrames(200);
    EXPECT_FALSE(banner->activeSelf()) << "the banner goes after a few seconds";
}

// The rider beside the player's stage wears the skin equipped in the skin
// shop (its page and its index on the page); what the store holds beyond
// the shop's pages or skins falls back to the first, as the shop itself does.
TEST_F(MapSceneTest, TheRiderBesideThePlayersStageWearsTheEquippedSkin) {
    struct Case {
        int page, index;
        const char* worn;
        int indexAfter;  // "activatedScinIndex" once the map has shown it
    };
    // The last two cases are out of range. Page 7 falls back to page 0 but keeps index 1, giving
    // morvel_02; index 3 on page 1 falls back to index 0, giving cowgirl_02, and that 0 is written
    // to the store.
    for (const Case c : {Case{0, 0, "morvel_01", 0}, Case{1, 2, "govenor", 2}, Case{2, 1, "skeleton_01", 1},
                         Case{7, 1, "morvel_02", 1}, Case{1, 3, "cowgirl_02", 0}}) {
        SCOPED_TRACE(c.worn);
        KeyValueStore::SetInt("activatedPageIndex", c.page);
        KeyValueStore::SetInt("activatedScinIndex", c.index);
        Open(4);
        SceneObject* rider = stages[4]->object().FindDescendant("Rider");
        ASSERT_NE(rider, nullptr) << "the rider stands by the stage the player is on";
        const ScinManager* chooser = rider->GetComponent<ScinManager>();
        ASSERT_NE(chooser, nullptr);
        int shown = 0;
        for (const ScinManager::Skin& skin : chooser->scins) {
            const bool worn = skin.renderer->activeSelf();
            shown += worn ? 1 : 0;
            EXPECT_EQ(worn, skin.name == c.worn) << skin.name;
        }
        // Needed beside the check in the loop, which would also pass if the expected name were
        // missing from the list and no skin were shown.
        EXPECT_EQ(shown, 1);
        // The default of -1 tells a missing key from a stored 0.
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), c.indexAfter);
        EXPECT_EQ(stages[3]->object().FindDescendant("Rider"), nullptr);
    }
}

TEST_F(MapSceneTest, ThePictureShowsTheSelectedStageAtTheCentreAndTheControls) {
    using testing_render::CaptureFrame;
    using testing_render::SameHue;
    Open(7);
    runner.RunFrame();
    const testing_render::Picture pic = CaptureFrame(540, 960);
    // The selected stage's face: the pads' pink, ringed in gold, near the middle of the screen.
    SceneObject* face = stages[7]->object().FindDescendant("Face");
    const RectF faceRect = RectOf(*face).screenRect();
    // The middle of the 960 high screen, give or take 120, so from 360 to 600.
    EXPECT_NEAR(faceRect.center().y, 480, 120) << "the selected stage is centred in depth";
    const glm::vec2 beside{faceRect.min.x + faceRect.size.x * 0.15f, faceRect.center().y};  // left of the number
    EXPECT_TRUE(SameHue(pic.At(beside), {0.95f, 0.35f, 0.45f, 1}, 0.25f)) << testing_render::Describe(pic.At(beside));
    const RectF ring = RectOf(*stages[7]->object().FindDescendant("Ring")).screenRect();
    // Just above the ring's lower edge, to hit the gold rim and not the face inside it.
    const glm::vec2 rim{ring.center().x, ring.min.y + ring.size.y * 0.04f};
    EXPECT_TRUE(SameHue(pic.At(rim), {1, 0.8f, 0.15f, 1}, 0.25f)) << testing_render::Describe(pic.At(rim));
    // A closed stage is grey.
    const RectF closedRect = RectOf(*stages[9]->object().FindDescendant("Face")).screenRect();
    const glm::vec2 closed{closedRect.min.x + closedRect.size.x * 0.15f, closedRect.center().y};
    const glm::ivec4 grey = pic.At(closed);
    // Grey has nearly equal red and blue. The open pink, 0.95 against 0.45, would differ by about
    // 127 of 255, far over the limit of 30.
    EXPECT_LT(std::abs(grey.r - grey.b), 30) << testing_render::Describe(grey);
    // The play button at the bottom is green, the back button at the top left.
    const glm::vec2 play = RectOf(map->playButton.Get()->object()).screenRect().center();
    // Screen y grows upwards, so a small value is near the bottom and the back button's 800 is
    // near the top.
    EXPECT_LT(play.y, 250);
    // Sampled away from the centre, where the label would be in the way; the button has to reach
    // at least 150 to the right and 30 up.
    EXPECT_TRUE(SameHue(pic.At(play + glm::vec2(150, 30)), {0.25f, 0.75f, 0.35f, 1}, 0.25f));
    const RectF back = RectOf(map->backButton.Get()->object()).screenRect();
    // 270 is half the screen's width, so the whole button has to stay in the left half.
    EXPECT_LT(back.max().x, 270) << "the top right stays free";
    EXPECT_GT(back.min.y, 800);
}

}  // namespace
}  // namespace rf
