// What a player sees of a level, built from the shipped level files and
// played on the headless engine: the horse's body, the rider's size on
// screen at launch, the pads' squash, and each world's scenery pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/bouncer.h"
#include "game/game_controller.h"
#include "game/horse.h"
#include "game/level_catalogue.h"
#include "game/player_controller.h"
#include "game/scenery.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/sdl/offscreen.h"
#include "platform/ui/widgets.h"
#include "scenes/art/pad_look.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

constexpr int kWidth = 270;   // a portrait phone screen, pixels
constexpr int kHeight = 480;  // pixels

// Shrinks the screen so that a rendered image stays small: 270 by 480 has a quarter of the pixels
// of 540 by 960 and the same aspect, 0.5625, so the framing matches the larger size.
class LevelLookTest : public test::LevelSceneFixture {
protected:
    // The size is set before a test calls Load, so the level's cameras see it from their first
    // frame.
    void SetUp() override { Input::SetScreenSize(kWidth, kHeight); }
    // The screen size is static state that outlives the fixture; without this, tests run later in
    // the same process would inherit the small screen.
    void TearDown() override { Input::SetScreenSize(540, 960); }
};

// ---- the horse -----------------------------------------------------------------------------

TEST_F(LevelLookTest, TheHorsesBodyIsDrawnUnderTheSaddle) {
    Load("level_01");
    HorseScript* horse = HorseScript::instance.Get();
    ASSERT_NE(horse, nullptr);
    HorsePreset* preset = horse->GetHorsePreset();
    ASSERT_NE(preset, nullptr);
    SceneObject* barrel = preset->object().FindDescendant("Barrel");
    ASSERT_NE(barrel, nullptr) << "the body bone carries the barrel";
    // The barrel is drawn by the preset's skinned renderer (its own mesh, no renderer of its own).
    EXPECT_NE(barrel->GetComponent<MeshFilter>(), nullptr);
    EXPECT_EQ(barrel->GetComponent<MeshRenderer>(), nullptr);
    ASSERT_NE(preset->MeshRenderer(), nullptr);

    // Look at the horse as the camera does once the rider has mounted.
    CameraFollow* follow = CameraFollow::instance.Get();
    ASSERT_NE(follow, nullptr);
    // Retargeting stands in for a mounted rider, so no launch has to be played before the horse
    // can be looked at.
    follow->target = &horse->object();
    // Without the scenery behind it (its fence is near the coat's colour),
    // what shows through a missing body is plainly sky or meadow.
    for (ObjectRepeater* block : engine.FindObjectsOfType<ObjectRepeater>()) block->object().SetActive(false);
    // One frame lets the camera move to its new target; the projections and both renders below
    // depend on where it ends up.
    runner.RunFrame();
    const glm::vec4 coat = preset->MeshRenderer()->color;
    // Points along the barrel, between the legs' tops: the pixels there, as drawn.
    const auto pixelsAlongTheBarrel = [&] {
        std::vector<uint8_t> rgba;
        std::string error;
        EXPECT_TRUE(RenderToPixels(kWidth, kHeight, &rgba, &error)) << error;
        std::vector<glm::vec3> out;
        // A failed render gives an empty list here, and the size assertions below then end the
        // test before anything is indexed. The lambda returns a value, so it can't use ASSERT
        // itself.
        if (rgba.size() != static_cast<size_t>(kWidth * kHeight * 4)) return out;
        // The points lie on the barrel's local y axis, at its middle and half a unit to either
        // side.
        for (float along : {-0.5f, 0.0f, 0.5f}) {
            const glm::vec3 s = Camera::main()->WorldToScreenPoint(barrel->transform().TransformPoint({0, along, 0}));
            // Clamping keeps the index inside the buffer even if a point projects off screen.
            const int x = std::clamp(static_cast<int>(s.x), 0, kWidth - 1);
            const int y = std::clamp(static_cast<int>(s.y), 0, kHeight - 1);
            // Rows are stored one after another, four bytes a pixel: x 135, y 240 gives (240 * 270
            // + 135) * 4 = 259740. The screen's y is used as the row directly, without a flip.
            const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
            out.emplace_back(rgba[i], rgba[i + 1], rgba[i + 2]);
        }
        return out;
    };
    // Dividing by the largest channel leaves only the proportions of the colour, so shading
    // doesn't matter: a coat of (0.5, 0.25, 0.1) and a pixel of (100, 50, 20) both become (1, 0.5,
    // 0.2).
    const glm::vec3 want = glm::vec3(coat) / std::max({coat.r, coat.g, coat.b});
    const std::vector<glm::vec3> withBody = pixelsAlongTheBarrel();
    // No frame runs between the two renders, so camera and horse stay put and any difference in
    // the pixels comes from the barrel alone.
    barrel->SetActive(false);
    const std::vector<glm::vec3> without = pixelsAlongTheBarrel();
    ASSERT_EQ(withBody.size(), 3u);
    ASSERT_EQ(without.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const glm::vec3 px = withBody[i];
        const float m = std::max({px.r, px.g, px.b});
        // The brightness test comes first: it rejects pixels too dark for their proportions to
        // mean anything, and keeps a black pixel from dividing by zero.
        EXPECT_TRUE(m > 20 && glm::all(glm::lessThan(glm::abs(px / m - want), glm::vec3(0.1f))))
            << "point " << i << ": (" << px.r << ", " << px.g << ", " << px.b << ") is not the coat's colour";
        const glm::vec3 d = glm::abs(px - without[i]);
        // The differences of the three channels are summed: (120, 80, 50) against (100, 70, 45)
        // gives 35, too little to count as a visible barrel.
        EXPECT_GT(d.r + d.g + d.b, 40) << "point " << i << ": the same pixel shows without the barrel ("
                                       << without[i].r << ", " << without[i].g << ", " << without[i].b << ")";
    }
}

