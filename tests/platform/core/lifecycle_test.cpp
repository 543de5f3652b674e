// Lifecycle hooks, handles, destroy, scenes and prefabs of the engine core.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "tests/support/probe.h"

namespace rf {
namespace {

using test::Journal;
using test::Probe;
using Lines = std::vector<std::string>;

Lines Filter(const Lines& in, const std::string& hook) {
    Lines out;
    for (const auto& l : in)
        if (l.size() > hook.size() && l.compare(l.size() - hook.size(), hook.size(), hook) == 0) out.push_back(l);
    return out;
}

class CoreTest : public ::testing::Test {
protected:
    Journal journal;  // outlives the engine: probes write to it while it shuts down
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(CoreTest, ParentAndChildCreatedInOneFrameRunHooksParentFirst) {
    // The child is built before its parent is given a component: creation
    // hooks follow creation, every later hook follows the tree.
    SceneObject* parent = CreateObject("parent");
    SceneObject* child = CreateObject("child", &parent->transform());
    child->AddComponent<Probe>(journal, "child");
    parent->AddComponent<Probe>(journal, "parent");
    EXPECT_EQ(journal.Take(), (Lines{"child.create", "child.enable", "parent.create", "parent.enable"}));

    runner.RunFrame();  // 1/60 s: no physics step yet
    EXPECT_EQ(journal.Take(), (Lines{"parent.first", "child.first", "parent.frame", "child.frame",
                                     "parent.after", "child.after"}));
    runner.RunFrame();  // accumulated 2/60 s >= 0.02: one physics step before the frame hooks
    EXPECT_EQ(journal.Take(),
              (Lines{"parent.step", "child.step", "parent.frame", "child.frame", "parent.after", "child.after"}));
}

TEST_F(CoreTest, PhysicsStepsFollowScaledTimeAtFiftyPerSecond) {
    CreateObject("o")->AddComponent<Probe>(journal, "o");
    runner.RunFrames(60);
    EXPECT_EQ(Filter(journal.Take(), ".step").size(), 50u);
    Time::SetTimeScale(0.5f);
    runner.RunFrames(60);
    EXPECT_EQ(Filter(journal.Take(), ".step").size(), 25u);
    Time::SetTimeScale(0);
    runner.RunFrames(60);
    EXPECT_TRUE(Filter(journal.Take(), ".step").empty());
}

TEST_F(CoreTest, InactiveObjectWaitsForActivationBeforeCreation) {
    SceneObject* o = CreateObject("template");
    o->SetActive(false);
    o->AddComponent<Probe>(journal, "t");
    runner.RunFrames(2);
    EXPECT_TRUE(journal.Take().empty());
    o->SetActive(true);
    EXPECT_EQ(journal.Take(), (Lines{"t.create", "t.enable"}));
    runner.RunFrame();
    EXPECT_EQ(journal.Take().front(), "t.first");
    o->SetActive(false);
    EXPECT_EQ(journal.Take(), (Lines{"t.disable"}));
    runner.RunFrame();
    EXPECT_TRUE(journal.Take().empty());
}

TEST_F(CoreTest, DisablingAComponentSkipsItsFrameHooks) {
    Probe* p = CreateObject("o")->AddComponent<Probe>(journal, "o");
    runner.RunFrame();
    journal.Take();
    p->SetEnabled(false);
    runner.RunFrame();
    EXPECT_EQ(journal.Take(), (Lines{"o.disable"}));
    p->SetEnabled(true);
    runner.RunFrame();
    EXPECT_EQ(journal.Take(), (Lines{"o.enable", "o.step", "o.frame", "o.after"}));
}

TEST_F(CoreTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    SceneObject* parent = CreateObject("parent");
    SceneObject* child = CreateObject("child", &parent->transform());
    child->AddComponent<Probe>(journal, "child");
    Weak<SceneObject> weakParent(parent), weakChild(child);
    runner.RunFrame();
    journal.Take();

    Destroy(parent);
    EXPECT_TRUE(weakChild.Get());  // still there until the frame ends
    EXPECT_TRUE(child->IsDestroyRequested());
    runner.RunFrame();
    EXPECT_EQ(journal.Take(), (Lines{"child.disable", "child.destroyed"}));
    EXPECT_FALSE(weakParent.Get());
    EXPECT_FALSE(weakChild.Get());
    EXPECT_EQ(engine.FindObject("child"), nullptr);
}

TEST_F(CoreTest, StaleHandleNeverResolvesToANewOccupant) {
    SceneObject* a = CreateObject("a");
    Weak<SceneObject> weakA(a);
    Destroy(a);
    engine.FlushDestroys();
    SceneObject* b = CreateObject("b");  // likely reuses a's slot
    EXPECT_EQ(weakA.Get(), nullptr);
    EXPECT_EQ(Weak<SceneObject>(b).Get(), b);
}

TEST_F(CoreTest, TransformsParentWithAndWithoutKeepingTheWorldPose) {
    SceneObject* a = CreateObject("a");
    SceneObject* b = CreateObject("b");
    a->transform().SetPosition({10, 0, 0});
    a->transform().SetEulerAngles({0, 0, 90});
    b->transform().SetPosition({10, 5, 0});

    b->transform().SetParent(&a->transform(), true);
    EXPECT_NEAR(glm::distance(b->transform().position(), glm::vec3(10, 5, 0)), 0, 1e-5);
    EXPECT_NEAR(glm::distance(b->transform().localPosition(), glm::vec3(5, 0, 0)), 0, 1e-5);

    b->transform().SetParent(nullptr, true);
    b->transform().SetLocalPosition({1, 0, 0});
    b->transform().SetParent(&a->transform(), false);  // keeps local (1,0,0): world is 10 + rot90*(1,0,0)
    EXPECT_NEAR(glm::distance(b->transform().position(), glm::vec3(10, 1, 0)), 0, 1e-5);
    EXPECT_NEAR(b->transform().eulerAngles().z, 90, 1e-3);

    a->transform().SetEulerAngles({0, 0, 0});
    EXPECT_NEAR(glm::distance(b->transform().position(), glm::vec3(11, 0, 0)), 0, 1e-5);
}

// A transform remembers its world pose between moves. Whatever moves, in
// whichever order it was last read, a grandchild three levels down reports
// the pose its chain of local poses makes now.
TEST_F(CoreTest, AGrandchildsWorldPoseFollowsEveryMoveAboveIt) {
    SceneObject* other = CreateObject("other");
    other->transform().SetLocalPosition({0, 7, 0});
    SceneObject* root = CreateObject("root");
    SceneObject* mid = CreateObject("mid", &root->transform());
    SceneObject* leaf = CreateObject("leaf", &mid->transform());
    root->transform().SetLocalPosition({1, 0, 0});
    mid->transform().SetLocalPosition({0, 2, 0});
    leaf->transform().SetLocalPosition({0, 0, 3});
    Transform& r = root->transform();
    Transform& m = mid->transform();
    Transform& l = leaf->transform();

    // The pose from the local poses alone, without anything remembered.
    auto expected = [&] {
        glm::mat4 world(1);
        std::vector<const Transform*> chain;
        for (const Transform* t = &l; t; t = t->parent()) chain.insert(chain.begin(), t);
        for (const Transform* t : chain)
            world = world * glm::translate(glm::mat4(1), t->localPosition()) * glm::mat4_cast(t->localRotation()) *
                    glm::scale(glm::mat4(1), t->localScale());
        return glm::vec3(world[3]);
    };
    struct Move {
        const char* what;
        std::function<void()> apply;
    };
    const Move moves[] = {
        {"root moves", [&] { r.SetLocalPosition({4, 0, 0}); }},
        {"mid turns", [&] { m.SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))); }},
        {"root grows", [&] { r.SetLocalScale({2, 2, 2}); }},
        {"root turns by degrees", [&] { r.Rotate({0, 0, 90}); }},
        {"mid placed in the world", [&] { m.SetPosition({5, 5, 5}); }},
        {"root under another", [&] { r.SetParent(&other->transform(), false); }},
        {"the other moves", [&] { other->transform().SetPosition({0, -3, 1}); }},
        {"mid leaves, keeping its pose", [&] { m.SetParent(nullptr, true); }},
        {"mid back under root", [&] { m.SetParent(&r, false); }},
    };
    for (const Move& move : moves) {
        (void)l.position();  // read before the move, so the old pose is remembered
        (void)m.rotation();
        move.apply();
        EXPECT_NEAR(glm::distance(l.position(), expected()), 0, 1e-4) << move.what;
        EXPECT_NEAR(glm::distance(glm::vec3(l.localToWorldMatrix()[3]), expected()), 0, 1e-4) << move.what;
        glm::quat q = l.localRotation();
        for (const Transform* t = l.parent(); t; t = t->parent()) q = t->localRotation() * q;
        EXPECT_NEAR(std::abs(glm::dot(l.rotation(), glm::normalize(q))), 1, 1e-5) << move.what;
    }
}

