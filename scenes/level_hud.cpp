#include "scenes/level_hud.h"

#include <memory>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "hud/collected_coins_panel.h"
#include "hud/congratulations_ui.h"
#include "ui/formatted_text.h"
#include "hud/objective_ui.h"
#include "hud/progress_bar.h"
#include "hud/tween_coin.h"
#include "hud/ui_motion.h"
#include "hud/victory_panel.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"
#include "scenes/hud_parts.h"
#include "scenes/options_hud.h"

namespace rf {
namespace {

// Canvas units: the canvas scales a 1080 x 1920 portrait reference.
const glm::vec4 kStartColor{0.25f, 0.75f, 0.35f, 1};
const glm::vec4 kRestartColor{0.95f, 0.45f, 0.3f, 1};
const glm::vec4 kNextColor{0.3f, 0.6f, 0.95f, 1};
const glm::vec4 kSkipColor{0.6f, 0.4f, 0.85f, 1};



// An animator and its motion on a UI element: `rest` keys the resting state,
// each (trigger, seconds, keys) a state its trigger plays.
struct MotionState {
    std::string trigger;
    float seconds;
    std::vector<UiMotion::Key> keys;
};
Animator* AddMotion(SceneObject* o, const std::string& name, std::vector<UiMotion::Key> rest,
                    const std::vector<MotionState>& states) {
    auto* anim = o->AddComponent<Animator>();
    std::vector<std::pair<std::string, float>> triggers;
    for (const MotionState& m : states) triggers.emplace_back(m.trigger, m.seconds);
    anim->SetRuntimeAnimatorController(MakeUiMotionController(name, "Rest", triggers));
    auto* motion = o->AddComponent<UiMotion>();
    motion->anim = anim;
    motion->tracks.push_back({"Rest", std::move(rest)});
    for (const MotionState& m : states) motion->tracks.push_back({m.trigger, m.keys});
    motion->Apply();
    return anim;
}

// The coin counter at the top right; a "Hit" gives it a short bump. Returns
// its coin icon, where the results panel's flying coins land.
SceneObject* BuildCoinCounter(GameController& controller, Transform* root) {
    SceneObject* coins = Panel(root, "Coins", {1, 1}, {-170, -120}, {280, 120}, kPanelColor);
    SceneObject* icon = Icon(&coins->transform(), "coin", {-80, 0}, 80);
    Text* coinText = Label(&coins->transform(), "Count", "0", 56, kInk, TextAnchor::MiddleRight);
    AddMotion(coins, "CoinCounter", {{0, 1, 1}},
              {{"Hit", 0.35f, {{0, 1, 1}, {0.3f, 1.3f, 1}, {1, 1, 1}}}});
    auto* coinPanel = coins->AddComponent<CollectedCoinsPanel>();
    coinPanel->coinsNumberText = coinText;
    controller.collectedCoinsPanel = coinPanel;
    return icon;
}

// One marker of the flip bar: the medal, its check mark once reached, the
// "NEEDED" tag of the medal that opens the next level and the bonus coin.
std::shared_ptr<Prefab> FlipBarMarkerPrefab() {
    return Prefab::Make("FlipMarker", [](SceneObject& root) {
        RectOf(root).Place({0, 0.5f}, {0.5f, 0.5f}, {0, 0}, {120, 120});
        auto* marker = root.AddComponent<TargetToggle>();
        SceneObject* plank = CreateObject("Plank", &root.transform());
        RectOf(plank).Stretch();
        auto* plankImage = plank->AddComponent<Image>();
        plankImage->sprite = Sprites::Get("medal_bronze");
        plankImage->preserveAspect = true;
        plankImage->raycastTarget = false;
        marker->plank = plankImage;

        SceneObject* mark = CreateObject("Mark", &root.transform());
        RectOf(mark).Place({1, 0}, {0.5f, 0.5f}, {-14, 18}, {64, 64});
        auto* disc = mark->AddComponent<Image>();
        disc->sprite = Sprites::Get("circle");
        disc->color = {0.2f, 0.65f, 0.3f, 1};
        disc->raycastTarget = false;
        SceneObject* tick = CreateObject("Tick", &mark->transform());
        RectOf(tick).Stretch(10, 10, 10, 10);
        auto* tickImage = tick->AddComponent<Image>();
        tickImage->sprite = Sprites::Get("check");
        tickImage->raycastTarget = false;
        mark->SetActive(false);
        marker->mark = mark;

        SceneObject* need = CreateObject("NeedToWin", &root.transform());
        RectOf(need).Place({0.5f, 0}, {0.5f, 1}, {0, -4}, {200, 44});
        Text* needText = Label(&need->transform(), "Text", "NEEDED", 34, {1, 1, 1, 1});
        RectOf(needText->object()).Stretch();
        Outline(needText, 4);
        need->SetActive(false);
        marker->needToWin = need;

        SceneObject* gem = CreateObject("Gem", &root.transform());
        RectOf(gem).Place({1, 1}, {0.5f, 0.5f}, {-10, -10}, {50, 50});
        auto* gemImage = gem->AddComponent<Image>();
        gemImage->sprite = Sprites::Get("coin");
        gemImage->raycastTarget = false;
        gem->SetActive(false);
        marker->gem = gem;
    });
}

// The flip bar under the top row: it fills with every flip toward the
// largest medal target, a marker for each medal at its flip count, and the
// attempt's flip count on the badge at its left end.
void BuildFlipBar(GameController& controller, Transform* root) {
    GameController* gc = &controller;
    SceneObject* barObj = CreateObject("FlipBar", root);
    RectOf(barObj).Place({0.5f, 1}, {0.5f, 0.5f}, {50, -290}, {760, 56});
    auto* back = barObj->AddComponent<Image>();
    back->sprite = Sprites::Get("panel_bordered");
    back->type = Image::Type::Sliced;
    back->color = {0.25f, 0.2f, 0.3f, 0.85f};
    back->raycastTarget = false;

    SceneObject* fillObj = CreateObject("Fill", &barObj->transform());
    RectOf(fillObj).Stretch(8, 8, 8, 8);
    auto* fill = fillObj->AddComponent<Image>();
    fill->sprite = Sprites::Get("white");
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Horizontal;
    fill->fillOrigin = 0;
    fill->color = {1, 0.72f, 0.15f, 1};
    fill->raycastTarget = false;
    fill->SetFillAmount(0);

    SceneObject* markers = CreateObject("Markers", &barObj->transform());
    RectOf(markers).Stretch();
    SceneObject* templ = FlipBarMarkerPrefab()->Instantiate(&markers->transform());
    auto* bar = barObj->AddComponent<ProgressBar>();
    bar->toggle = templ->GetComponent<TargetToggle>();
    bar->progress = fill;
    controller.progressBar = bar;

    // The flip count, on a round badge at the bar's left end.
    SceneObject* badge = CreateObject("FlipCount", &barObj->transform());
    RectOf(badge).Place({0, 0.5f}, {0.5f, 0.5f}, {-70, 0}, {130, 130});
    auto* disc = badge->AddComponent<Image>();
    disc->sprite = Sprites::Get("circle");
    disc->color = {0.25f, 0.2f, 0.3f, 1};
    disc->raycastTarget = false;
    Text* count = Label(&badge->transform(), "Count", "0", 64, {1, 1, 1, 1});
    RectOf(count->object()).Stretch(12, 12, 12, 12);
    auto showFlips = [gc, w = Weak<Text>(count)] {
        if (Text* t = w.Get()) t->text = std::to_string(gc->flipCount);
    };
    controller.onFlip.AddListener(count, showFlips);
    controller.onGameStart.AddListener(count, showFlips);
    controller.onRestart.AddListener(count, showFlips);  // after the restart cleared the count
}

// The compliment of every flip: the count and a word of praise, popping in
// over the sky, held a moment and faded out. A restart clears it.
void BuildCompliments(GameController& controller, Transform* root) {
    SceneObject* praise = CreateObject("Congratulations", root);
    RectOf(praise).Place({0.5f, 0.7f}, {0.5f, 0.5f}, {0, 0}, {960, 280});
    Text* praiseText = Label(&praise->transform(), "Text", "", 110, {1, 0.85f, 0.2f, 1});
    Outline(praiseText, 7);
    Animator* anim = AddMotion(praise, "Compliment", {{0, 1, 0}},
                               {{"Appear", 1.4f, {{0, 0.3f, 0}, {0.1f, 1.25f, 1}, {0.18f, 1, 1}, {0.7f, 1, 1},
                                                  {1, 1.1f, 0}}}});
    auto* congrats = praise->AddComponent<CongratulationsUI>();
    congrats->congratulationsText = praiseText;
    controller.congratulationsUI = congrats;
    controller.onGameStart.AddListener(praise, [praiseText, anim] {
        praiseText->text.clear();
        anim->ResetTrigger("Appear");
        anim->Play("Rest");
    });
}

std::shared_ptr<Prefab> FlyingCoinPrefab() {
    return Prefab::Make("FlyingCoin", [](SceneObject& root) {
        RectOf(root).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
        auto* img = root.AddComponent<Image>();
        img->sprite = Sprites::Get("coin");
        img->raycastTarget = false;
    });
}

// The results panel of a finish: the title, the three medal rows ticked one
// after the other, the hint naming the medal that opens the next level (or
// the all-medals banner), the next-level button popping in once it opens,
// and Retry and Map. The first bonus paid sends a burst of coins to the
// counter.
void BuildResultsPanel(GameController& controller, Transform* root, SceneObject* coinCounterIcon) {
    GameController* gc = &controller;
    SceneObject* victoryObj = Panel(root, "VictoryPanel", {0.5f, 0.5f}, {0, 40}, {900, 1240}, kPanelColor);
    auto* victory = victoryObj->AddComponent<VictoryPanel>();
    controller.victoryPanel = victory;
    Text* title = Label(&victoryObj->transform(), "Title", victory->winTitle, 100, {1, 0.8f, 0.2f, 1});
    Outline(title, 7);
    RectOf(title->object()).Place({0.5f, 1}, {0.5f, 1}, {0, -30}, {840, 150});
    victory->title = title;
    SceneObject* objectives = CreateObject("Objectives", &victoryObj->transform());
    RectOf(objectives).Place({0.5f, 1}, {0.5f, 1}, {0, -190}, {800, 540});
    victory->objectivesPanel = objectives;
    const char* medals[] = {"medal_bronze", "medal_silver", "medal_gold"};
    for (int i = 0; i < 3; ++i) {
        SceneObject* rowObj = CreateObject(medals[i], &objectives->transform());
        RectOf(rowObj).Place({0.5f, 1}, {0.5f, 1}, {0, -10.0f - 175.0f * static_cast<float>(i)}, {780, 160});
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
    // Below the rows: the hint, or the banner once every medal is in.
    SceneObject* hint = CreateObject("NextLevelHint", &victoryObj->transform());
    RectOf(hint).Place({0.5f, 0}, {0.5f, 0}, {0, 440}, {820, 90});
    Text* hintLabel = Label(&hint->transform(), "Text", "", 50, kInk);
    auto* hintText = hint->AddComponent<FormattedText>();
    hintText->text = hintLabel;
    // True before the medal is earned and after; with no medal needed the
    // panel keeps this value.
    hintText->format = "{0} opens the next level";
    hintText->values = {"A FINISH"};
    victory->infoAbountConditionForNextLevel = hintText;
    SceneObject* done = CreateObject("TargetsDone", &victoryObj->transform());
    RectOf(done).Place({0.5f, 0}, {0.5f, 0}, {0, 440}, {820, 100});
    Icon(&done->transform(), "star", {-330, 0}, 80);
    Icon(&done->transform(), "star", {330, 0}, 80);
    for (Transform* star : done->transform().children())
        if (auto* img = star->object().GetComponent<Image>()) img->color = {1, 0.75f, 0.1f, 1};
    Text* doneText = Label(&done->transform(), "Text", "ALL MEDALS!", 70, {1, 0.8f, 0.2f, 1});
    Outline(doneText, 5);
    done->SetActive(false);
    victory->onTargetsDonePanel = done;

    Button* next = MakeButton(&victoryObj->transform(), "NextLevelButton", "next", "NEXT", {0.5f, 0}, {0, 290},
                              kNextColor);
    next->onClick.AddListener(gc, [gc] { gc->NextScene(); });
    Animator* nextAnim = AddMotion(&next->object(), "NextLevel", {{0, 1, 0}},
                                   {{"Appear", 0.45f, {{0, 0.2f, 0}, {0.6f, 1.15f, 1}, {1, 1, 1}}}});
    victory->nextLevel = next;

    Button* retry = MakeButton(&victoryObj->transform(), "RetryButton", "restart", "RETRY", {0.5f, 0}, {-215, 110},
                               kRestartColor);
    RectOf(retry->object()).SetSize({410, 150});
    Button* map = MakeButton(&victoryObj->transform(), "MapButton", "map", "MAP", {0.5f, 0}, {215, 110},
                             {0.55f, 0.45f, 0.8f, 1});
    RectOf(map->object()).SetSize({410, 150});
    map->onClick.AddListener(gc, [gc] { gc->LoadMap(); });

    // The coin burst: from the panel to the counter, with the first bonus paid.
    SceneObject* coin = FlyingCoinPrefab()->Instantiate(&victoryObj->transform());
    coin->SetActive(false);
    victory->Coins = coin;
    SceneObject* from = CreateObject("CoinsFrom", &victoryObj->transform());
    RectOf(from).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -460}, {10, 10});
    victory->startPos = {from};
    victory->endPos = coinCounterIcon;
    auto burstDone = std::make_shared<bool>(false);
    controller.onLevelFinish.AddListener(victoryObj, [burstDone] { *burstDone = false; });
    victory->onBonusPaid.AddListener(victoryObj, [victory, burstDone] {
        if (*burstDone) return;
        *burstDone = true;
        victory->AnimationCoins(0);
    });

