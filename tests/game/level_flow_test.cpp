// The flow of a level played through its real scene, frame by frame on the
// headless clock: restarts, the skip-level offer, the next level and the
// world change, catapults, ramps, sticky welds, the horse's victory run, the
// scenery strip and the completed-catalogue counter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/bouncer.h"
#include "game/game_controller.h"
#include "game/horse.h"
#include "game/level_catalogue.h"
#include "game/level_generator.h"
#include "game/level_pieces.h"
#include "game/player_controller.h"
#include "game/scenery.h"
#include "hud/victory_panel.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"
#include "tools/level/attempt.h"

namespace rf {
namespace {

// Hold windows that give a known outcome, found by playing the levels.
// A fall comes from holding through the landing on the second pad.
constexpr HoldWindow kFallOnSecondPad{2.0, 2.8};
constexpr HoldWindow kLevel02DiesShortOfTheHorse{2.85, 3.02};  // down on the ground short of the horse
constexpr HoldWindow kLevel02Finishes{0.3, 0.5};              // a short hold on the first arc, then to the horse
constexpr HoldWindow kLevel03DiesAfterTheCatapult{3.3, 4.1};  // thrown by the catapult, dies past the first scenery block

// Counts over the whole log of sent events, which keeps growing across attempts until it is reset
// or cleared. With no value for complete, events of the kind match whatever their outcome. After
// one restart and a second tap, CountSent("OnGameStarted") is therefore 2, not 1.
int CountSent(const std::string& kind, std::optional<bool> complete = std::nullopt) {
    int n = 0;
    for (const auto& e : VuvavevAzi::Sent())
        n += e.kind == kind && (!complete || e.complete == *complete);
    return n;
}

// Each later start overwrites the name, so the last one in the log wins. The result is empty when
// no start has been sent.
std::string LastStartedLevelName() {
    std::string name;
    for (const auto& e : VuvavevAzi::Sent())
        if (e.kind == "OnGameStarted") name = e.name;
    return name;
}

// A quaternion and its negative describe the same rotation, hence the absolute value. For unit
// quaternions a dot product of 0.9999 means about 1.6 degrees between the two, so smaller
// differences pass as equal.
bool SameRotation(const glm::quat& a, const glm::quat& b) { return std::abs(glm::dot(a, b)) > 0.9999f; }

// Shared fixture for the tests that play an installed level scene. A test calls Load, then Tap,
// then one of the Play helpers, which run frames until something happens. A later attempt calls
// WaitForTheFirstTapsPhase before its own Tap, so that its timing matches the first.
class LevelFlowTest : public ::testing::Test {
protected:
    // The event log is reached through static functions and outlives a single fixture, so it is
    // emptied first. Otherwise the counts taken by CountSent could include events of an earlier
    // test in the same process.
    void SetUp() override {
        VuvavevAzi::ResetForNewRun();
        ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
    }
    // Loads a level and lets it settle as the sim command does before its tap.
    void Load(std::string_view level) {
        // A failed ASSERT here leaves Load but not the test that called it. Callers therefore wrap
        // the call in ASSERT_NO_FATAL_FAILURE, without which they would go on and dereference a
        // missing controller.
        ASSERT_TRUE(engine.scenes().LoadScene(level));
        runner.RunFrames(31);
        ASSERT_NE(GameController::instance.Get(), nullptr);
        ASSERT_EQ(engine.scenes().activeScene().name(), level);
    }
    // Valid only after a successful Load, since the instance is dereferenced unchecked.
    GameController& Controller() { return *GameController::instance.Get(); }
    // Looked up through the controller on each call, so after a restart it gives the new rider. A
    // reference kept across a restart would still mean the old one; tests that need the old rider
    // hold a Weak handle instead.
    PlayerController& Rider() { return *GameController::instance.Get()->playerController.Get(); }
    LevelGenerator& Generator() { return *LevelGenerator::instance.Get(); }
    // Taps the start control; each hold runs from its start to its end in
    // seconds after the tap.
    void Tap(const std::vector<HoldWindow>& holds = {}) {
        // The click takes effect in the next frame to run, so hold times count from frame() + 1. A
        // hold of 2.0 to 2.8 seconds covers the frames from tap + 120 to tap + 168. Rounding keeps
        // a product that lands just under a whole number from losing a frame: 3.02 * 60 is 181.2
        // and gives 181.
        const uint64_t tap = runner.frame() + 1;
        // Zero stands for no tap yet, which works because frame() + 1 is at least 1. Later taps
        // leave the value alone, so every attempt lines up with the very first.
        if (firstTap_ == 0) firstTap_ = tap;
        for (const HoldWindow& h : holds)
            runner.input().HoldFrames(tap + static_cast<uint64_t>(std::llround(h.start * 60)),
                                      tap + static_cast<uint64_t>(std::llround(h.end * 60)));
        Controller().startJumpButton->Click();
    }
    // Physics steps at its own fixed rate against 60 frames a second; a later
    // attempt tapped on the same step phase as the first plays exactly like it.
    void WaitForTheFirstTapsPhase() {
        // Finds the smallest number of frames that lasts a whole number of physics steps. With a
        // step of 0.02 seconds, for example, 3 frames last 0.05 seconds or 2.5 steps, while 6
        // frames last 0.1 seconds or exactly 5 steps, so the cycle is 6. The search stops at 60
        // frames.
        int cycle = 1;
        while (cycle < 60 && std::abs(std::remainder(cycle / 60.0, Time::fixedDeltaTime())) > 1e-6) ++cycle;
        // Runs frames until the next one has the same place in the cycle as the first tap. With a
        // cycle of 6 and a first tap on frame 32, the remainder is 2, so the wait ends when
        // frame() + 1 is 38, 44, 50 and so on. Tap must follow at once, as any frame run in
        // between shifts the phase again.
        while ((runner.frame() + 1) % static_cast<uint64_t>(cycle) != firstTap_ % static_cast<uint64_t>(cycle))
            runner.RunFrame();
    }
    // The limit is game frames at 60 a second, not wall-clock time. The result says whether the
    // condition was met before the frames ran out. Some tests also count frames or edges inside
    // the condition, so it must be called once per frame.
    bool PlayFor(double seconds, const std::function<bool()>& done) {
        return runner.RunUntil(done, static_cast<int>(seconds * 60));
    }
    // Until the defeat screen's delay has passed and the defeat is reported.
    bool PlayUntilDefeat() {
        // The controller is looked up afresh on each check, and an empty instance simply counts as
        // not defeated yet.
        return PlayFor(25, [] { return GameController::instance.Get() && GameController::instance.Get()->defeat; });
    }
    bool PlayUntilMounted() {
        // Follows whichever rider the controller holds at that moment, and treats a missing
        // controller or rider as not mounted.
        return PlayFor(25, [] {
            PlayerController* r = GameController::instance.Get() ? GameController::instance.Get()->playerController.Get() : nullptr;
            return r && r->onHorse;
        });
    }
    // Null when there is no such object or it carries no Button. Tests assert on the result before
    // clicking, which doubles as the check that the control is showing.
    Button* RestartButton() {
        SceneObject* o = engine.FindObject("RestartButton");
        return o ? o->GetComponent<Button>() : nullptr;
    }
    // Uses the base body and not the rider's root, because the two can part: a catapult takes the
    // base body as a child of its seat.
    glm::vec3 BasePosition() { return Rider().baseRigidbody->transform().position(); }