// A setter given the pose a transform already holds, bit for bit, moves
// nothing: what was worked out below it stays, and its world pose version
// stands. A real change still reaches everything under it, and children
// placed in world space under a moved parent land where asked (the parent's
// inverse is worked out again).
TEST_F(CoreTest, ASetterThatChangesNothingKeepsTheWorldPoseAndARealChangeReachesTheChildren) {
    SceneObject* parent = CreateObject("parent");
    SceneObject* a = CreateObject("a", &parent->transform());
    SceneObject* b = CreateObject("b", &parent->transform());
    Transform& p = parent->transform();
    p.SetLocalPosition({1, 2, 3});
    const glm::quat turn = glm::angleAxis(glm::radians(30.0f), glm::vec3(0.2f, 0.1f, 1));
    p.SetLocalRotation(turn);
    p.SetLocalScale({2, 2, 2});
    (void)a->transform().localToWorldMatrix();
    const uint64_t before = a->transform().worldPoseVersion();
    const struct {
        const char* what;
        std::function<void()> apply;
    } same[] = {
        {"the same local position", [&] { p.SetLocalPosition(p.localPosition()); }},
        {"the same local rotation", [&] { p.SetLocalRotation(turn); }},
        {"the same local scale", [&] { p.SetLocalScale(p.localScale()); }},
        {"the same world rotation of a root", [&] { p.SetRotation(turn); }},
        {"the same world position of a root", [&] { p.SetPosition(p.localPosition()); }},
        {"a child's same local rotation", [&] { a->transform().SetLocalRotation(a->transform().localRotation()); }},
    };
    for (const auto& s : same) {
        s.apply();
        EXPECT_EQ(a->transform().worldPoseVersion(), before) << s.what;
    }

    for (const glm::vec3 at : {glm::vec3(0, 0, 0), glm::vec3(-4, 1, 9)}) {
        p.SetLocalPosition(at);
        EXPECT_NE(a->transform().worldPoseVersion(), before);
        // Two children placed in the world one after the other use the parent's
        // inverse as it is now.
        a->transform().SetPosition({5, 5, 5});
        b->transform().SetPosition({-5, 0, 5});
        EXPECT_NEAR(glm::distance(a->transform().position(), glm::vec3(5, 5, 5)), 0, 1e-4);
        EXPECT_NEAR(glm::distance(b->transform().position(), glm::vec3(-5, 0, 5)), 0, 1e-4);
        EXPECT_NEAR(glm::distance(a->transform().InverseTransformPoint({5, 5, 5}), glm::vec3(0)), 0, 1e-4);
    }
}

