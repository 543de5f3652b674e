// The ghost of the best run: a win keeps its path and the rider's shape, a
// later win keeps the one with more flips, a defeat keeps nothing, and the
// next attempt flies the kept path beside the rider, with a "BEST n" tag over
// it placed where the camera sees it, unless switched off. A
// stored run that does not read is reported and replaced, never trusted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/ghost_run.h"
#include "game/player_controller.h"
#include "platform/core/log.h"
#include "platform/render/camera.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

// Seconds after the start tap during which the screen is held: a gold win of level_01.
const std::vector<std::pair<double, double>> kGoldHolds{{0.367, 1.750}, {2.317, 3.717}, {4.183, 5.417}, {6.050, 7.900}};
// A win with fewer flips.
const std::vector<std::pair<double, double>> kBronzeHolds{{0.367, 1.750}, {2.317, 3.717}};

class GhostRunTest : public test::LevelSceneFixture {
protected:
    // One attempt from the start tap with the given holds; true when won.
    bool Attempt(const std::vector<std::pair<double, double>>& holds) {
        const uint64_t tap = runner.frame() + 1;
        for (const auto& [a, b] : holds)
            runner.input().HoldFrames(tap + static_cast<uint64_t>(std::lround(a * 60)),
                                      tap + static_cast<uint64_t>(std::lround(b * 60)));
        Tap();
        runner.RunUntil([&] { return Controller().state() == AttemptState::Finished || IsDefeat(Controller().state()); },
                        60 * 20);
        runner.input().Clear();
        return Controller().state() == AttemptState::Finished;
    }
    void Again() {
        Controller().Restart();
        runner.RunFrames(30);
    }
    GhostRider* Ghost() { return engine.FindObjectOfType<GhostRider>(); }
    SceneObject* Figure() { return Find("Ghost"); }
};

TEST_F(GhostRunTest, AWinKeepsItsPathAndABetterWinReplacesIt) {
    Load("level_01");
    ASSERT_TRUE(Attempt(kBronzeHolds));
    std::optional<GhostRun> kept = GhostRun::Load("level_01");
    ASSERT_TRUE(kept);
    const int firstFlips = Controller().flipCount;
    EXPECT_EQ(kept->flips, firstFlips);
    EXPECT_GE(kept->parts.size(), 10u) << "the rider's shape: every muscle";
    EXPECT_GT(kept->path.size(), 60u) << "a path of several seconds";
    const size_t firstLength = kept->path.size();

    Again();
    ASSERT_TRUE(Attempt(kGoldHolds));
    kept = GhostRun::Load("level_01");
    ASSERT_TRUE(kept);
    EXPECT_GT(kept->flips, firstFlips) << "more flips replace the kept run";
    EXPECT_NE(kept->path.size(), firstLength);

    Again();
    ASSERT_TRUE(Attempt(kBronzeHolds));
    EXPECT_GT(GhostRun::Load("level_01")->flips, firstFlips) << "fewer flips leave it";
}

TEST_F(GhostRunTest, ADefeatKeepsNothing) {
    Load("level_01");
    // Held all along, the rider falls into the next pad.
    EXPECT_FALSE(Attempt({{0.2, 20}}));
    EXPECT_FALSE(KeyValueStore::HasKey(GhostRun::KeyFor("level_01")));
}

