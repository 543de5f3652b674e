// The world map: the worlds laid out from the catalogue, open and closed
// stages, the selection and the camera on it, the two lines of the path, the
// medal icons, the fly-over to a newly opened world, the play and back
// buttons, and the catalogue kept in step.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.h"
#include "platform/render/effects.h"
#include "progression/scene_loader.h"
#include "tests/progression/map_fixture.h"

namespace rf {
namespace {

using test::MapTest;

// Takes the points by value, so the caller's list keeps its own heights and only the returned copy
// is levelled to `y`.
std::vector<glm::vec3> Flat(std::vector<glm::vec3> points, float y) {
    for (glm::vec3& p : points) p.y = y;
    return points;
}

// Compares in order, so a line drawn backwards fails too. The size check guards the indexing
// below, but a failed ASSERT leaves only this helper; the calling test runs on.
void ExpectSamePoints(const std::vector<glm::vec3>& got, const std::vector<glm::vec3>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(glm::distance(got[i], want[i]), 0, 1e-4f) << what << " point " << i;
}

// The stored level is a zero-based stage number: 7 means stages 0 to 6 are passed and stage 7 is
// the current one, which makes eight open.
TEST_F(MapTest, LevelSevenOpensTheFirstEightStagesSelectsTheEighthAndFramesIt) {
    OpenMap({{"LevelIndex", 7}});
    ASSERT_EQ(stages.size(), 15u);
    for (int b = 0; b < 15; ++b) {
        EXPECT_EQ(stages[b]->IsOpened(), b <= 7) << "stage " << b;
        // The index counts through the whole catalogue, not within a world: with five stages to a
        // world, stage 5 is the first of the second world.
        EXPECT_EQ(stages[b]->Index(), b);
    }
    EXPECT_EQ(SelectedStages(), std::vector<int>{7});
    EXPECT_TRUE(PlayButton()->interactable);
    EXPECT_NEAR(CameraZ(), FrameZ(stages[7]), 1e-4f) << "the camera target is the stage's depth less the offset's z";
    EXPECT_NEAR(camera->transform().position().x, 0, 1e-4f);

    // The worlds one behind the other: the first at the camera plus the offset.
    const std::vector<World*> worlds = Worlds();
    ASSERT_EQ(worlds.size(), 3u);
    EXPECT_NEAR(worlds[0]->transform().position().z, map->cameraMinZ() + map->cameraOffset.z, 1e-4f);
    for (int w = 1; w < 3; ++w)
        EXPECT_NEAR(worlds[w]->transform().position().z,
                    worlds[w - 1]->transform().position().z + worlds[w - 1]->offsetBetween, 1e-4f);
    EXPECT_EQ(worlds[1]->object().name(), "world2") << "named after its catalogue world";
    EXPECT_EQ(worlds[1]->transform().parent(), &map->transform());
    EXPECT_NEAR(map->cameraMaxZ(), worlds[2]->transform().position().z, 1e-4f);

    // The opened line: world 0's input point, stages 0-4, world 0's output,
    // world 1's input, stages 5-7. The closed line: from stage 7 to world 2's output.
    auto at = [](const SceneObject* o) { return o->transform().position(); };
    auto stageAt = [this](int b) { return stages[b]->transform().position(); };
    // The expected line is built in drawing order, as the points are compared by position: 1 input
    // + 5 stages + 1 output + 1 input + 3 stages = 11 points.
    std::vector<glm::vec3> opened{at(worlds[0]->inputPoint.Get())};
    for (int b = 0; b < 5; ++b) opened.push_back(stageAt(b));
    opened.push_back(at(worlds[0]->outPoint.Get()));
    opened.push_back(at(worlds[1]->inputPoint.Get()));
    for (int b = 5; b <= 7; ++b) opened.push_back(stageAt(b));
    // Stage 7 ends the opened line and also starts this one, so the two meet with no gap.
    std::vector<glm::vec3> closed{stageAt(7)};
    for (int b = 8; b < 10; ++b) closed.push_back(stageAt(b));
    closed.push_back(at(worlds[1]->outPoint.Get()));
    closed.push_back(at(worlds[2]->inputPoint.Get()));
    for (int b = 10; b < 15; ++b) closed.push_back(stageAt(b));
    closed.push_back(at(worlds[2]->outPoint.Get()));
    // Both lines lie at one height, the lowest point found on either of them, so the minimum has
    // to run over both lists before either is flattened.
    float lowest = 1e9f;
    for (const auto& p : opened) lowest = std::min(lowest, p.y);
    for (const auto& p : closed) lowest = std::min(lowest, p.y);
    ExpectSamePoints(map->lineRendererOpened.Get()->positions, Flat(opened, lowest), "opened line");
    ExpectSamePoints(map->lineRendererClosed.Get()->positions, Flat(closed, lowest), "closed line");
}

TEST_F(MapTest, StoredLevelsPastTheEndWrapAroundAndAFinishedCatalogueKeepsItsMedals) {
    struct Case {
        int levelIndex;
        int finishAllLevels;
        int opened;       // stages 0 .. opened - 1 open
        bool medalsShow;  // stage 3's earned medals show
    };
    // With 15 levels the stored value wraps: 15 % 15 = 0 opens one stage, 22 % 15 = 7 opens eight.
    // Stage 3 shows its medals once it is passed (level 4, not 3), or whenever finishAllLevels is
    // above zero, even if the wrap has closed it again, as in the first case.
    const Case cases[] = {{15, 1, 1, true}, {15, 0, 1, false}, {22, 2, 8, true}, {3, 0, 4, false}, {4, 0, 5, true}};
    for (const Case& c : cases) {
        KeyValueStore::SetInt("Stage3place", 2);
        // Both entries are written for each case because the store keeps its values from one
        // opening to the next. OpenMap also refreshes `stages`, whose old pointers belong to the
        // scene just replaced.
        OpenMap({{"LevelIndex", c.levelIndex}, {"finishAllLevels", c.finishAllLevels}});
        for (int b = 0; b < 15; ++b) EXPECT_EQ(stages[b]->IsOpened(), b < c.opened) << c.levelIndex << " stage " << b;
        EXPECT_EQ(SelectedStages(), std::vector<int>{c.opened - 1}) << c.levelIndex;
        // Objective 0 is the bronze medal. Its turner is the part that shows the medal as earned;
        // the icon around it tells only that the medal is offered.
        SceneObject* bronze = stages[3]->objectives[0].Get()->turner.Get();
        EXPECT_EQ(bronze->activeSelf(), c.medalsShow) << c.levelIndex << " finishAll " << c.finishAllLevels;
    }
}

TEST_F(MapTest, MedalIconsShowWhatTheLevelOffersAndWhatWasEarned) {
    struct Case {
        const char* what;
        // The key counts stages from 0 while catalogue levels count from 1, so "Stage1place"
        // belongs to level 2. A best of 2 earns the first two medals, 3 earns all three, and -1
        // earns none. The value -2 is never stored; it tells the loop to delete the key.
        int best;        // stored "Stage1place"; -2: none stored
        int goldFlips;   // level 2's gold condition
        int levelIndex;  // stage 1 is passed when this is 2 or more
        bool shown[3], earned[3];
    };
    const Case cases[] = {
        {"best 2, passed", 2, 30, 5, {true, true, true}, {true, true, false}},
        {"best 3, passed", 3, 30, 5, {true, true, true}, {true, true, true}},
        {"best -1, passed", -1, 30, 5, {true, true, true}, {false, false, false}},
        {"none stored, passed", -2, 30, 5, {true, true, true}, {false, false, false}},
        {"best 2, the current stage", 2, 30, 1, {true, true, true}, {false, false, false}},
        {"no gold offered", 2, 0, 5, {true, true, false}, {true, true, false}},
    };
    for (const Case& c : cases) {
        // The catalogue must be rewritten before the map opens, since the icons are set up from
        // it. Only level 2 gets its own gold condition; a gold of 0 flips means that no gold is
        // offered.
        WriteWorlds({5, 5, 5}, {{2, c.goldFlips}});
        if (c.best == -2)
            KeyValueStore::DeleteKey("Stage1place");
        else
            KeyValueStore::SetInt("Stage1place", c.best);
        OpenMap({{"LevelIndex", c.levelIndex}});
        for (int a = 0; a < 3; ++a) {
            StageTurner* icon = stages[1]->objectives[static_cast<size_t>(a)].Get();
            EXPECT_EQ(icon->object().activeSelf(), c.shown[a]) << c.what << " medal " << a;
            // A medal that is not offered has its whole icon off, so its earned part is checked
            // only for icons that show.
            if (c.shown[a]) {
                EXPECT_EQ(icon->turner.Get()->activeInHierarchy(), c.earned[a]) << c.what << " medal " << a;
            }
        }
    }
}

// Level 5 is the first stage of the second world, so the flight runs from stage 4, the last of the
// first world, to stage 5.
TEST_F(MapTest, ANewWorldIsFlownToInTwoSecondsWithTheDragViewOff) {
    int opened[3] = {0, 0, 0};
    KeyValueStore::SetInt("NewWorldOpened", 1);
    KeyValueStore::SetInt("LevelIndex", 5);
    // The steps of OpenMap are done by hand here, because the listeners have to be added after the
    // scene is loaded but before its first frame starts the flight.
    world.Load("Map");
    for (World* w : world.engine.FindObjectsOfType<World>())
        w->onWorldOpen.AddListener([&opened, w] { ++opened[w->worldParamsIndex]; });
    world.runner.RunFrame();
    map = world.engine.FindObjectOfType<MapController>();
    camera = Camera::main();
    stages = map->AllStages();
    // The two ends of the flight are camera depths, not stage depths: each is the stage's z less
    // the camera offset's z.
    const float from = FrameZ(stages[4]), to = FrameZ(stages[5]);
    EXPECT_EQ(KeyValueStore::GetInt("NewWorldOpened", -1), 0) << "cleared at once";
    EXPECT_NEAR(CameraZ(), from, 1e-4f) << "the flight starts over the finished stage";
    EXPECT_FALSE(Drag()->enabled());
    EXPECT_EQ(SelectedStages(), std::vector<int>{5});

    // A drag during the flight moves nothing of its own: the camera follows the curve.
    float elapsed = Time::deltaTime();  // the first step's frame
    glm::vec2 finger{270, 700};
    // The small margin ends the loop before the step that would reach the full time, where
    // rounding in the sum decides which frame finishes the flight.
    for (int frame = 0; elapsed + 1e-4f < map->moveToNewWorldTime; ++frame) {
        world.runner.input().SetHeld(true, finger);
        // The held pointer moves 15 pixels a frame, which gives the drag view real movement to
        // ignore.
        finger.y -= 15;
        world.runner.RunFrame();
        // The curve's value is clamped to 0..1, so a curve that overshoots cannot carry the camera
        // past either end. `elapsed` is advanced only after the checks, so it matches the frame
        // just run.
        const float blend = std::clamp(map->moveToNewWorldCurve.Evaluate(elapsed / map->moveToNewWorldTime), 0.0f, 1.0f);
        EXPECT_NEAR(CameraZ(), from + (to - from) * blend, 1e-3f) << "frame " << frame;
        EXPECT_FALSE(Drag()->enabled());
        EXPECT_FALSE(Drag()->isMoving);
        EXPECT_EQ(opened[1], 0);
        elapsed += Time::deltaTime();
    }
    // The timer adds up frame steps, so the last step may come a frame later.
    world.runner.input().SetHeld(false);
    // Counts the frames until the drag view is back on, which marks the end of the flight. The
    // loop gives up after three so that a flight that never ends fails the check below.
    int extra = 0;
    for (; extra < 3 && !Drag()->enabled(); ++extra) world.runner.RunFrame();
    EXPECT_LE(extra, 2);
    EXPECT_NEAR(CameraZ(), to, 1e-4f);
    EXPECT_TRUE(Drag()->enabled());
    EXPECT_EQ(opened[0], 0);
    EXPECT_EQ(opened[1], 1) << "world 1 hears it was opened, once";
    EXPECT_EQ(opened[2], 0);
    // A long run after landing shows that the event does not fire again and that the drag view,
    // now on, leaves the camera where it landed.
    world.runner.RunFrames(120);
    EXPECT_EQ(opened[1], 1);
    EXPECT_NEAR(CameraZ(), to, 1e-3f);
}

// The same stored level as in the flight test, but with the flag at 0: the camera is over stage 5
// from the first frame instead of starting at stage 4.
TEST_F(MapTest, WithoutTheFlagTheMapStartsOnTheStageAndFliesNowhere) {
    OpenMap({{"LevelIndex", 5}, {"NewWorldOpened", 0}});
    EXPECT_NEAR(CameraZ(), FrameZ(stages[5]), 1e-4f);
    EXPECT_TRUE(Drag()->enabled());
    EXPECT_FALSE(map->isFlyingOver());
}

TEST_F(MapTest, TappingAStageSelectsItAndThePlayButtonPlaysOnlyOpenOnes) {
    OpenMap({{"LevelIndex", 7}});
    Tap(PixelOf(stages[8]));
    EXPECT_EQ(SelectedStages(), std::vector<int>{8}) << "a closed stage is selected";
    EXPECT_FALSE(PlayButton()->interactable);
    PlayButton()->Click();
    // Scene loads are not immediate, so a few frames pass before the active scene is checked;
    // otherwise a wrongly started load would go unseen.
    world.runner.RunFrames(3);
    EXPECT_EQ(Active(), "Map") << "a closed stage is not played";

    Tap(PixelOf(stages[6]));
    EXPECT_EQ(SelectedStages(), std::vector<int>{6});
    EXPECT_TRUE(PlayButton()->interactable);
    PlayButton()->Click();
    world.runner.RunFrames(3);
    // Stage 6 plays "L7", because level names count from 1.
    EXPECT_EQ(Active(), "L7");
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 7) << "playing a stage leaves the stored level alone";
}

TEST_F(MapTest, PlayingGoesThroughTheSceneLoaderWhenThereIsOne) {
    world.engine.BeginBuild();
    // The loader is made before the map is opened, so it has to outlive the load of "Map" to be
    // there when the button is clicked.
    CreateObject("SceneLoader")->AddComponent<SceneLoader>();
    world.engine.EndBuild();
    OpenMap({{"LevelIndex", 3}});
    Tap(PixelOf(stages[2]));
    ASSERT_EQ(SelectedStages(), std::vector<int>{2});
    PlayButton()->Click();
    EXPECT_EQ(Active(), "Map") << "the loader's load is in the background";
    world.runner.RunFrames(8);
    EXPECT_EQ(Active(), "L3");
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 3);
}