TEST_F(CoreTest, SiblingOrderDecidesHookOrder) {
    SceneObject* root = CreateObject("root");
    SceneObject* first = CreateObject("first", &root->transform());
    SceneObject* second = CreateObject("second", &root->transform());
    first->AddComponent<Probe>(journal, "first");
    second->AddComponent<Probe>(journal, "second");
    second->transform().SetAsFirstSibling();
    EXPECT_EQ(second->transform().GetSiblingIndex(), 0);
    EXPECT_EQ(root->transform().GetChild(1), &first->transform());
    runner.RunFrame();
    EXPECT_EQ(Filter(journal.Take(), ".frame"), (Lines{"second.frame", "first.frame"}));
}

// The frame loop walks only components that have had their first frame: one
// under an object kept inactive since it was built (a hidden panel's parts)
// is off the hook lists, and joins them in its place in the tree once it
// starts.
TEST_F(CoreTest, ComponentsNeverStartedStayOffTheHookListsUntilTheyStart) {
    SceneObject* a = CreateObject("a");
    SceneObject* hidden = CreateObject("hidden");
    SceneObject* c = CreateObject("c");
    hidden->SetActive(false);
    Probe* pa = a->AddComponent<Probe>(journal, "a");
    Probe* pb = CreateObject("b", &hidden->transform())->AddComponent<Probe>(journal, "b");
    Probe* pc = c->AddComponent<Probe>(journal, "c");
    runner.RunFrames(3);
    Scene& scene = engine.scenes().activeScene();
    for (const uint32_t hook : {kHookFrame, kHookAfterFrame, kHookPhysicsStep})
        EXPECT_EQ(scene.ComponentsWanting(hook), (std::vector<SceneComponent*>{pa, pc})) << hook;
    journal.Take();

    hidden->SetActive(true);
    EXPECT_EQ(journal.Take(), (Lines{"b.create", "b.enable"}));
    runner.RunFrame();
    const Lines frame = journal.Take();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.front(), "b.first");
    EXPECT_EQ(Filter(frame, ".frame"), (Lines{"a.frame", "b.frame", "c.frame"}));
    EXPECT_EQ(scene.ComponentsWanting(kHookFrame), (std::vector<SceneComponent*>{pa, pb, pc}));

    // Hidden again after it started, it stays listed and is skipped while hidden.
    hidden->SetActive(false);
    runner.RunFrame();
    EXPECT_EQ(Filter(journal.Take(), ".frame"), (Lines{"a.frame", "c.frame"}));
    hidden->SetActive(true);
    runner.RunFrame();
    EXPECT_EQ(Filter(journal.Take(), ".frame"), (Lines{"a.frame", "b.frame", "c.frame"}));
}