    // Members are built in this order and destroyed in reverse, so the runner, which refers to the
    // engine, is created after it and goes before it.
    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};

private:
    uint64_t firstTap_ = 0;
};

// ---- restart ----------------------------------------------------------------------------------

struct RestartCase {
    const char* level;
    HoldWindow hold;
    bool catapultThrown;    // the defeat comes after the catapult's throw
    bool leavesFirstBlock;  // the rider got past the first scenery block
    HoldWindow finishHold{0, 0};  // how the fresh rider finishes (0:0: gliding, no hold)
};

// GoogleTest finds this by its name and argument type and uses it to describe the parameter in
// failure messages. It has to stay in the same namespace as the struct.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.level << " holding " << c.hold.start << ":" << c.hold.end; }

class RestartTest : public LevelFlowTest, public ::testing::WithParamInterface<RestartCase> {};

// Plays to a defeat, shows that the pieces really changed, restarts, and checks them again. The
// checks before the restart give those after it their meaning: a pad that was never used would
// have a bounceIndex of 0 without any reset.
TEST_P(RestartTest, PutsEveryPieceBackAndBringsAFreshRiderThatCanFinish) {
    const RestartCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Load(c.level));
    HorseScript* horse = HorseScript::instance.Get();
    RepeaterManager* scenery = RepeaterManager::instance.Get();
    ASSERT_NE(horse, nullptr);
    ASSERT_NE(scenery, nullptr);
    ASSERT_EQ(scenery->repeaters.size(), 4u);
    const glm::vec3 horseStart = horse->transform().position();
    const glm::vec3 startPad = Generator().startBouncer->transform().position();
    // A weak handle does not keep the rider alive, so it can show later that the old rider has
    // been destroyed.
    const Weak<PlayerController> firstRider(&Rider());

    Tap({c.hold});
    // A crate left on the ramp once the rider has been launched off it keeps the
    // ramp busy until the restart (it cannot move, so it never slides off).
    SceneObject* crate = nullptr;
    RampBouncer* ramp = engine.FindObjectOfType<RampBouncer>();
    if (ramp) {
        // Waits until the rider is 3 units past the ramp's end, so that the crate does not appear
        // in its path and change the attempt.
        ASSERT_TRUE(PlayFor(12, [&] { return BasePosition().x > ramp->endPoint->transform().position().x + 3; }));
        const glm::vec3 a = ramp->startPoint->transform().position(), b = ramp->endPoint->transform().position();
        // Turning the ramp's direction by 90 degrees in the x-y plane gives its upward normal: a
        // flat ramp with direction (1, 0) gets (0, 1).
        const glm::vec3 along = glm::normalize(b - a), up(-along.y, along.x, 0);
        crate = CreateObject("Crate");
        // The crate's half size is 0.25, so an offset of 0.24 sets it 0.01 deep into the line
        // between the ramp's end points. The overlap makes a contact at once, although the frozen
        // crate cannot fall onto the ramp.
        crate->transform().SetPosition((a + b) * 0.5f + up * 0.24f);
        crate->transform().SetRotation(ramp->transform().rotation());
        crate->AddComponent<BoxCollider>()->size = glm::vec3(0.5f);
        crate->AddComponent<Rigidbody>()->SetConstraints(FreezeAll);
        ASSERT_TRUE(PlayFor(1, [&] { return !ramp->collisionStay.empty(); }));
    }
    ASSERT_TRUE(PlayUntilDefeat());
    runner.RunFrames(60 * 6);  // long enough for a left scenery block to move on

    // What the attempt changed.
    int padsUsed = 0;
    // A pad that has been bounced on has a bounceIndex above 0. At least one such pad is required,
    // or the reset check after the restart would prove nothing.
    for (Bouncer* pad : engine.FindObjectsOfType<Bouncer>()) padsUsed += pad->bounceIndex > 0;
    EXPECT_GT(padsUsed, 0);
    Catapult* catapult = engine.FindObjectOfType<Catapult>();
    if (c.catapultThrown) {
        ASSERT_NE(catapult, nullptr);
        EXPECT_TRUE(catapult->kicking);
        EXPECT_FALSE(SameRotation(catapult->rotationPart->transform().rotation(), catapult->StartRotation()));
    }
    if (ramp) {
        EXPECT_TRUE(ramp->wasCollision);
        EXPECT_FALSE(ramp->collisionStay.empty());
    }
    // Checked in both directions: the first block must have moved on when the case says the rider
    // left it, and must be exactly at its start otherwise. An exact comparison is enough, since an
    // untouched block keeps the same value.
    EXPECT_EQ(scenery->repeaters[0]->transform().position().x != scenery->startPoses[0].x, c.leavesFirstBlock);

    Button* restart = RestartButton();
    ASSERT_NE(restart, nullptr) << "the restart control shows after a defeat";
    restart->Click();

    // No frame runs between the click and these checks, so the pieces have to be reset within the
    // restart call itself and not over the following frames.
    for (Bouncer* pad : engine.FindObjectsOfType<Bouncer>()) EXPECT_EQ(pad->bounceIndex, 0) << pad->object().name();
    for (Catapult* cat : engine.FindObjectsOfType<Catapult>()) {
        EXPECT_FALSE(cat->kicking);
        EXPECT_TRUE(SameRotation(cat->rotationPart->transform().rotation(), cat->StartRotation()));
    }
    for (RampBouncer* r : engine.FindObjectsOfType<RampBouncer>()) {
        EXPECT_FALSE(r->wasCollision);
        EXPECT_TRUE(r->collisionStay.empty());
    }
    // Two separate claims for each block: it is back at its recorded start, and the recorded
    // starts are themselves evenly spaced from the first block. The second would catch start poses
    // that were recorded wrongly.
    for (size_t i = 0; i < scenery->repeaters.size(); ++i) {
        const glm::vec3 p = scenery->repeaters[i]->transform().position();
        EXPECT_NEAR(glm::distance(p, scenery->startPoses[i]), 0, 1e-4) << "block " << i;
        EXPECT_NEAR(p.x, scenery->startPoses[0].x + scenery->repeaters[0]->distanceToRepeat * static_cast<float>(i), 1e-4)
            << "block " << i;
    }
    EXPECT_NEAR(glm::distance(horse->transform().position(), horseStart), 0, 1e-4);
    EXPECT_FALSE(horse->runAway);

