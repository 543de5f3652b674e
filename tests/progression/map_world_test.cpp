// A map world on its own: its stage slots found below it by depth, its
// stages kept in order under the stage container, anything else moved out of
// the container, and its slots matched to the catalogue world.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "progression/map_world.h"
#include "progression/world_stage.h"

namespace rf {
namespace {

// Exercises a World component that arranges stages below it, without loading a map scene. The
// fixture builds a world with an empty container, and the tests add stages at chosen depths and
// parents. They fill the slot list by hand, then call a method or run a frame and compare the
// slots or the container's child order.
class MapWorldTest : public ::testing::Test {
protected:
    MapWorldTest() {
        SceneObject* o = CreateObject("World");
        container = CreateObject("StagesContainer", &o->transform());
        world = o->AddComponent<World>();
    }
    WorldStage* Stage(const char* name, float z, Transform* parent) {
        SceneObject* s = CreateObject(name, parent);
        s->transform().SetLocalPosition({0, 0, z});
        return s->AddComponent<WorldStage>();
    }
    std::vector<std::string> ContainerOrder() const {
        std::vector<std::string> out;
        for (Transform* c : container->transform().children()) out.push_back(c->object().name());
        return out;
    }

    // The runner is constructed from the engine, so the engine has to be declared first.
    Engine engine;
    HeadlessRunner runner{engine};
    SceneObject* container = nullptr;
    World* world = nullptr;
};

TEST_F(MapWorldTest, AutoFindStagesFillsTheSlotsByRisingDepth) {
    Stage("far", 9, &world->transform());
    WorldStage* near = Stage("near", 1, &container->transform());
    WorldStage* middle = Stage("middle", 4, &world->transform());
    // Two slots for three stages at depths 1, 4 and 9: the two nearest fill them and "far" is left
    // out. Creation order and parents are mixed so that neither can produce the expected result.
    world->stages.assign(2, {});
    world->AutoFindStages();
    ASSERT_EQ(world->stages.size(), 2u) << "as far as both lengths allow";
    EXPECT_EQ(world->stages[0].Get(), near);
    EXPECT_EQ(world->stages[1].Get(), middle);
}

TEST_F(MapWorldTest, TheContainerHoldsTheListedStagesInOrderAndNothingElse) {
    EXPECT_EQ(world->stagesContainer.Get(), container) << "found by its name";
    WorldStage* a = Stage("a", 0, &world->transform());
    WorldStage* b = Stage("b", 1, &container->transform());
    Stage("unlisted", 2, &container->transform());
    CreateObject("prop", &container->transform());
    // The empty slot between the two stages must leave no gap or entry in the container.
    world->stages = {b, {}, a};
    runner.RunFrame();
    EXPECT_EQ(ContainerOrder(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(world->transform().Find("unlisted")->object().name(), "unlisted") << "moved back under the world";
    EXPECT_NE(world->transform().Find("prop"), nullptr);
    world->stages = {a, b};
    runner.RunFrame();
    EXPECT_EQ(ContainerOrder(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(MapWorldTest, InitMatchesTheSlotCountToTheCatalogueWorld) {
    WorldStage* a = Stage("a", 0, &container->transform());
    WorldScriptable three;
    three.scenes.resize(3);
    struct Case {
        std::vector<Weak<WorldStage>> before;
        size_t after;
        bool kept;  // the filled slot survives
    };
    // Three scenes need three slots. A list of three is left as it is, while lists of one and of
    // four are replaced, losing even the stage in slot 0.
    for (const Case& c : {Case{{a, {}, {}}, 3, true}, Case{{a}, 3, false}, Case{{a, {}, {}, {}}, 3, false}}) {
        world->stages = c.before;
        world->Init(three);
        EXPECT_EQ(world->stages.size(), c.after);
        EXPECT_EQ(world->stages[0].Get() == a, c.kept);
    }
}

}  // namespace
}  // namespace rf