// A component that turns out not to override a hook leaves that hook's list
// alone and keeps its place on the others; one that starts later joins every
// list it overrides in its place in the tree.
class FrameOnly : public SceneComponent {
public:
    void OnFrame() override {}
};

TEST_F(CoreTest, HookListsFollowForgottenHooksAndLateStartsInTreeOrder) {
    SceneObject* x = CreateObject("x");
    Probe* px = x->AddComponent<Probe>(journal, "x");
    FrameOnly* fy = CreateObject("y")->AddComponent<FrameOnly>();
    Probe* pz = CreateObject("z")->AddComponent<Probe>(journal, "z");
    runner.RunFrames(2);
    Scene& scene = engine.scenes().activeScene();
    EXPECT_EQ(scene.ComponentsWanting(kHookFrame), (std::vector<SceneComponent*>{px, fy, pz}));
    EXPECT_EQ(scene.ComponentsWanting(kHookAfterFrame), (std::vector<SceneComponent*>{px, pz}));

    FrameOnly* fw = CreateObject("w", &x->transform())->AddComponent<FrameOnly>();
    Probe* pv = CreateObject("v", &x->transform())->AddComponent<Probe>(journal, "v");
    runner.RunFrames(2);
    EXPECT_EQ(scene.ComponentsWanting(kHookFrame), (std::vector<SceneComponent*>{px, fw, pv, fy, pz}));
    EXPECT_EQ(scene.ComponentsWanting(kHookAfterFrame), (std::vector<SceneComponent*>{px, pv, pz}));
    EXPECT_EQ(scene.ComponentsWanting(kHookFrame), (std::vector<SceneComponent*>{px, fw, pv, fy, pz}))
        << "asked again, a list stands as it was";
}