    PlayerController* fresh = PlayerController::instance.Get();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, firstRider.Get());
    // The controller and the static instance must name the same new rider, because both are used
    // to reach it.
    EXPECT_EQ(Controller().playerController.Get(), fresh);
    EXPECT_FALSE(fresh->isDead);
    EXPECT_FALSE(fresh->falling);
    EXPECT_FALSE(fresh->jumped);
    EXPECT_NEAR(glm::distance(fresh->transform().position(), startPad), 0, 1e-4);
    EXPECT_FALSE(Controller().isGameStarted);
    EXPECT_FALSE(Controller().defeat);
    EXPECT_EQ(Controller().flipCount, 0);

    // The old rider is required to be gone only after a frame has run, not straight after the
    // click.
    runner.RunFrame();
    EXPECT_FALSE(firstRider) << "the old rider is gone";
    EXPECT_TRUE(fresh->baseRigidbody->isKinematic()) << "the new rider waits at the start pad";
    // The crate is frozen on the ramp and would block the new rider and keep the ramp busy
    // throughout the second attempt.
    if (crate) Destroy(crate);
    runner.RunFrames(30);

    // The restarted level plays as its first attempt would, to the horse.
    WaitForTheFirstTapsPhase();
    // A window whose end is not after its start means no hold at all, so the default 0:0 lets the
    // rider glide to the horse.
    if (c.finishHold.end > c.finishHold.start)
        Tap({c.finishHold});
    else
        Tap();
    // The first attempt ended in a defeat, so a single complete finish in the log can only come
    // from the attempt after the restart.
    EXPECT_TRUE(PlayFor(25, [] { return CountSent("OnGameFinished", true) == 1; }));
    // One start for each tap: the restart alone must not report the level as started.
    EXPECT_EQ(CountSent("OnGameStarted"), 2);
}

// The level name becomes the test's name, and GoogleTest needs these to be unique within the
// suite. A second case for the same level would need another way to name it.
INSTANTIATE_TEST_SUITE_P(Levels, RestartTest,
                         ::testing::Values(RestartCase{"level_01", kFallOnSecondPad, false, false},
                                           RestartCase{"level_02", kLevel02DiesShortOfTheHorse, false, true, kLevel02Finishes},
                                           RestartCase{"level_03", kLevel03DiesAfterTheCatapult, true, true}),
                         [](const auto& info) { return std::string(info.param.level); });

TEST_F(LevelFlowTest, SkipLevelOfferFromTheSecondRealRestartUntilAFinish) {
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    int offers = 0;
    // The listener is added once and goes on counting across the restarts, which shows that the
    // controller itself survives them.
    Controller().onSkipLevelAvaliable.AddListener([&] { ++offers; });
    std::vector<int> offersAfterRestart;
    for (int attempt = 0; attempt < 4; ++attempt) {
        Tap({kFallOnSecondPad});
        ASSERT_TRUE(PlayUntilDefeat()) << "attempt " << attempt;
        ASSERT_NE(RestartButton(), nullptr);
        RestartButton()->Click();
        // Read straight after the click, so an offer has to be made during the restart. The first
        // restart makes none and each later one adds one, which gives 0, 1, 2, 3 for four
        // attempts.
        offersAfterRestart.push_back(offers);
        runner.RunFrames(31);
        // Keeps the hold window's known outcome valid: on another physics phase the same hold
        // could end differently.
        WaitForTheFirstTapsPhase();
    }
    EXPECT_EQ(offersAfterRestart, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Controller().restartCount, 4);

    // A finish resets the count; the horse's restart is then the first again.
    Tap();
    ASSERT_TRUE(PlayUntilMounted());
    EXPECT_EQ(Controller().restartCount, 0);
    // A wait for exactly 1 works because mounting the horse has just put the count back to 0.
    ASSERT_TRUE(PlayFor(7, [] { return GameController::instance.Get()->restartCount == 1; }));
    EXPECT_EQ(offers, 3) << "no offer on the first restart after a finish";
}

// ---- the camera after a death ----------------------------------------------------------------

// A death turns the camera to the dead rider's body. The second attempt, with
// a rider cloned from the template, must look at that rider as the first did,
// not at the template's body waiting at the start.
TEST_F(LevelFlowTest, EveryAttemptsDeathLeavesTheCameraOnItsOwnRider) {
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    CameraFollow* camera = CameraFollow::instance.Get();
    ASSERT_NE(camera, nullptr);
    std::vector<float> cameraX;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Tap({kFallOnSecondPad});
        ASSERT_TRUE(PlayFor(25, [&] { return Rider().isDead; })) << "attempt " << attempt;
        // One second for the camera to travel to the body before its position is compared.
        runner.RunFrames(60);
        SceneObject* base = &Rider().baseRigidbody->object();
        EXPECT_EQ(camera->target.Get(), base) << "attempt " << attempt;
        // Rules out a target that belongs to some other rider, such as the template, even if the
        // pointers above agree.
        EXPECT_TRUE(base->transform().IsChildOf(Rider().transform())) << "attempt " << attempt;
        EXPECT_NEAR(camera->transform().position().x, base->transform().position().x + camera->offset.x, 0.5)
            << "attempt " << attempt;
        // Taken before the defeat and the restart, while the camera still rests on the dead rider.
        cameraX.push_back(camera->transform().position().x);
        ASSERT_TRUE(PlayUntilDefeat());
        ASSERT_NE(RestartButton(), nullptr);
        RestartButton()->Click();
        runner.RunFrames(31);
        WaitForTheFirstTapsPhase();
    }
    // This gives the next check its force. If the first death were near the start, a camera left
    // on the waiting body there would also lie within 1 unit.
    EXPECT_GT(cameraX[0], 15) << "the first rider died well past the start";
    EXPECT_NEAR(cameraX[1], cameraX[0], 1) << "the same attempt again dies in the same place";
}

// ---- a restart with the rider on a catapult seat ---------------------------------------------

// The catapult carries the rider's base body on its seat while it loads. A
// restart at that moment takes the whole old rider away, base body included.
TEST_F(LevelFlowTest, ARestartWhileTheRiderSitsOnACatapultSeatLeavesNothingOfTheOldRider) {
    ASSERT_NO_FATAL_FAILURE(Load("level_03"));
    Catapult* catapult = engine.FindObjectOfType<Catapult>();
    ASSERT_NE(catapult, nullptr);
    const Transform* seat = &catapult->bulletKeeper->transform();
    // Counted before the tap as a baseline, because the seat may have children of its own.
    const int seatChildren = seat->childCount();
    Tap();
    ASSERT_TRUE(PlayFor(12, [&] { return Rider().baseRigidbody->transform().parent() == seat; }));
    // The handles are taken while the base body hangs under the seat. At that moment it is outside
    // the rider's own hierarchy, so destroying the rider's object alone would leave it behind.
    const Weak<PlayerController> oldRider(&Rider());
    const Weak<Rigidbody> oldBase(Rider().baseRigidbody.Get());
    std::vector<Weak<SceneComponent>> oldParts;
    for (auto& m : Rider().puppet->muscles) oldParts.emplace_back(m.rigidbody.Get());

    // Called directly and not through the restart control, as no defeat has happened at this
    // point.
    Controller().Restart();
    runner.RunFrame();
    EXPECT_FALSE(oldRider);
    EXPECT_FALSE(oldBase) << "the old base body is gone";
    for (const auto& part : oldParts) EXPECT_FALSE(part) << "no part of the old rider is left";
    EXPECT_EQ(seat->childCount(), seatChildren) << "the seat is empty again";
    EXPECT_FALSE(catapult->kicking);
    EXPECT_TRUE(SameRotation(catapult->rotationPart->transform().rotation(), catapult->StartRotation()));

    // The new rider waits at the start and plays the catapult again.
    EXPECT_TRUE(Rider().baseRigidbody->transform().IsChildOf(Rider().transform()));
    runner.RunFrames(30);
    WaitForTheFirstTapsPhase();
    Tap();
    EXPECT_TRUE(PlayFor(25, [] { return CountSent("OnGameFinished", true) == 1; }));
}

