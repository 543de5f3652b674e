#include "scenes/level_hud.h"

#include <string>

#include "game/game_controller.h"
#include "hud/collected_coins_panel.h"
#include "hud/congratulations_ui.h"
#include "ui/formatted_text.h"
#include "hud/objective_ui.h"
#include "hud/victory_panel.h"
#include "platform/core/engine.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"
#include "scenes/options_hud.h"
#include "shop/shop_panel.h"

namespace rf {
namespace {

// Canvas units: the canvas scales a 1080 x 1920 portrait reference.
const glm::vec4 kStartColor{0.25f, 0.75f, 0.35f, 1};
const glm::vec4 kRestartColor{0.95f, 0.45f, 0.3f, 1};
const glm::vec4 kNextColor{0.3f, 0.6f, 0.95f, 1};
const glm::vec4 kPanelColor{1, 0.97f, 0.9f, 0.95f};
const glm::vec4 kInk{0.2f, 0.15f, 0.1f, 1};

SceneObject* Panel(Transform* parent, const char* name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                   glm::vec4 color, const char* sprite = "panel_bordered") {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Place(anchor, {0.5f, 0.5f}, pos, size);
    auto* img = o->AddComponent<Image>();
    img->sprite = Sprites::Get(sprite);
    img->type = Image::Type::Sliced;
    img->color = color;
    return o;
}

Text* Label(Transform* parent, const char* name, const std::string& text, int size, glm::vec4 color,
            TextAnchor align = TextAnchor::MiddleCenter) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Stretch(10, 10, 10, 10);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->bestFit = true;
    t->maxSize = size;
    t->minSize = size / 3;
    t->alignment = align;
    t->fontStyle = Text::FontStyle::Bold;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

void Icon(Transform* parent, const char* sprite, glm::vec2 pos, float size) {
    SceneObject* o = CreateObject("Icon", parent);
    RectOf(o).Place({0.5f, 0.5f}, {0.5f, 0.5f}, pos, {size, size});
    auto* img = o->AddComponent<Image>();
    img->sprite = Sprites::Get(sprite);
    img->preserveAspect = true;
    img->raycastTarget = false;
}

Button* MakeButton(Transform* parent, const char* name, const char* icon, const char* text, glm::vec2 anchor,
                   glm::vec2 pos, glm::vec4 color) {
    SceneObject* o = Panel(parent, name, anchor, pos, {520, 180}, color);
    auto* button = o->AddComponent<Button>();
    Icon(&o->transform(), icon, {-170, 0}, 110);
    Text* label = Label(&o->transform(), "Label", text, 72, {1, 1, 1, 1});
    RectOf(label->object()).Stretch(140, 10, 20, 10);
    return button;
}

}  // namespace

void BuildLevelHud(GameController& controller) {
    GameController* gc = &controller;
    SceneObject* ui = CreateObject("Canvas");
    ui->AddComponent<Canvas>();
    ui->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    Transform* root = &ui->transform();

    // The start control: a tap jumps the rider (the rider hooks its click).
    Button* start = MakeButton(root, "StartButton", "play", "TAP", {0.5f, 0.22f}, {0, 0}, kStartColor);
    controller.startJumpButton = start;
    SceneObject* startObj = &start->object();
    controller.onGameBegin.AddListener(startObj, [startObj] { startObj->SetActive(false); });
    controller.onGameStart.AddListener(startObj, [startObj] { startObj->SetActive(true); });

    Button* restart = MakeButton(root, "RestartButton", "restart", "AGAIN", {0.5f, 0.22f}, {0, 0}, kRestartColor);
    restart->onClick.AddListener(gc, [gc] { gc->Restart(); });
    SceneObject* restartObj = &restart->object();
    restartObj->SetActive(false);
    controller.onDefead.AddListener(restartObj, [restartObj] { restartObj->SetActive(true); });
    controller.onGameStart.AddListener(restartObj, [restartObj] { restartObj->SetActive(false); });

    // Flip count and level label at the top, coins at the top right.
    SceneObject* top = Panel(root, "FlipPanel", {0.5f, 1}, {0, -120}, {460, 150}, kPanelColor);
    Text* flips = Label(&top->transform(), "Flips", "FLIPS 0", 64, kInk);
    auto showFlips = [gc, w = Weak<Text>(flips)] {
        if (Text* t = w.Get()) t->text = "FLIPS " + std::to_string(gc->flipCount);
    };
    controller.onFlip.AddListener(flips, showFlips);
    controller.onGameStart.AddListener(flips, showFlips);

    SceneObject* coins = Panel(root, "Coins", {1, 1}, {-170, -120}, {280, 120}, kPanelColor);
    Icon(&coins->transform(), "coin", {-80, 0}, 80);
    Text* coinText = Label(&coins->transform(), "Count", "0", 56, kInk, TextAnchor::MiddleRight);
    auto* coinPanel = coins->AddComponent<CollectedCoinsPanel>();
    coinPanel->coinsNumberText = coinText;
    controller.collectedCoinsPanel = coinPanel;

    SceneObject* levelObj = CreateObject("LevelLabel", root);
    RectOf(levelObj).Place({0, 1}, {0.5f, 0.5f}, {170, -120}, {300, 100});
    Text* levelLabel = Label(levelObj->transform().parent(), "LevelText", "", 52, kInk);
    levelLabel->object().transform().SetParent(&levelObj->transform(), false);
    RectOf(levelLabel->object()).Stretch();
    auto* levelText = levelObj->AddComponent<FormattedText>();
    levelText->text = levelLabel;
    levelText->format = "LEVEL {0}";
    levelText->values = {"1"};
    controller.levelText = levelText;

    // Compliments on counted flips.
    SceneObject* praise = CreateObject("Congratulations", root);
    RectOf(praise).Place({0.5f, 0.7f}, {0.5f, 0.5f}, {0, 0}, {900, 160});
    Text* praiseText = Label(&praise->transform(), "Text", "", 96, {1, 0.85f, 0.2f, 1});
    auto* congrats = praise->AddComponent<CongratulationsUI>();
    congrats->congratulationsText = praiseText;
    controller.congratulationsUI = congrats;

    // The results panel: three objective rows, a hint and the next-level control.
    SceneObject* victoryObj = Panel(root, "VictoryPanel", {0.5f, 0.5f}, {0, 60}, {900, 1000}, kPanelColor);
    auto* victory = victoryObj->AddComponent<VictoryPanel>();
    controller.victoryPanel = victory;
    Text* title = Label(&victoryObj->transform(), "Title", "YOU DID IT!", 96, kInk);
    RectOf(title->object()).Place({0.5f, 1}, {0.5f, 1}, {0, -40}, {820, 140});
    SceneObject* objectives = CreateObject("Objectives", &victoryObj->transform());
    RectOf(objectives).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {800, 540});
    victory->objectivesPanel = objectives;
    const char* medals[] = {"medal_bronze", "medal_silver", "medal_gold"};
    for (int i = 0; i < 3; ++i) {
        SceneObject* rowObj = CreateObject(medals[i], &objectives->transform());
        RectOf(rowObj).Place({0.5f, 1}, {0.5f, 1}, {0, -20.0f - 175.0f * static_cast<float>(i)}, {780, 160});
        auto* row = rowObj->AddComponent<ObjectiveUI>();
        Icon(&rowObj->transform(), medals[i], {-310, 0}, 130);
        Text* cond = Label(&rowObj->transform(), "Condition", "", 60, kInk, TextAnchor::MiddleLeft);
        RectOf(cond->object()).Stretch(160, 10, 260, 10);
        row->conditionText = cond;
        SceneObject* mark = CreateObject("Mark", &rowObj->transform());
        RectOf(mark).Place({1, 0.5f}, {0.5f, 0.5f}, {-70, 0}, {100, 100});
        mark->AddComponent<Image>()->sprite = Sprites::Get("check");
        mark->GetComponent<Image>()->color = {0.2f, 0.7f, 0.3f, 1};
        mark->SetActive(false);
        row->mark = mark;
        SceneObject* gem = CreateObject("Gem", &rowObj->transform());
        RectOf(gem).Place({1, 0.5f}, {0.5f, 0.5f}, {-190, 0}, {120, 100});
        Text* gemText = Label(&gem->transform(), "Bonus", "", 54, {0.85f, 0.6f, 0.1f, 1});
        row->gem = gem;
        row->gemText = gemText;
        row->gemParticles = gem->AddComponent<ParticleSystem>();
    }
    SceneObject* hint = CreateObject("NextLevelHint", &victoryObj->transform());
    RectOf(hint).Place({0.5f, 0}, {0.5f, 0}, {0, 230}, {820, 90});
    Text* hintLabel = Label(&hint->transform(), "Text", "", 44, kInk);
    auto* hintText = hint->AddComponent<FormattedText>();
    hintText->text = hintLabel;
    hintText->format = "Get {0} to open the next level";
    hintText->values = {""};
    victory->infoAbountConditionForNextLevel = hintText;
    Button* next = MakeButton(&victoryObj->transform(), "NextLevelButton", "next", "NEXT", {0.5f, 0}, {0, 110},
                              kNextColor);
    next->onClick.AddListener(gc, [gc] { gc->NextScene(); });
    victory->nextLevel = next;
    victoryObj->SetActive(false);
    // The horse's run restarts the level behind the open panel; it closes when
    // the player starts the level again.
    controller.onPlayerJump.AddListener(victoryObj, [victoryObj] { victoryObj->SetActive(false); });

    CreateObject("ShopPanel")->AddComponent<ShopPanel>();

    BuildOptionsPanel(root);
    BindHudSounds(controller);
}

}  // namespace rf