TEST_F(CoreTest, EulerAnglesRoundTrip) {
    const glm::vec3 cases[] = {{0, 0, 0}, {0, 0, 90}, {30, 45, 60}, {10, 200, 350}, {0, 0, 270}};
    for (const glm::vec3& e : cases) {
        const glm::quat q = EulerToQuat(e);
        const glm::quat back = EulerToQuat(QuatToEuler(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5) << e.x << "," << e.y << "," << e.z;
    }
}

TEST_F(CoreTest, FocusLossAndQuitReachEveryComponent) {
    CreateObject("o")->AddComponent<Probe>(journal, "o");
    runner.RunFrame();
    journal.Take();
    engine.FocusChanged(false);
    engine.Quit();
    EXPECT_EQ(journal.Take(), (Lines{"o.unfocus", "o.quit"}));
    EXPECT_TRUE(engine.quitRequested());
}

// Saved state (the store is one) commits at the end of every frame and at
// shutdown, and saves on focus loss and quit; the engine knows only the two calls.
struct SavedStateCalls {
    static inline int commits = 0, saves = 0;
};

TEST(CoreSavedState, CommitsEveryFrameAndAtShutdownAndSavesOnFocusLossAndQuit) {
    Engine::RegisterSavedState({[] { ++SavedStateCalls::commits; }, [] { ++SavedStateCalls::saves; }});
    {
        Engine engine;
        HeadlessRunner runner(engine);
        runner.RunFrames(3);
        EXPECT_EQ(SavedStateCalls::commits, 3);
        EXPECT_EQ(SavedStateCalls::saves, 0);
        engine.FocusChanged(true);
        EXPECT_EQ(SavedStateCalls::saves, 0) << "regaining focus saves nothing";
        engine.FocusChanged(false);
        engine.Quit();
        EXPECT_EQ(SavedStateCalls::saves, 2);
        EXPECT_EQ(SavedStateCalls::commits, 3);
    }
    EXPECT_EQ(SavedStateCalls::commits, 4) << "the engine's shutdown commits once more";
}

// ---- edits during a hook pass ---------------------------------------------------------

// Runs `edit` from its first OnFrame (once).
class Editor : public SceneComponent {
public:
    explicit Editor(std::function<void()> edit) : edit_(std::move(edit)) {}
    void OnFrame() override {
        if (auto edit = std::exchange(edit_, nullptr)) edit();
    }

private:
    std::function<void()> edit_;
};

// What a hook changes while the frame loop walks a hook list waits: a
// component added or a hook forgotten joins the next pass, an object
// destroyed is skipped at once and freed at the end of the frame.
TEST_F(CoreTest, EditsDuringAPassTakeEffectFromTheNextPass) {
    SceneObject* doomed = nullptr;
    CreateObject("editor")->AddComponent<Editor>([&] {
        CreateObject("late")->AddComponent<Probe>(journal, "late");
        CreateObject("plain")->AddComponent<SceneComponent>();  // forgets its hooks on its first pass
        Destroy(doomed);
    });
    doomed = CreateObject("doomed");
    doomed->AddComponent<Probe>(journal, "doomed");
    CreateObject("last")->AddComponent<Probe>(journal, "last");
    runner.RunFrame();
    EXPECT_EQ(Filter(journal.Take(), ".frame"), (Lines{"last.frame"}));
    runner.RunFrame();
    EXPECT_EQ(Filter(journal.Take(), ".frame"), (Lines{"last.frame", "late.frame"}));
    EXPECT_EQ(engine.FindObject("doomed"), nullptr);
}

// An edit that would rebuild the list being walked or free what it holds is
// caught where it happens, not by a crash later in the walk.
TEST(CoreDeathTest, EditsThatWouldBreakAWalkedHookListAssert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<void(Engine&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"destroys flushed inside a pass",
         [](Engine& engine) {
             Destroy(CreateObject("victim"));
             engine.FlushDestroys();
         },
         "destroys were flushed while the frame loop walks a hook list"},
        {"a nested pass over the same hook after a change",
         [](Engine& engine) {
             CreateObject("late")->AddComponent<Editor>(nullptr);
             engine.Frame(1.0 / 60.0);
         },
         "a hook list was rebuilt while the frame loop walks it"},
        {"the scene swapped inside a pass",
         [](Engine& engine) {
             engine.scenes().SetBuildList({{"Other", nullptr}});
             engine.scenes().LoadScene("Other");
             engine.scenes().ApplyPendingLoad();
         },
         "a scene was unloaded while the frame loop walks its hook lists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                Engine engine;
                HeadlessRunner runner(engine);
                CreateObject("editor")->AddComponent<Editor>([&] { c.edit(engine); });
                runner.RunFrame();
            },
            c.message);
    }
}

// ---- scenes -------------------------------------------------------------------------