// ---- the follow camera ---------------------------------------------------------------------

// The rider's muscles' bounds on screen, from the lowest to the highest pixel row.
float RiderScreenHeight(PlayerController& rider) {
    const Camera* cam = Camera::main();
    // These start values are replaced by the first corner measured. If no muscle has both a body
    // and a collider, the result is hugely negative and fails the caller's lower limit.
    float lo = 1e9f, hi = -1e9f;
    for (const auto& m : rider.puppet->muscles) {
        Rigidbody* body = m.rigidbody.Get();
        if (!body) continue;
        const Collider* c = body->object().GetComponent<Collider>();
        if (!c) continue;
        const Bounds b = c->bounds();
        // The bits of the counter pick the corner: 5 is binary 101, so max x, min y, max z. All
        // eight are projected because perspective decides which one ends up highest or lowest on
        // screen.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 p{corner & 1 ? b.max().x : b.min().x, corner & 2 ? b.max().y : b.min().y,
                              corner & 4 ? b.max().z : b.min().z};
            const float y = cam->WorldToScreenPoint(p).y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    return hi - lo;
}

TEST_F(LevelLookTest, EveryLevelFramesTheRiderATenthOfTheScreenHighAtLaunch) {
    auto info = LevelsInfo::GetLevelsInfo();
    ASSERT_NE(info, nullptr);
    // Counts the levels actually checked, so that an empty catalogue can't pass by skipping the
    // loop.
    int levels = 0;
    for (const auto& scene : info->AllScenes()) {
        if (scene.IsNull()) continue;
        ++levels;
        Load(scene.sceneName);
        // Fetched again after each Load, since the rider belongs to the level just loaded.
        PlayerController* rider = Rider();
        ASSERT_NE(rider, nullptr);
        Tap();
        ASSERT_TRUE(runner.RunUntil([&] { return rider->readyToFlip; }, 60)) << scene.sceneName;
        runner.RunFrame();  // the camera has followed the launch
        const Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        const auto* scalable = cam->object().GetComponent<ScalablePerspectiveCamera>();
        ASSERT_NE(scalable, nullptr);
        EXPECT_FLOAT_EQ(scalable->horizontalFOV, 26.99147f) << scene.sceneName;
        // The horizontal angle is fixed and the vertical one follows from the aspect: 26.99
        // degrees across at 0.5625 is about 46.2 degrees high.
        EXPECT_NEAR(cam->fieldOfView, ScalablePerspectiveCamera::calcVertivalFOV(26.99147f, cam->aspect()), 1e-3f)
            << scene.sceneName;
        // On a screen 480 pixels high the limits below allow a rider of 48 to 144 pixels.
        const float share = RiderScreenHeight(*rider) / static_cast<float>(kHeight);
        EXPECT_GE(share, 0.1f) << scene.sceneName << ": the rider stands " << share << " of the screen's height";
        EXPECT_LE(share, 0.3f) << scene.sceneName << ": the view has room for the arc ahead";
        // The whole rider is on screen.
        const glm::vec3 base = cam->WorldToScreenPoint(rider->baseRigidbody->transform().position());
        EXPECT_GT(base.x, 0);
        EXPECT_LT(base.x, static_cast<float>(kWidth));
    }
    EXPECT_GT(levels, 0);
}