// ---- next level ---------------------------------------------------------------------------------

// Where a level sits in the catalogue decides where NextScene goes.
enum class Place { InsideTheFirstWorld, LastOfTheFirstWorld, LastOfTheCatalogue };

struct NextSceneCase {
    const char* name;
    Place place;
};

void PrintTo(const NextSceneCase& c, std::ostream* os) { *os << c.name; }

class NextSceneTest : public LevelFlowTest, public ::testing::WithParamInterface<NextSceneCase> {
protected:
    LevelsInfo& Catalogue() { return *LevelsInfo::GetLevelsInfo(); }
    // Uses at(), so a wrong index throws and fails the test instead of reading past the end.
    std::string SceneAt(int index) { return Catalogue().AllScenes().at(static_cast<size_t>(index)).sceneName; }
};

TEST_P(NextSceneTest, StoresTheProgressAndLoadsTheNextLevelOrTheMap) {
    const NextSceneCase c = GetParam();
    LevelsInfo& info = Catalogue();
    ASSERT_GE(info.worlds.size(), 2u);
    const int secondWorld = info.FirstIndexOfWorld(1);
    // Needed because the inside case starts from index 0. If the first world held a single level,
    // that index would also be the last of its world and the case would test the world change
    // instead.
    ASSERT_GE(secondWorld, 2) << "the first world holds at least two levels";
    // If the second world began at index 5, the last level of the first world would be 4. The last
    // level of the catalogue is the scene count minus one.
    const int from = c.place == Place::InsideTheFirstWorld   ? 0
                     : c.place == Place::LastOfTheFirstWorld ? secondWorld - 1
                                                             : info.SceneCount() - 1;
    // Inside a world the index goes up by one, and at the end of the first world it becomes the
    // first index of the second (4 to 5 in the same example). After the last level it wraps to 0.
    const int next = c.place == Place::InsideTheFirstWorld   ? 1
                     : c.place == Place::LastOfTheFirstWorld ? secondWorld
                                                             : 0;
    const bool newWorld = c.place != Place::InsideTheFirstWorld;
    const std::string level = SceneAt(from);
    ASSERT_FALSE(level.empty());

    ASSERT_NO_FATAL_FAILURE(Load(level));
    Controller().coins = 77;  // held, not yet stored
    Controller().NextScene();
    // The stored values are checked before any frame runs, so NextScene has to write them itself
    // before the scene changes.
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 77);
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), next);
    // The key's presence is what matters here: a step within a world must not create it at all,
    // not even with the value 0.
    EXPECT_EQ(KeyValueStore::HasKey("NewWorldOpened"), newWorld);
    if (newWorld) {
        EXPECT_EQ(KeyValueStore::GetInt("NewWorldOpened"), 1);
        EXPECT_EQ(KeyValueStore::GetString("GoFrom"), level);
    }
    EXPECT_EQ(KeyValueStore::GetInt("finishAllLevels", 0), c.place == Place::LastOfTheCatalogue ? 1 : 0);
    // The new scene becomes active during the next frame, not inside NextScene.
    runner.RunFrame();
    EXPECT_EQ(engine.scenes().activeScene().name(), newWorld ? std::string("Map") : SceneAt(next));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, NextSceneTest,
                         ::testing::Values(NextSceneCase{"InsideTheFirstWorld", Place::InsideTheFirstWorld},
                                           NextSceneCase{"LastOfTheFirstWorld", Place::LastOfTheFirstWorld},
                                           NextSceneCase{"LastOfTheCatalogue", Place::LastOfTheCatalogue}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelFlowTest, AfterTheWholeCatalogueTheLevelNumbersGrowBySceneCountMinusOne) {
    auto info = LevelsInfo::GetLevelsInfo();
    const std::string first = info->AllScenes().front().sceneName;
    const std::string last = info->AllScenes().back().sceneName;
    // This is the number of scenes the engine knows, including the start scene and the map, not
    // the number of levels in the catalogue. With 12 scenes and the first level at build index 2,
    // round 1 expects the name for 2 + 11 = 13 and round 2 the name for 2 + 22 = 24.
    const int sceneCount = engine.scenes().sceneCount();
    const int firstBuildIndex = engine.scenes().IndexOf(first);
    ASSERT_GE(firstBuildIndex, 2) << "after the start scene and the map";
    for (int round = 1; round <= 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(Load(last));
        Controller().NextScene();
        EXPECT_EQ(KeyValueStore::GetInt("finishAllLevels"), round);
        EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 0);
        runner.RunFrame();
        ASSERT_EQ(engine.scenes().activeScene().name(), "Map");

        ASSERT_NO_FATAL_FAILURE(Load(first));
        // The counter has gone through the store, since the controller that raised it belonged to
        // the scene that was left.
        EXPECT_EQ(Controller().finishAllLevels, round);
        Tap();
        ASSERT_TRUE(PlayFor(2, [] { return CountSent("OnGameStarted") > 0; }));
        EXPECT_EQ(LastStartedLevelName(), GameController::LevelNameFor(firstBuildIndex + (sceneCount - 1) * round));
        // Without this, the wait for a start in the second round would be met at once by the first
        // round's event.
        VuvavevAzi::ClearSent();
    }
}

// ---- the completed-catalogue counter -----------------------------------------------------------------

struct FinishAllCase {
    std::optional<int> stored;  // "finishAllLevels" in the store, if any
    int expected;               // the controller's value after its first frame
};

void PrintTo(const FinishAllCase& c, std::ostream* os) {
    *os << "stored " << (c.stored ? std::to_string(*c.stored) : std::string("nothing"));
}

class FinishAllLevelsTest : public LevelFlowTest, public ::testing::WithParamInterface<FinishAllCase> {};