TEST_F(GhostRunTest, TheNextAttemptFliesTheKeptPathUnlessSwitchedOff) {
    Load("level_01");
    EXPECT_EQ(Figure(), nullptr) << "no ghost before a win";
    ASSERT_TRUE(Attempt(kGoldHolds));
    const GhostRun kept = *GhostRun::Load("level_01");

    Again();
    Tap();
    // BeginGame comes a few frames after the tap; then the ghost follows its path.
    ASSERT_TRUE(runner.RunUntil([&] { return Ghost()->IsFlying(); }, 30));
    runner.RunFrames(60);
    SceneObject* figure = Figure();
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(figure->activeInHierarchy());
    const std::optional<GhostRun::Pose> at = kept.PoseAt(1.0f);
    ASSERT_TRUE(at);
    EXPECT_LT(glm::distance(figure->transform().position(), at->position), 0.3f) << "a second into its path";
    // Its tag rides over it on the HUD, where the camera sees the ghost.
    SceneObject* tag = Find("GhostTag");
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(tag->activeInHierarchy());
    EXPECT_EQ(tag->GetComponentInChildren<Text>()->text, "BEST " + std::to_string(kept.flips));
    const glm::vec3 over = Camera::main()->WorldToScreenPoint(figure->transform().position() + glm::vec3(0, 1.3f, 0));
    const RectF shown = RectOf(tag).screenRect();
    EXPECT_NEAR(shown.center().x, over.x, 2.0f);
    EXPECT_NEAR(shown.min.y, over.y, 2.0f) << "the tag stands on the point above the ghost";
    // Beside the rider, not on it: this attempt holds nothing and flies another way.
    runner.RunFrames(60);
    const glm::vec3 rider = Controller().playerController->baseRigidbody->object().transform().position();
    EXPECT_GT(glm::distance(figure->transform().position(), rider), 0.05f);

    GhostRider::Switch(false);
    runner.RunFrame();
    EXPECT_FALSE(figure->activeInHierarchy()) << "switched off in the options";
    EXPECT_FALSE(tag->activeInHierarchy());
    Again();
    Tap();
    runner.RunFrames(60);
    EXPECT_FALSE(Ghost()->IsFlying());
    GhostRider::Switch(true);
}

TEST(GhostRunRecordTest, ReadsBackWhatItWroteAndRefusesWhatDoesNotRead) {
    GhostRun run;
    run.flips = 7;
    GhostRun::Part part;
    part.shape.kind = ShapeOutline::Kind::Capsule;
    part.shape.radius = 0.1f;
    part.shape.height = 0.5f;
    part.shape.direction = 2;
    part.position = {0, 0.3f, 0};
    run.parts.push_back(part);
    run.path = {{{0, 1, 0}, {1, 0, 0, 0}}, {{1, 2, 0}, glm::angleAxis(0.5f, glm::vec3(0, 0, 1))}};
    std::string why;
    const std::optional<GhostRun> back = GhostRun::FromJson(run.ToJson(), &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->flips, 7);
    EXPECT_EQ(back->parts[0].shape.direction, 2);
    EXPECT_NEAR(back->path[1].position.x, 1, 1e-4f);
    ASSERT_TRUE(back->PoseAt(run.step * 0.5f));
    EXPECT_NEAR(back->PoseAt(run.step * 0.5f)->position.y, 1.5f, 1e-3f) << "between samples";
    EXPECT_FALSE(back->PoseAt(run.step * 2)) << "past the end";

    const std::string good = run.ToJson();
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"not json", "parse"},
        {"{}", "missing \"version\""},
        {replaced("\"version\":1", "\"version\":2"), "unknown version"},
        {replaced("\"flips\":7", "\"flips\":-1"), "flips"},
        {replaced("\"kind\":\"capsule\"", "\"kind\":\"horse\""), "parts[0]: kind"},
        {replaced("\"direction\":2", "\"direction\":5"), "parts[0]: direction"},
        {replaced("[1.0,2.0,0.0", "[1e300,2.0,0.0"), "path[1]: out of range"},
        {replaced("\"path\":[", "\"path\":[[0,0,0,0,0,0,0],"), "path[0]: not a rotation"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(GhostRun::FromJson(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
}

TEST_F(GhostRunTest, AStoredRunThatDoesNotReadIsReportedAndReplaced) {
    KeyValueStore::SetString(GhostRun::KeyFor("level_01"), "{\"version\":1,\"flips\":\"many\"}");
    Load("level_01");
    LogCapture log;
    ASSERT_TRUE(Attempt(kBronzeHolds));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "GhostRun_level_01"));
    ASSERT_TRUE(GhostRun::Load("level_01"));
}