TEST_F(MapTest, TheBackButtonReturnsToTheSceneThatOpenedTheMap) {
    struct Case {
        const char* goFrom;  // null: never written
        bool interactable;
        const char* after;   // the scene a click leads to
    };
    // The button is off when no scene is stored or when the stored one is the map itself. "L4" and
    // "L12" are still closed at stored level 2, yet the way back to them works: it does not depend
    // on open stages.
    const Case cases[] = {{nullptr, false, "Map"}, {"Map", false, "Map"}, {"L4", true, "L4"}, {"L12", true, "L12"}};
    for (const Case& c : cases) {
        if (c.goFrom)
            KeyValueStore::SetString("GoFrom", c.goFrom);
        else
            KeyValueStore::DeleteKey("GoFrom");
        OpenMap({{"LevelIndex", 2}});
        EXPECT_EQ(BackButton()->interactable, c.interactable) << (c.goFrom ? c.goFrom : "absent");
        // A real tap on the button's centre, not Click(), so the press also has to find the button
        // on the screen.
        Tap(PixelOf(BackButton()));
        world.runner.RunFrames(2);
        EXPECT_EQ(Active(), c.after) << (c.goFrom ? c.goFrom : "absent");
    }
}

TEST_F(MapTest, ATapOverAControlSelectsNoStageBehindIt) {
    OpenMap({{"LevelIndex", 9}});
    // With an open stage selected, the later tap on the button would play it and leave the map.
    // Stored level 9 opens stages 0 to 9, so stage 10 is the first closed one.
    Tap(PixelOf(stages[10]));  // a closed stage: the play button is off but still catches the press
    ASSERT_EQ(SelectedStages(), std::vector<int>{10});
    // A point of the play button (at the bottom of the screen) with a stage's collider behind it.
    PointerPicker* picker = camera->object().GetComponent<PointerPicker>();
    const RectF rect = RectOf(PlayButton()->object()).screenRect();
    glm::vec2 button{-1, -1};
    // Tries a 9 by 4 grid of inner points, from 10% to 90% of the width and 20% to 80% of the
    // height. The negative x means none found yet, and both loops stop at the first hit.
    for (int i = 1; i < 10 && button.x < 0; ++i)
        for (int j = 1; j < 5 && button.x < 0; ++j) {
            const glm::vec2 p = rect.min + rect.size * glm::vec2(i / 10.0f, j / 5.0f);
            if (!picker->TargetsAt(*camera, p).empty()) button = p;
        }
    ASSERT_GE(button.x, 0) << "a stage lies under the button";
    // The tap proves something only if the point has both a stage behind it and a control over it,
    // so both are asserted first.
    ASSERT_TRUE(PointerOverUI::IsScreenPointOverUIObject(button));
    Tap(button);
    EXPECT_EQ(SelectedStages(), std::vector<int>{10});
    EXPECT_EQ(Active(), "Map");
}