TEST_P(FinishAllLevelsTest, ReadOnTheFirstFrameOnlyWhenTheKeyExists) {
    const FinishAllCase c = GetParam();
    // Stored before the level loads, because the controller reads the key on its first frame.
    if (c.stored) KeyValueStore::SetInt("finishAllLevels", *c.stored);
    // The scene's own value, as the level scene would set it.
    engine.scenes().sceneLoaded.AddListener([](Scene&) {
        // Puts in 9 as soon as the scene is loaded, ahead of the controller's first frame. A
        // stored key then replaces it, while with no key the 9 stays, so 9 at the end means that
        // nothing was read.
        if (GameController* controller = GameController::instance.Get()) controller->finishAllLevels = 9;
    });
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    EXPECT_EQ(Controller().finishAllLevels, c.expected);
    Tap();
    ASSERT_TRUE(PlayFor(2, [] { return CountSent("OnGameStarted") > 0; }));
    const int buildIndex = engine.scenes().IndexOf("level_01");
    EXPECT_EQ(LastStartedLevelName(),
              GameController::LevelNameFor(buildIndex + (engine.scenes().sceneCount() - 1) * c.expected));

    // Later changes to the key are not read again by restarts.
    KeyValueStore::SetInt("finishAllLevels", 5);
    Controller().Restart();
    runner.RunFrame();
    EXPECT_EQ(Controller().finishAllLevels, c.expected);
}

// The stored 0 is the telling case: it must replace the 9, so the controller has to ask whether
// the key exists and not whether its value is other than zero.
INSTANTIATE_TEST_SUITE_P(Keys, FinishAllLevelsTest,
                         ::testing::Values(FinishAllCase{std::nullopt, 9}, FinishAllCase{2, 2}, FinishAllCase{0, 0}));

// ---- catapult ----------------------------------------------------------------------------------------