class SceneTest : public CoreTest {
protected:
    void SetUp() override {
        auto named = [this](const std::string& n) {
            return SceneDef{n, [this, n](Scene&) {
                                built.push_back(n);
                                CreateObject(n + "-object")->AddComponent<Probe>(journal, n);
                            }};
        };
        engine.scenes().SetBuildList({named("Start"), named("Map"), named("level_a")});
        engine.scenes().sceneLoaded.AddListener([this](Scene& s) { loaded.push_back(s.name()); });
    }
    std::vector<std::string> built, loaded;
};

TEST_F(SceneTest, LoadByNameAndIndexReplacesTheSceneNextFrame) {
    ASSERT_TRUE(engine.scenes().LoadScene("Map"));
    EXPECT_TRUE(built.empty());
    runner.RunFrame();
    EXPECT_EQ(engine.scenes().activeScene().name(), "Map");
    EXPECT_EQ(engine.scenes().activeScene().buildIndex(), 1);
    ASSERT_NE(engine.FindObject("Map-object"), nullptr);

    ASSERT_TRUE(engine.scenes().LoadScene(2));
    runner.RunFrame();
    EXPECT_EQ(engine.FindObject("Map-object"), nullptr);
    ASSERT_NE(engine.FindObject("level_a-object"), nullptr);
    EXPECT_EQ(loaded, (Lines{"Map", "level_a"}));
    EXPECT_NE(engine.FindObjectOfType<Probe>(), nullptr);
}

TEST_F(SceneTest, UnknownSceneIsAnErrorAndChangesNothing) {
    LogCapture log;
    EXPECT_FALSE(engine.scenes().LoadScene("Nowhere"));
    EXPECT_FALSE(engine.scenes().LoadScene(7));
    EXPECT_EQ(engine.scenes().LoadSceneAsync(-1), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 3u);
    EXPECT_TRUE(log.Contains("Nowhere"));
    runner.RunFrame();
    EXPECT_TRUE(built.empty());
}

TEST_F(SceneTest, PersistentObjectsSurviveSceneChanges) {
    engine.scenes().LoadScene("Start");
    runner.RunFrame();
    SceneObject* keeper = CreateObject("keeper");
    keeper->AddComponent<Probe>(journal, "keeper");
    keeper->MakePersistent();
    EXPECT_TRUE(keeper->IsPersistent());
    engine.scenes().LoadScene("Map");
    runner.RunFrames(2);
    EXPECT_EQ(engine.FindObject("keeper"), keeper);
    EXPECT_EQ(engine.FindObject("Start-object"), nullptr);
    EXPECT_EQ(engine.FindObjectsOfType<Probe>().size(), 2u);  // keeper + Map's
}

TEST_F(SceneTest, BackgroundLoadHeldAtProgressThenReleased) {
    engine.scenes().LoadScene("Start");
    runner.RunFrame();
    auto op = engine.scenes().LoadSceneAsync("level_a");
    ASSERT_NE(op, nullptr);
    op->allowSceneActivation = false;
    bool completed = false;
    op->completed.AddListener([&] { completed = true; });
    runner.RunFrames(30);
    EXPECT_GE(op->progress(), 0.85f);
    EXPECT_LT(op->progress(), 1.0f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(engine.scenes().activeScene().name(), "Start");
    EXPECT_FALSE(completed);

    op->allowSceneActivation = true;
    runner.RunFrame();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_TRUE(completed);
    EXPECT_EQ(engine.scenes().activeScene().name(), "level_a");
    EXPECT_EQ(loaded.back(), "level_a");
}

// ---- prefabs -----------------------------------------------------------------------

struct Counter : SceneComponent {
    int value = 0;      // kept by a copy
    int scratch = 0;    // not kept
    bool createdWithValue = false;
    void OnCreate() override { createdWithValue = value != 0; }
    void CopyFrom(const SceneComponent& o) override { value = static_cast<const Counter&>(o).value; }
};

TEST_F(CoreTest, CloneRebuildsThePrefabAndCopiesKeptFields) {
    auto prefab = Prefab::Make("rider", [](SceneObject& root) {
        root.AddComponent<Counter>();
        CreateObject("arm", &root.transform())->AddComponent<Counter>();
    });
    SceneObject* original = prefab->Instantiate();
    original->GetComponent<Counter>()->value = 7;
    original->GetComponent<Counter>()->scratch = 3;
    original->transform().SetPosition({1, 2, 3});

    SceneObject* copy = Clone(*original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->name(), "rider");
    EXPECT_EQ(copy->transform().childCount(), 1);
    auto* c = copy->GetComponent<Counter>();
    EXPECT_EQ(c->value, 7);
    EXPECT_EQ(c->scratch, 0);
    EXPECT_TRUE(c->createdWithValue);  // fields are copied before the copy's creation hook
    EXPECT_NEAR(glm::distance(copy->transform().position(), glm::vec3(1, 2, 3)), 0, 1e-6);

    LogCapture log;
    SceneObject* loose = CreateObject("loose");
    EXPECT_EQ(Clone(*loose), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "loose"));
}

