#include "scenes/tutorial_hud.h"

#include "game/player_controller.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"
#include "progression/press_hint.h"
#include "progression/tutorial.h"
#include "scenes/art/hint_icons.h"
#include "scenes/hud_parts.h"

namespace rf {
namespace {

// Canvas units: the HUD canvas scales a 1080 x 1920 portrait reference.
constexpr float kHandSize = 230;
constexpr float kRingSize = 170;

// The hint, built shown; the tutorial hides it on creation.
SceneObject* BuildHint(Transform* canvas) {
    SceneObject* hint = CreateObject("PressToFlipText", canvas);
    // In the sky under the compliments (centred at 0.7 of the height), the
    // hand on the right, away from the rider low on the left.
    RectOf(hint).Place({0.5f, 0.57f}, {0.5f, 0.5f}, {0, 0}, {1060, 300});

    SceneObject* hand = CreateObject("Hand", &hint->transform());
    RectOf(hand).Place({1, 0.5f}, {0.5f, 0.5f}, {-kHandSize * 0.5f - 10, -10}, {kHandSize, kHandSize});
    auto* handImage = hand->AddComponent<Image>();
    handImage->sprite = HintIcon("hand");
    handImage->raycastTarget = false;

    // The ring sits round the fingertip, under the finger.
    SceneObject* ringObj = CreateObject("PressRing", &hand->transform());
    const glm::vec2 tip = (kHandFingertip - glm::vec2(0.5f)) * kHandSize;
    RectOf(ringObj).Place({0.5f, 0.5f}, {0.5f, 0.5f}, tip, {kRingSize, kRingSize});
    ringObj->transform().SetAsFirstSibling();
    auto* ring = ringObj->AddComponent<Image>();
    ring->sprite = HintIcon("press_ring");
    ring->type = Image::Type::Filled;
    ring->fillMethod = Image::FillMethod::Radial360;
    ring->fillOrigin = 2;  // from the top
    ring->color = {1, 0.85f, 0.2f, 1};
    ring->raycastTarget = false;

    SceneObject* textObj = CreateObject("Text", &hint->transform());
    RectOf(textObj).Stretch(10, 0, kHandSize + 30, 0);
    Text* text = Label(&textObj->transform(), "Label", "PRESS AND HOLD\nTO FLIP", 72, {1, 1, 1, 1});
    RectOf(text->object()).Stretch();
    Outline(text, 8);

    auto* motion = hint->AddComponent<PressHint>();
    motion->hand = hand;
    motion->ring = ring;
    return hint;
}

}  // namespace

Tutorial* BuildTutorial(SceneObject& hudCanvas, PlayerController* rider) {
    auto* tutorial = CreateObject("Tutorial")->AddComponent<Tutorial>();
    tutorial->pressToFlipText = BuildHint(&hudCanvas.transform());
    if (rider) {
        rider->onFlip360.AddListener(tutorial, [tutorial] {
            const Tutorial::Stage stage = tutorial->stage();
            if (stage == Tutorial::Stage::Idle || stage == Tutorial::Stage::WaitingAfterJump) tutorial->TutorialOff();
        });
    }
    return tutorial;
}

}  // namespace rf