TEST_F(LevelFlowTest, CatapultThrowsOncePerAttemptHoweverOftenItIsKicked) {
    ASSERT_NO_FATAL_FAILURE(Load("level_03"));
    Catapult* catapult = engine.FindObjectOfType<Catapult>();
    ASSERT_NE(catapult, nullptr);
    const Transform* seat = &catapult->bulletKeeper->transform();
    // Asks for the rider and its parent on every call, so the answer is always about the current
    // moment.
    auto seated = [&] { return Rider().baseRigidbody->transform().parent() == seat; };

    Tap();
    ASSERT_TRUE(PlayFor(10, [&] { return catapult->kicking; }));
    // Shows that the rider is too fast to be seated on arrival, so the catapult has a real wait to
    // go through.
    const float arrivalSpeed = glm::length(Rider().baseRigidbody->velocity());
    EXPECT_GT(arrivalSpeed, 1) << "the rider arrives fast";
    EXPECT_FALSE(Rider().isCanFlip);
    catapult->Kick();  // a second kick while the first throw runs

    int loads = 0, thrown = 0, framesToLoad = 0;
    bool wasSeated = false, kickedAgain = false;
    const bool finished = PlayFor(25, [&] {
        const bool now = seated();
        // Counts changes and not frames: a step from off the seat to on it is a load, and the
        // reverse is a throw. A rider that sits for 30 frames still counts as one load.
        if (now && !wasSeated) ++loads;
        if (!now && wasSeated) ++thrown;
        wasSeated = now;
        // Grows while nothing has been loaded yet, so it ends up as the number of frames between
        // the kick and the seating.
        if (loads == 0) ++framesToLoad;
        // Runs once, on the frame where the first throw is seen, while the condition goes on
        // watching for a second load.
        if (thrown == 1 && !kickedAgain) {
            kickedAgain = true;
            EXPECT_TRUE(Rider().isCanFlip);
            catapult->Kick();  // after the throw: nothing until the next restart
            // A kick that takes effect clears isCanFlip, as the first one did, so a flag that is
            // still true shows that this kick was ignored.
            EXPECT_TRUE(Rider().isCanFlip);
        }
        return CountSent("OnGameFinished", true) == 1;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(thrown, 1);
    EXPECT_TRUE(kickedAgain);
    // The one frame of slack allows for the kick falling somewhere inside a frame. A delay of 0.5
    // seconds would ask for at least 29 frames.
    EXPECT_GE(framesToLoad, static_cast<int>(catapult->kickDelay * 60) - 1) << "it waits before loading";
    // The flag stays set after the throw is over. It is what refuses further kicks, and the
    // restart below clears it.
    EXPECT_TRUE(catapult->kicking);

    // The horse's restart resets it: the next kick loads the new rider.
    ASSERT_TRUE(PlayFor(7, [] { return GameController::instance.Get()->restartCount == 1; }));
    EXPECT_FALSE(catapult->kicking);
    catapult->Kick();
    EXPECT_TRUE(catapult->kicking);
    EXPECT_FALSE(Rider().isCanFlip);
}

// The seat takes the rider only once its base body has slowed to 1 unit per
// second or less.
struct LoadSpeedCase {
    float speed;  // units per second, kept up by a rider flying without gravity
    bool loads;
};

void PrintTo(const LoadSpeedCase& c, std::ostream* os) { *os << "speed " << c.speed; }

class CatapultLoadTest : public test::MiniLevel, public ::testing::WithParamInterface<LoadSpeedCase> {};

// Kicks a small catapult built by hand, first with the rider above the speed limit and then at the
// speed of the case, to show that speed alone decides the loading once the delay has passed.
TEST_P(CatapultLoadTest, LoadsOnlyOnceTheRiderHasSlowedDown) {
    const LoadSpeedCase c = GetParam();
    SceneObject* root = CreateObject("Catapult");
    SceneObject* pivot = CreateObject("Pivot", &root->transform());
    // The seat hangs under the pivot, so turning the pivot swings the seat and whatever is
    // parented to it.
    SceneObject* seat = CreateObject("Seat", &pivot->transform());
    seat->transform().SetLocalPosition({-2, 0.4f, 0});
    Catapult* catapult = root->AddComponent<Catapult>();
    catapult->rotationPart = pivot;
    catapult->bulletKeeper = seat;
    catapult->Reset();
    runner.RunFrame();
    Release();
    base->SetVelocity({5, 0, 0});
    catapult->Kick();
    EXPECT_FALSE(rider->isCanFlip);
    // Ten frames more than the kick delay, so that the delay can no longer be the reason the seat
    // is still empty.
    runner.RunFrames(static_cast<int>(catapult->kickDelay * 60) + 10);
    EXPECT_NE(base->transform().parent(), &seat->transform()) << "still too fast";
    EXPECT_FALSE(base->isKinematic());

    base->SetVelocity({c.speed, 0, 0});
    // Two frames are enough, because the catapult is already past its delay and waiting for the
    // speed to drop.
    runner.RunFrames(2);
    // A seated body is both a child of the seat and kinematic. Checking the two together rules out
    // a half-finished load, such as a body that is attached but still moved by physics.
    EXPECT_EQ(base->transform().parent() == &seat->transform(), c.loads);
    EXPECT_EQ(base->isKinematic(), c.loads);
    if (!c.loads) return;
    EXPECT_NEAR(glm::length(base->velocity()), 0, 1e-4);

    // The arm swings for rotationTime, then throws.
    runner.RunFrames(static_cast<int>(catapult->rotationTime * 60) + 3);
    EXPECT_NE(base->transform().parent(), &seat->transform());
    EXPECT_FALSE(base->isKinematic());
    EXPECT_TRUE(rider->isCanFlip);
    EXPECT_TRUE(SameRotation(pivot->transform().rotation(), catapult->TargetRotationQuat()));
}

// The value 1.0 lies exactly on the limit and must load, while 1.2 must not, so the comparison has
// to include the limit.
INSTANTIATE_TEST_SUITE_P(Speeds, CatapultLoadTest,
                         ::testing::Values(LoadSpeedCase{3, false}, LoadSpeedCase{1.2f, false},
                                           LoadSpeedCase{1.0f, true}, LoadSpeedCase{0.4f, true}));

// ---- ramp ----------------------------------------------------------------------------------------------

// A flat ramp from x = 0 to x = 10 with its top at y = 0, the one-body rider
// and a plain crate sliding on it.
class RampTest : public test::MiniLevel {
protected:
    void SetUp() override {
        MiniLevel::SetUp();
        SceneObject* o = CreateObject("Ramp");
        o->SetLayer(layers::kTouchable);
        // The box is 10 long and 0.5 high around (5, -0.25), which puts its top at y = 0 and its
        // ends at x = 0 and x = 10.
        o->transform().SetPosition({5, -0.25f, 0});
        o->AddComponent<BoxCollider>()->size = {10, 0.5f, 2};
        ramp = o->AddComponent<RampBouncer>();
        ramp->velocity = 6;
        ramp->levelGenerator = generator;
        SceneObject* s = CreateObject("StartPoint", &o->transform());
        // The points are children of the ramp but are placed in world coordinates, so the ramp's
        // own position of x = 5 is not added to them.
        s->transform().SetPosition({0, 0, 0});
        SceneObject* e = CreateObject("EndPoint", &o->transform());
        e->transform().SetPosition({10, 0, 0});
        ramp->startPoint = s;
        ramp->endPoint = e;

        SceneObject* c = CreateObject("Crate");
        c->AddComponent<BoxCollider>()->size = glm::vec3(0.5f);
        crate = c->AddComponent<Rigidbody>();
        // Without rotation the crate slides and cannot tumble, so its position along the ramp
        // stays predictable.
        crate->SetConstraints(FreezeRotation);
    }
    // Both bodies rest on the ramp, moving forward.
    void Place(float riderX, float crateX) {
        runner.RunFrame();
        Release();
        base->useGravity = true;
        base->SetConstraints(FreezeRotation);
        rider->immortalTimerAfterBounce = 100;  // a launch shows as a long immunity
        base->transform().SetPosition({riderX, 0.3f, 0});
        // Half the ramp's velocity of 6, so that reaching 6 later shows the ramp driving the
        // bodies and not their starting speed.
        base->SetVelocity({3, 0, 0});
        crate->transform().SetPosition({crateX, 0.25f, 0});
        crate->SetVelocity({3, 0, 0});
        rider->onKicked.AddListener([this] { ++kicks; });
    }
    // A launch sets the immunity timer to the 100 chosen in Place. The threshold of 50 leaves room
    // for the timer to run down before it is looked at.
    bool Launched() const { return rider->immortalTimer > 50; }
    float RiderX() const { return base->transform().position().x; }
    float CrateX() const { return crate->transform().position().x; }

    RampBouncer* ramp = nullptr;
    Rigidbody* crate = nullptr;
    int kicks = 0;  // kicks the rider published
};

TEST_F(RampTest, DrivesBodiesAndLaunchesTheRiderOnlyOnceTheLastBodyHasLeft) {
    // The rider starts 4 units ahead of the crate, so it reaches the end at x = 10 first.
    Place(6, 2);
    ASSERT_TRUE(runner.RunUntil([&] { return ramp->collisionStay.size() == 2; }, 20));
    EXPECT_TRUE(ramp->wasCollision);
    runner.RunFrames(20);
    EXPECT_NEAR(glm::length(base->velocity()), ramp->velocity, 0.5f);
    EXPECT_NEAR(glm::length(crate->velocity()), ramp->velocity, 0.5f);

    // The rider runs off the end first; the crate is still on the ramp.
    ASSERT_TRUE(runner.RunUntil([&] { return ramp->collisionStay.size() == 1; }, 120));
    EXPECT_FALSE(Launched());
    ASSERT_TRUE(runner.RunUntil([&] { return RiderX() > 10.5f; }, 60));
    // The rider is beyond the end while the crate is still short of it, so the rider's position
    // alone is shown not to trigger the launch.
    EXPECT_LT(CrateX(), 10);
    EXPECT_FALSE(Launched());
    EXPECT_TRUE(ramp->wasCollision);

    // The crate leaves too: now the rider is launched, once.
    ASSERT_TRUE(runner.RunUntil([&] { return Launched(); }, 120));
    EXPECT_GT(CrateX(), 9.5f);
    EXPECT_TRUE(ramp->collisionStay.empty());
    EXPECT_FALSE(ramp->wasCollision);
    EXPECT_EQ(kicks, 1);
    // Launched reads the timer, which would still be high from the first launch. Clearing it lets
    // a second launch show up.
    rider->immortalTimer = 0;
    runner.RunFrames(60);
    EXPECT_FALSE(Launched());
    EXPECT_EQ(kicks, 1);
}

TEST_F(RampTest, ARiderThatLeftBeforeTheEndIsLaunchedOnlyOncePastIt) {
    Place(4, 2);
    ASSERT_TRUE(runner.RunUntil([&] { return ramp->collisionStay.size() == 2; }, 20));
    // The rider is lifted off halfway along; the crate slides on and off the end.
    base->useGravity = false;
    // With no gravity and no speed the rider hovers at x = 5, short of the end, however long the
    // crate takes to slide off.
    base->transform().SetPosition({5, 3, 0});
    base->SetVelocity({0, 0, 0});
    ASSERT_TRUE(runner.RunUntil([&] { return ramp->collisionStay.size() == 1; }, 10));
    ASSERT_TRUE(runner.RunUntil([&] { return ramp->collisionStay.empty(); }, 180));
    runner.RunFrames(10);
    EXPECT_FALSE(Launched()) << "the rider is not past the end";
    // The launch is still pending: the flag stays set with nothing left on the ramp, and it is
    // what allows the launch further down.
    EXPECT_TRUE(ramp->wasCollision);

    // The rider is moved past the end at x = 10 without touching the ramp again, so the launch has
    // to come from checking its position over time and not from a new contact.
    base->transform().SetPosition({11, 3, 0});
    runner.RunFrames(2);
    EXPECT_TRUE(Launched());
    EXPECT_FALSE(ramp->wasCollision);
}

// ---- sticky collider -----------------------------------------------------------------------------------------

struct StickCase {
    const char* name;
    glm::vec3 start;     // the rider's base body
    glm::vec3 velocity;  // toward the horse's back
    bool falling;
    bool dead;
    bool welds;
};

void PrintTo(const StickCase& c, std::ostream* os) { *os << c.name; }

// A horse's back: a kinematic box on the horse layer, its top at y = 0.5.
class StickyTest : public test::MiniLevel, public ::testing::WithParamInterface<StickCase> {};

// Each case sends the rider at the horse and requires the contact itself, then compares the weld,
// the event count and the onHorse flag with what the case expects.
TEST_P(StickyTest, WeldsOnlyALiveRiderComingFromAbove) {
    const StickCase c = GetParam();
    SceneObject* back = CreateObject("HorseBack");
    back->SetLayer(layers::kHorse);
    Collider* backCollider = back->AddComponent<BoxCollider>();
    // A height of 1 around the origin puts the top at y = 0.5, the level that the start positions
    // of the cases are measured against.
    static_cast<BoxCollider*>(backCollider)->size = {2, 1, 2};
    Rigidbody* backBody = back->AddComponent<Rigidbody>();
    backBody->SetKinematic(true);
    StickyCollider* sticky = base->object().AddComponent<StickyCollider>();
    sticky->stickLayers = {layers::kHorse};
    int sticks = 0;
    sticky->onStick.AddListener([&] { ++sticks; });
    runner.RunFrame();
    Release();
    rider->falling = c.falling;
    rider->isDead = c.dead;
    base->transform().SetPosition(c.start);
    base->SetVelocity(c.velocity);

    // At 6 units per second, 40 frames cover 4 units, more than the distance from any of the start
    // points to the box.
    runner.RunFrames(40);
    // Without this check, a rider that missed the horse would pass the cases that expect no weld.
    EXPECT_EQ(sticky->lastOther.Get(), backCollider) << "the rider reached the horse";
    EXPECT_EQ(static_cast<bool>(sticky->joint), c.welds);
    EXPECT_EQ(sticks, c.welds ? 1 : 0);
    EXPECT_EQ(rider->onHorse, c.welds);
    if (!c.welds) return;
    EXPECT_EQ(sticky->joint->connectedBody(), backBody);
    EXPECT_NEAR(glm::length(base->velocity()), 0, 0.05f);
    // The position is kept and compared half a second later, so that a rider merely passing
    // through a moment of rest does not count as welded.
    const glm::vec3 at = base->transform().position();
    EXPECT_GE(at.y, 0.5f);
    runner.RunFrames(30);
    EXPECT_NEAR(glm::distance(base->transform().position(), at), 0, 0.05f) << "held by the weld";
}

// The first case is the one that welds. The last two follow exactly its path and differ in a
// single flag, so a refusal there can only come from the falling or the dead state.
INSTANTIATE_TEST_SUITE_P(
    Approaches, StickyTest,
    ::testing::Values(StickCase{"FromAbove", {0, 2, 0}, {0, -6, 0}, false, false, true},
                      StickCase{"FromBelow", {0, -2, 0}, {0, 6, 0}, false, false, false},
                      StickCase{"FromTheSideBelowTheTop", {-2.5f, 0.2f, 0}, {6, 0, 0}, false, false, false},
                      StickCase{"FromAboveAfterAFall", {0, 2, 0}, {0, -6, 0}, true, false, false},
                      StickCase{"FromAboveDead", {0, 2, 0}, {0, -6, 0}, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

class StickyClimbTest : public test::MiniLevel {};

TEST_F(StickyClimbTest, ARiderThatMeetsTheHorseFromTheSideAndComesUpOntoItsBackIsWelded) {
    SceneObject* back = CreateObject("HorseBack");
    back->SetLayer(layers::kHorse);
    back->AddComponent<BoxCollider>()->size = {2, 1, 2};
    back->AddComponent<Rigidbody>()->SetKinematic(true);
    StickyCollider* sticky = base->object().AddComponent<StickyCollider>();
    sticky->stickLayers = {layers::kHorse};
    runner.RunFrame();
    Release();
    // Against the side, below the top (y = 0.5): no weld yet.
    base->transform().SetPosition({-1.35f, 0.1f, 0});
    base->SetVelocity({2, 0, 0});
    runner.RunFrames(6);
    ASSERT_NE(sticky->lastOther.Get(), nullptr) << "the rider touches the horse's side";
    EXPECT_FALSE(sticky->joint) << "a rider below the top is not welded";
    // Scrambling up the side and over the edge, still touching.
    for (int i = 0; i < 40 && !sticky->joint; ++i) {
        // The speed is set again before each frame, so that neither the contact nor gravity brings
        // the climb to a halt. The loop ends at the weld, or after 40 frames if none comes.
        base->SetVelocity({1.5f, 2.5f, 0});
        runner.RunFrame();
    }
    // The contact began below the top, so the weld depends on the test being repeated while
    // contact lasts. A check made only at first touch would fail here.
    ASSERT_TRUE(sticky->joint) << "welded once it is on top, without leaving the horse first";
    EXPECT_TRUE(rider->onHorse);
    EXPECT_GE(base->transform().position().y, 0.5f);
}

// ---- horse ---------------------------------------------------------------------------------------------------

class HorseRunTest : public LevelFlowTest, public ::testing::WithParamInterface<float> {};

TEST_P(HorseRunTest, RestartsTheLevelAfterRunTimeOfScaledTime) {
    const float timeScale = GetParam();
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    HorseScript* horse = HorseScript::instance.Get();
    const glm::vec3 horseStart = horse->transform().position();
    Tap();
    ASSERT_TRUE(PlayUntilMounted());
    EXPECT_TRUE(horse->runAway);
    EXPECT_EQ(CountSent("OnGameFinished", true), 1);
    const Weak<PlayerController> winner(&Rider());
    // Set after mounting, so that the approach plays at normal speed with its known outcome and
    // only the run is scaled.
    Time::SetTimeScale(timeScale);

    int frames = 0;
    ASSERT_TRUE(PlayFor(30, [&] {
        ++frames;
        return GameController::instance.Get()->restartCount == 1;
    }));
    // The run is timed in scaled time, so half speed doubles the frames: a runTime of 4 seconds
    // would take 240 frames at scale 1 and 480 at scale 0.5. The checks below allow 2 frames
    // either way.
    const int expected = static_cast<int>(std::lround(horse->runTime * 60 / timeScale));
    EXPECT_GE(frames, expected - 2);
    EXPECT_LE(frames, expected + 2);
    EXPECT_FALSE(horse->runAway);
    EXPECT_NEAR(glm::distance(horse->transform().position(), horseStart), 0, 1e-4);
    // The horse's restart must bring a new rider, and one that is not already mounted.
    EXPECT_NE(PlayerController::instance.Get(), winner.Get());
    EXPECT_FALSE(PlayerController::instance.Get()->onHorse);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, HorseRunTest, ::testing::Values(1.0f, 0.5f));

TEST_F(LevelFlowTest, ARestartDuringTheVictoryRunPutsTheHorseBackAndCancelsItsRestart) {
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    HorseScript* horse = HorseScript::instance.Get();
    const glm::vec3 horseStart = horse->transform().position();
    Tap();
    ASSERT_TRUE(PlayUntilMounted());
    runner.RunFrames(120);
    EXPECT_GT(glm::distance(horse->transform().position(), horseStart), 5) << "it gallops off";
    Controller().Restart();
    EXPECT_FALSE(horse->runAway);
    EXPECT_NEAR(glm::distance(horse->transform().position(), horseStart), 0, 1e-4);
    EXPECT_EQ(Controller().restartCount, 1);
    const Weak<PlayerController> waiting(PlayerController::instance.Get());
    // Long enough for the interrupted run to have ended. If its restart were still pending, the
    // count would rise to 2 and the waiting rider would be replaced by another.
    runner.RunFrames(60 * 6);
    EXPECT_EQ(Controller().restartCount, 1) << "the run's own restart was dropped";
    EXPECT_EQ(PlayerController::instance.Get(), waiting.Get());
    EXPECT_NEAR(glm::distance(horse->transform().position(), horseStart), 0, 1e-4);
}

// ---- the results screen over the horse's restart ----------------------------------------------------------

class ResultsScreenTest : public LevelFlowTest {
protected:
    // Wins level_01 with two flips (the bronze medal it needs) and waits for the
    // horse's run to restart the level.
    void WinAndLetTheHorseRestart() {
        ASSERT_NO_FATAL_FAILURE(Load("level_01"));
        Tap({{1.0, 1.8}});
        ASSERT_TRUE(PlayUntilMounted());
        // Checked before the horse's restart, because a restart puts flipCount back to 0.
        ASSERT_GE(Controller().flipCount, 1);
        SceneObject* panel = &Controller().victoryPanel->object();
        ASSERT_TRUE(PlayFor(3, [&] { return panel->activeInHierarchy(); }));
        ASSERT_TRUE(PlayFor(7, [] { return GameController::instance.Get()->restartCount == 1; }));
    }
    SceneObject& Panel() { return Controller().victoryPanel->object(); }
    // The controller holds the panel under a more general type. The cast to a reference throws if
    // the panel is of another kind, so the test fails there and does not go on with a null
    // pointer.
    Button& NextLevel() { return *dynamic_cast<VictoryPanel&>(*Controller().victoryPanel.Get()).nextLevel.Get(); }
};

TEST_F(ResultsScreenTest, StaysOpenWhileTheLevelRestartsBehindItAndLeadsToTheNextLevel) {
    ASSERT_NO_FATAL_FAILURE(WinAndLetTheHorseRestart());
    // Checked after the restart has happened, so the restart itself must leave the panel open and
    // its button usable.
    EXPECT_TRUE(Panel().activeInHierarchy());
    EXPECT_TRUE(NextLevel().IsInteractable());
    NextLevel().Click();
    runner.RunFrame();
    EXPECT_EQ(engine.scenes().activeScene().name(), "level_02");
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 1);
}

TEST_F(ResultsScreenTest, ClosesWhenThePlayerStartsTheLevelAgain) {
    ASSERT_NO_FATAL_FAILURE(WinAndLetTheHorseRestart());
    runner.RunFrames(30);
    Tap();
    // A single frame after the tap is enough time for the panel to close.
    runner.RunFrame();
    EXPECT_FALSE(Panel().activeInHierarchy());
}

// ---- scenery ---------------------------------------------------------------------------------------------------

TEST_F(LevelFlowTest, TheFirstSceneryBlockMovesToTheFrontOnceTheRiderHasLeftIt) {
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    RepeaterManager* scenery = RepeaterManager::instance.Get();
    ASSERT_EQ(scenery->repeaters.size(), 4u);
    const float x0 = scenery->startPoses[0].x;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(scenery->repeaters[i]->transform().position().x, x0 + 50.0f * i, 1e-4) << "block " << i;
    ObjectRepeater* first = scenery->repeaters[0].Get();
    // The block's end is its centre plus half its length plus its offset. With a length of 50 and
    // no offset that is x0 + 25.
    const float firstEnd = x0 + first->distanceToRepeat * 0.5f + first->offset.x;

    Tap();
    // Every kicked part of the rider is past the first block's end.
    ASSERT_TRUE(PlayFor(10, [&] {
        // Only muscles on the kicked layer count, and those without a body are skipped. One such
        // part still behind the line keeps the wait going, as the block has not been left until
        // the last part is out.
        for (auto& m : Rider().puppet->muscles)
            if (m.rigidbody && m.rigidbody->object().layer() == layers::kKicked &&
                m.rigidbody->transform().position().x < firstEnd + 1.0f)
                return false;
        return true;
    }));
    const float delay = scenery->setNextPosDelay;
    // Stops half a second before the delay would end. The 60 frames that follow then reach half a
    // second past it, so the move is caught between the two checks.
    runner.RunFrames(static_cast<int>((delay - 0.5f) * 60));
    EXPECT_NEAR(first->transform().position().x, x0, 1e-4) << "the delay has not passed";
    runner.RunFrames(60);
    // Four blocks of 50 make 200: the first block lands one length behind the last, which stands
    // at x0 + 150.
    EXPECT_NEAR(first->transform().position().x, x0 + 200, 1e-4);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(scenery->repeaters[i]->transform().position().x, x0 + 50.0f * i, 1e-4) << "block " << i;
}

TEST_F(LevelFlowTest, LeavingTheFirstSceneryBlockBeforeTheLevelStartsMovesNothing) {
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    RepeaterManager* scenery = RepeaterManager::instance.Get();
    ObjectRepeater* first = scenery->repeaters[0].Get();
    const float x0 = first->transform().position().x;
    // A body on the rider's kicked layer, inside the first block.
    SceneObject* probe = CreateObject("Probe");
    probe->SetLayer(layers::kKicked);
    probe->transform().SetPosition({x0 + 20, 5, 0});
    // The probe needs a collider and a body for the block to notice it. Being kinematic, it stays
    // where the test puts it.
    probe->AddComponent<SphereCollider>()->radius = 0.3f;
    probe->AddComponent<Rigidbody>()->SetKinematic(true);
    // A few physics steps for the entry to register, since a body that never entered cannot leave.
    runner.RunFrames(5);

    probe->transform().SetPosition({x0 + 30, 5, 0});  // out of the block, while the rider waits
    runner.RunFrames(60 * 7);
    EXPECT_NEAR(first->transform().position().x, x0, 1e-4);

    // The same leave once the level has started moves the block.
    probe->transform().SetPosition({x0 + 20, 5, 0});
    runner.RunFrames(5);
    Tap();
    // The exit must come after the start has taken effect, so the test waits for the flag and does
    // not rely on the tap alone.
    ASSERT_TRUE(PlayFor(2, [] { return GameController::instance.Get()->isGameStarted; }));
    probe->transform().SetPosition({x0 + 30, 5, 0});
    // The delay plus 5 frames of slack, counted from the probe's exit. With the same probe and the
    // same path as before, the started level is the difference that makes the block move.
    runner.RunFrames(static_cast<int>(scenery->setNextPosDelay * 60) + 5);
    EXPECT_NEAR(first->transform().position().x, x0 + 200, 1e-4);
}

}  // namespace
}  // namespace rf