    // Closing leaves nothing of the attempt behind: the coins in flight go and
    // the next-level button waits hidden for the next finish.
    auto close = [victoryObj, victory, nextAnim] {
        for (TweenCoin* c : victoryObj->GetComponentsInChildren<TweenCoin>(true)) Destroy(&c->object());
        nextAnim->Play("Rest");
        if (Text* t = victory->title.Get()) t->text = victory->winTitle;
        victoryObj->SetActive(false);
    };
    retry->onClick.AddListener(gc, [gc, close] {
        close();
        gc->Restart();
    });
    victoryObj->SetActive(false);
    // The horse's run restarts the level behind the open panel; it closes when
    // the player starts the level again or presses Retry.
    controller.onPlayerJump.AddListener(victoryObj, close);
}

// The skip-level control: hidden until the controller offers a skip (with
// the default threshold, from the second restart on), then shown while the
// rider waits at the start pad. A click asks for a rewarded video; its reward
// skips to the next level. It hides again once an attempt begins.
void BuildSkipLevelControl(Transform* root, GameController& controller) {
    GameController* gc = &controller;
    Button* skip = MakeButton(root, "SkipLevelButton", "next", "SKIP LEVEL", {0.5f, 0.1f}, {0, 0}, kSkipColor);
    skip->onClick.AddListener(gc, [gc] { gc->OnSkipButton(); });
    controller.buttonSkipLevel = skip;
    SceneObject* skipObj = &skip->object();
    skipObj->SetActive(false);
    controller.onSkipLevelAvaliable.AddListener(skipObj, [skipObj] { skipObj->SetActive(true); });
    controller.onGameBegin.AddListener(skipObj, [skipObj] { skipObj->SetActive(false); });
}

// The map control at the top centre, between the level label and the coins:
// the world map is a tap away at any moment of a level.
void BuildMapControl(Transform* root, GameController& controller) {
    GameController* gc = &controller;
    SceneObject* mapObj = CreateObject("TopMapButton", root);
    RectOf(mapObj).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -120}, {130, 130});
    auto* back = mapObj->AddComponent<Image>();
    back->sprite = Sprites::Get("circle");
    back->color = kNextColor;
    auto* map = mapObj->AddComponent<Button>();
    Icon(&mapObj->transform(), "map", {0, 0}, 80);
    map->onClick.AddListener(gc, [gc] { gc->LoadMap(); });
}

}  // namespace

SceneObject* BuildLevelHud(GameController& controller) {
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
    BuildSkipLevelControl(root, controller);

    // The level label at the top left.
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

    BuildMapControl(root, controller);
    SceneObject* coinIcon = BuildCoinCounter(controller, root);
    BuildFlipBar(controller, root);
    BuildCompliments(controller, root);
    BuildResultsPanel(controller, root, coinIcon);

    BuildOptionsPanel(root);
    BindHudSounds(controller);
    return ui;
}

}  // namespace rf