// Component lookups remember, per class, whether it is the type asked for
// and where that part lies in it: asked again, the same class answers the
// same, also when the asked-for part is not at the start of the object.
struct Tally {
    virtual ~Tally() = default;
    int count = 0;
};
struct Spinner : SceneComponent {};
struct TalliedSpinner : Tally, Spinner {};  // its Spinner part lies after its Tally part
struct Wheel : SceneComponent {};

TEST_F(CoreTest, ComponentLookupsAnswerTheSameEveryTimeWhereverThePartLies) {
    SceneObject* o = CreateObject("o");
    auto* wheel = o->AddComponent<Wheel>();
    auto* tallied = o->AddComponent<TalliedSpinner>();
    SceneObject* plain = CreateObject("plain");
    auto* spinner = plain->AddComponent<Spinner>();
    ASSERT_NE(static_cast<void*>(static_cast<Spinner*>(tallied)), static_cast<void*>(tallied));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(o->GetComponent<Spinner>(), static_cast<Spinner*>(tallied));
        EXPECT_EQ(o->GetComponent<TalliedSpinner>(), tallied);
        EXPECT_EQ(o->GetComponent<Wheel>(), wheel);
        EXPECT_EQ(plain->GetComponent<Spinner>(), spinner);
        EXPECT_EQ(plain->GetComponent<TalliedSpinner>(), nullptr);
        EXPECT_EQ(plain->GetComponent<Wheel>(), nullptr);
        EXPECT_EQ(o->GetComponents<SceneComponent>().size(), 2u);
        std::vector<Spinner*> spinners;
        o->ForEachComponent<Spinner>([&](Spinner* s) { spinners.push_back(s); });
        EXPECT_EQ(spinners, std::vector<Spinner*>{tallied});
    }
}

// A copy finds its own part in the place the original's reference points at.
TEST_F(CoreTest, CounterpartInFindsTheCopysOwnPartInTheSamePlace) {
    auto prefab = Prefab::Make("rider", [](SceneObject& root) {
        SceneObject* body = CreateObject("body", &root.transform());
        CreateObject("head", &body->transform());
        CreateObject("pelvis", &body->transform());
    });
    SceneObject* original = prefab->Instantiate();
    SceneObject* copy = Clone(*original);
    ASSERT_NE(copy, nullptr);
    const SceneObject& body = original->transform().GetChild(0)->object();
    const SceneObject& originalPelvis = body.transform().GetChild(1)->object();
    SceneObject* found = CounterpartIn(*copy, *original, &originalPelvis);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, &originalPelvis);
    EXPECT_EQ(found->name(), "pelvis");
    EXPECT_TRUE(found->transform().IsChildOf(copy->transform()));
    EXPECT_EQ(CounterpartIn(*copy, *original, original), copy) << "the root maps to the root";

    SceneObject* outside = CreateObject("camera");
    EXPECT_EQ(CounterpartIn(*copy, *original, outside), nullptr) << "not a part of the original";
    EXPECT_EQ(CounterpartIn(*copy, *original, nullptr), nullptr);
    // A place the copy's tree does not have.
    CreateObject("extra", &original->transform());
    EXPECT_EQ(CounterpartIn(*copy, *original, &original->transform().GetChild(1)->object()), nullptr);
}

}  // namespace
}  // namespace rf