TEST_F(MapTest, TheCameraStaysBetweenTheFirstStageAndThePastTheLastWorld) {
    OpenMap({{"LevelIndex", 0}});
    EXPECT_NEAR(CameraZ(), map->cameraMinZ(), 1e-4f);
    for (float z : {-50.0f, 1000.0f, map->cameraMinZ() + 3}) {
        glm::vec3 p = camera->transform().position();
        p.z = z;
        camera->transform().SetPosition(p);
        world.runner.RunFrame();
        // The expected depth is clamped here, so one check serves depths past either end as well
        // as one inside, which must stay where it was put. The upper limit is the last world's
        // depth plus an extra margin.
        EXPECT_NEAR(CameraZ(), std::clamp(z, map->cameraMinZ(), map->cameraMaxZ() + map->maxCameraPosZOffset), 0.05f);
        EXPECT_NEAR(camera->transform().position().y, p.y, 1e-4f);
    }
}

TEST_F(MapTest, ACatalogueThatCannotBeReadIsReported) {
    world.content.Write("LevelsInfo.json", "{ not json");
    // The fixture has already written a good catalogue; forgetting what was loaded makes the next
    // load read the broken text.
    LevelsInfo::ForgetLoaded();
    LogCapture log;
    world.Load("Map");
    world.runner.RunFrame();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "LEVELS INFO DOESN'T EXIST"));
    MapController* controller = world.engine.FindObjectOfType<MapController>();
    ASSERT_NE(controller, nullptr);
    // The controller survives the failed read and simply has no stages.
    EXPECT_TRUE(controller->AllStages().empty());
}