// ---- the pads ------------------------------------------------------------------------------

TEST_F(LevelLookTest, APadSquashesOnEachKickAndSpringsBackWithoutMovingItsBox) {
    Load("level_01");
    Bouncer* pad = nullptr;
    // Takes the object named "Pad" with the smallest x, whatever order the search returns them in.
    for (Bouncer* b : engine.FindObjectsOfType<Bouncer>())
        if (b->object().name() == "Pad" && (!pad || b->transform().position().x < pad->transform().position().x))
            pad = b;
    ASSERT_NE(pad, nullptr) << "the pad after the start pad";
    auto* box = pad->object().GetComponent<BoxCollider>();
    Animator* anim = pad->anim.Get();
    SceneObject* cushion = pad->object().FindDescendant(std::string(kPadCushionBone));
    ASSERT_TRUE(box && anim && cushion);
    // Recorded before the first squash, so every later check compares with the untouched pad and a
    // small drift can't build up unseen from kick to kick.
    const glm::vec3 boxSize = box->size, boxCentre = box->center, padPos = pad->transform().position();
    const float restY = cushion->transform().localPosition().y;
    // The comparisons are exact on purpose. The scale is included because scaling the pad would
    // resize its collision box even with the box's own fields unchanged.
    const auto boxUnchanged = [&] {
        EXPECT_EQ(box->size, boxSize);
        EXPECT_EQ(box->center, boxCentre);
        EXPECT_EQ(pad->transform().position(), padPos);
        EXPECT_EQ(pad->transform().localScale(), glm::vec3(1));
    };

    // Two kicks in a row (the second as the pad is hit again mid-squash):
    // each starts a squash that presses, springs back past rest, and settles.
    for (int kick = 0; kick < 2; ++kick) {
        SCOPED_TRACE("kick " + std::to_string(kick));
        // The trigger is set directly, so the animation is tested here without the rider or the
        // physics.
        anim->SetTrigger(kPadHitTrigger);
        // Three frames are 0.05 s, close to the 0.06 s at which PadSquashDip is checked for its
        // full depth.
        runner.RunFrames(3);
        EXPECT_EQ(anim->currentStateName(), kPadStateSquash);
        const float pressed = cushion->transform().localPosition().y;
        EXPECT_LT(pressed, restY - 0.03f) << "the cushion is pressed down";
        // The scissor springs stay joined to the cushion while it moves:
        // each pair of struts ends under the cushion, above its own foot.
        const auto* top = cushion->FindDescendant("Top");
        ASSERT_NE(top, nullptr);
        // The cushion's underside is its centre less half the height of the "Top" mesh: a centre
        // at 0.15 and a mesh 0.1 high put it at 0.10.
        const float cushionBottom = pressed - top->GetComponent<MeshFilter>()->size.y * 0.5f;
        int springs = 0;
        for (const Transform* child : pad->transform().children()) {
            if (child->object().name().find(".Lower") == std::string::npos) continue;
            for (const Transform* upper : child->children()) {
                if (upper->object().name().find(".Upper") == std::string::npos) continue;
                // The upper strut's local y is its distance along the lower one. Going the same
                // distance again along the upper strut's own axis gives its free end, as the two
                // are taken to be equally long. The result is in the pad's space, like the foot it
                // is compared with.
                const glm::vec3 end =
                    pad->transform().InverseTransformPoint(upper->TransformPoint({0, upper->localPosition().y, 0}));
                EXPECT_NEAR(end.x, child->localPosition().x, 0.01f) << upper->object().name();
                EXPECT_NEAR(end.y, cushionBottom, 0.01f) << upper->object().name();
                ++springs;
            }
        }
        // Struts are found by name, so without this count a renamed part would skip the joint
        // checks silently.
        EXPECT_GE(springs, 4);
        boxUnchanged();
        float highest = -1e9f;
        // The highest point is tracked over 20 frames because the overshoot is brief and its exact
        // frame isn't fixed.
        for (int f = 0; f < 20; ++f) {
            runner.RunFrame();
            highest = std::max(highest, cushion->transform().localPosition().y);
        }
        EXPECT_GT(highest, restY + 0.005f) << "it springs back past its rest height";
        // With the 23 frames already run this makes 63, just over a second, which has to outlast
        // the whole squash.
        runner.RunFrames(40);
        EXPECT_EQ(anim->currentStateName(), kPadStateIdle);
        EXPECT_NEAR(cushion->transform().localPosition().y, restY, 1e-4f) << "and settles at rest";
        boxUnchanged();
    }

    // In play: the rider's arrival on the pad sets it off.
    Tap();
    // The pad is back at rest after the loop, so the squash seen below can only come from a bounce
    // counted after this point.
    const int before = pad->bounceIndex;
    ASSERT_TRUE(runner.RunUntil([&] { return pad->bounceIndex > before; }, 400)) << "the rider reaches the pad";
    runner.RunFrames(2);
    EXPECT_EQ(anim->currentStateName(), kPadStateSquash);
    EXPECT_LT(cushion->transform().localPosition().y, restY - 0.03f);
    boxUnchanged();
}