// The stored text is exactly what the JSON library writes for the same
// document (saved runs on players' devices are read back with it), for
// values of every kind: negative, zero, large, tiny, whole, not finite.
TEST(GhostRunRecordTest, WritesTheSameTextAsTheJsonLibraryDoes) {
    using nlohmann::json;
    const auto round = [](float v) { return std::round(v * 10000.0f) / 10000.0f; };
    const auto vec = [&](glm::vec3 v) { return json::array({round(v.x), round(v.y), round(v.z)}); };
    const auto quat = [&](glm::quat q) { return json::array({round(q.w), round(q.x), round(q.y), round(q.z)}); };
    const auto reference = [&](const GhostRun& run) {
        json j;
        j["version"] = 1;
        j["flips"] = run.flips;
        j["step"] = run.step;
        j["parts"] = json::array();
        const char* kinds[] = {"box", "sphere", "capsule", "mesh"};
        for (const GhostRun::Part& p : run.parts)
            j["parts"].push_back({{"kind", kinds[static_cast<int>(p.shape.kind)]},
                                  {"center", vec(p.shape.center)},
                                  {"size", vec(p.shape.size)},
                                  {"radius", round(p.shape.radius)},
                                  {"height", round(p.shape.height)},
                                  {"direction", p.shape.direction},
                                  {"position", vec(p.position)},
                                  {"rotation", quat(p.rotation)}});
        j["path"] = json::array();
        for (const GhostRun::Pose& p : run.path) {
            json row = vec(p.position);
            for (const json& c : quat(p.rotation)) row.push_back(c);
            j["path"].push_back(std::move(row));
        }
        return j.dump();
    };

    GhostRun empty;
    EXPECT_EQ(empty.ToJson(), reference(empty));

    GhostRun run;
    run.flips = 1234;
    run.step = 1.0f / 60.0f;
    const ShapeOutline::Kind kinds[] = {ShapeOutline::Kind::Box, ShapeOutline::Kind::Sphere,
                                        ShapeOutline::Kind::Capsule};
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, -0.33333f, 12345.678f, 1e-5f, 4e-5f, 0.00005f,
                            99999.9f, 3.14159265f, -2.5f, 1e20f, std::nanf(""), INFINITY};
    const size_t n = std::size(values);
    for (size_t i = 0; i < n; ++i) {
        GhostRun::Part part;
        part.shape.kind = kinds[i % 3];
        part.shape.center = {values[i], values[(i + 1) % n], values[(i + 2) % n]};
        part.shape.size = {values[(i + 3) % n], values[(i + 4) % n], values[(i + 5) % n]};
        part.shape.radius = values[(i + 6) % n];
        part.shape.height = values[(i + 7) % n];
        part.shape.direction = static_cast<int>(i % 3);
        part.position = {values[(i + 8) % n], values[(i + 9) % n], values[(i + 10) % n]};
        part.rotation = glm::quat(values[(i + 11) % n], values[(i + 12) % n], values[(i + 13) % n], values[(i + 14) % n]);
        run.parts.push_back(part);
    }
    // A flight's worth of poses along a curve, and every value above.
    for (int i = 0; i < 600; ++i) {
        const float t = static_cast<float>(i) * run.step;
        run.path.push_back({{t * 7.3f - 20, std::sin(t) * 4 + 2, -0.01f * t},
                            glm::angleAxis(t * 3.1f, glm::normalize(glm::vec3(0.2f, 0.1f, 1)))});
    }
    for (size_t i = 0; i < n; ++i)
        run.path.push_back({{values[i], values[(i + 5) % n], values[(i + 9) % n]},
                            glm::quat(values[(i + 2) % n], values[(i + 3) % n], values[(i + 7) % n], values[(i + 11) % n])});
    EXPECT_EQ(run.ToJson(), reference(run));
}

}  // namespace
}  // namespace rf