TEST_F(MapTest, TheListOfWorldsFollowsTheCatalogue) {
    OpenMap({{"LevelIndex", 0}});
    struct Case {
        std::vector<int> before;
        std::vector<int> afterOne, afterTwo;  // world indices after one and two synchronisations
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {{2, 0}, {0, 1, 2}, {0, 1, 2}},
        {{5, 1, 1, -1}, {0, 2}, {0, 1, 2}},  // out of range and twins go; the missing come back
        {{}, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        map->existingWorldsList.clear();
        // The entries carry an index but no world, so the synchronisation has to supply the worlds
        // as well as correct the indices.
        for (int i : c.before) map->existingWorldsList.push_back({i, {}});
        auto indices = [this] {
            std::vector<int> out;
            for (const ExistingWorld& e : map->existingWorldsList) out.push_back(e.worldParamsIndex);
            return out;
        };
        map->UpdateList();
        EXPECT_EQ(indices(), c.afterOne);
        // A second pass is needed when an index appears twice: from 5, 1, 1, -1 the first pass
        // drops both 1s and adds 0 and 2, and only the next one finds 1 missing and adds it.
        map->UpdateList();
        EXPECT_EQ(indices(), c.afterTwo);
        // Three worlds of five stages each: the count shows that no world is left without stages
        // or counted twice.
        EXPECT_EQ(map->AllStages().size(), 15u);
    }
}

}  // namespace
}  // namespace rf