// A positive dip is downwards and a negative one is above rest, so the overshoot shows up as the
// lowest value.
TEST(PadSquashDip, PressesFirstThenSwingsAndDiesAway) {
    const float rest = 0.2f;
    EXPECT_EQ(PadSquashDip(0, rest), 0);
    EXPECT_NEAR(PadSquashDip(0.06f, rest), rest * kPadSquashDepth, 1e-5f);
    float lowest = 0;
    // Steps of 0.005 s are finer than a frame, so the swing's peak isn't stepped over. For a rest
    // height of 0.2 the overshoot must pass 0.002, and the dip left at the end must stay under
    // 0.01.
    for (float t = 0.06f; t < kPadSquashSeconds; t += 0.005f) lowest = std::min(lowest, PadSquashDip(t, rest));
    EXPECT_LT(lowest, -0.01f * rest) << "an overshoot above rest";
    EXPECT_LT(std::abs(PadSquashDip(kPadSquashSeconds, rest)), 0.05f * rest) << "nearly still at the end";
}

// ---- the scenery ---------------------------------------------------------------------------

TEST_F(LevelLookTest, EachWorldsSceneryStandsItsOwnPieces) {
    auto info = LevelsInfo::GetLevelsInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_GE(info->worlds.size(), 3u);
    // Pieces every world's blocks share: the ground, clouds and far ridges.
    const std::set<std::string> shared{"Meadow", "Foreground", "Clouds", "Ridge", "FarRidge"};
    std::vector<std::set<std::string>> pieces;
    for (const auto& world : info->worlds) {
        ASSERT_FALSE(world.scenes.empty());
        // The first scene speaks for its world, and one repeater for the scene's scenery.
        Load(world.scenes.front().sceneName);
        auto* repeater = engine.FindObjectOfType<ObjectRepeater>();
        ASSERT_NE(repeater, nullptr);
        std::set<std::string> own;
        // Names are copied as strings because the next Load replaces the objects they come from.
        for (const Transform* child : repeater->transform().children())
            if (!shared.count(child->object().name())) own.insert(child->object().name());
        EXPECT_GE(own.size(), 3u) << world.name << " stands at least three kinds of piece of its own";
        // One entry is added per world in order, so an index into pieces is also an index into the
        // worlds, as the failure message below relies on.
        pieces.push_back(own);
    }
    // Each pair is compared once: three worlds give 0-1, 0-2 and 1-2.
    for (size_t a = 0; a < pieces.size(); ++a)
        for (size_t b = a + 1; b < pieces.size(); ++b) {
            std::vector<std::string> common;
            // The intersection needs both ranges sorted, which std::set guarantees.
            std::set_intersection(pieces[a].begin(), pieces[a].end(), pieces[b].begin(), pieces[b].end(),
                                  std::back_inserter(common));
            EXPECT_TRUE(common.empty()) << info->worlds[a].name << " and " << info->worlds[b].name
                                        << " share pieces, e.g. " << (common.empty() ? "" : common.front());
        }
}

}  // namespace
}  // namespace rf
