#include "scenes/daily_reward_hud.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "game/game_controller.h"
#include "game/level_screens.h"
#include "hud/tween_coin.h"
#include "hud/ui_motion.h"
#include "platform/animator/animator.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/ui/widgets.h"
#include "scenes/hud_parts.h"
#include "shop/everyday_reward.h"
#include "shop/everyday_reward_table.h"

namespace rf {
namespace {

// Canvas units: the canvas scales a 1080 x 1920 portrait reference, as the HUD's does.
constexpr glm::vec2 kWindowSize{960, 1160};
constexpr glm::vec2 kDaySize{200, 270};
constexpr glm::vec2 kDaySpacing{20, 40};  // room for the "TODAY" tag above the second row
constexpr int kDaysPerRow = 4;
const glm::vec4 kBackdrop{0.06f, 0.04f, 0.1f, 0.62f};
const glm::vec4 kRibbon{0.95f, 0.5f, 0.2f, 1};
const glm::vec4 kCollectColor{0.25f, 0.75f, 0.35f, 1};
const glm::vec4 kDayColor{1, 0.94f, 0.8f, 1};         // a day still to come
const glm::vec4 kTodayColor{1, 0.83f, 0.3f, 1};       // the day on offer
const glm::vec4 kCollectedColor{0.86f, 0.86f, 0.8f, 1};
const glm::vec4 kGlow{0.95f, 0.45f, 0.1f, 1};
const glm::vec4 kCoinInk{0.62f, 0.38f, 0.02f, 1};
const glm::vec4 kTick{0.2f, 0.68f, 0.3f, 1};
constexpr float kTodayScale = 1.08f;
constexpr int kFlyingCoins = 10;

// The days in rows of kDaysPerRow cells, each row centred (a short last row
// sits in the middle, not at the left as a grid would put it).
class DayRows : public LayoutGroup {
public:
    glm::vec2 cellSize = kDaySize;
    glm::vec2 spacing = kDaySpacing;
    int columns = kDaysPerRow;

    void SetLayoutHorizontal() override { Arrange(Axis::Horizontal); }
    void SetLayoutVertical() override { Arrange(Axis::Vertical); }
    float PreferredSize(Axis axis) override {
        const int n = static_cast<int>(rectChildren().size());
        const int across = axis == Axis::Horizontal ? std::min(n, columns) : (n + columns - 1) / columns;
        const int a = axis == Axis::Horizontal ? 0 : 1;
        return across <= 0 ? 0 : across * cellSize[a] + (across - 1) * spacing[a];
    }

private:
    void Arrange(Axis axis) {
        const std::vector<UiRect*>& cells = rectChildren();
        const int n = static_cast<int>(cells.size());
        const int rows = (n + columns - 1) / columns;
        for (int i = 0; i < n; ++i) {
            const int row = i / columns, column = i % columns;
            if (axis == Axis::Horizontal) {
                const int inRow = std::min(columns, n - row * columns);
                const float width = inRow * cellSize.x + (inRow - 1) * spacing.x;
                SetChildAlongAxis(*cells[i], axis, GetStartOffset(axis, width) + column * (cellSize.x + spacing.x),
                                  cellSize.x);
            } else {
                const float height = rows * cellSize.y + (rows - 1) * spacing.y;
                SetChildAlongAxis(*cells[i], axis, GetStartOffset(axis, height) + row * (cellSize.y + spacing.y),
                                  cellSize.y);
            }
        }
    }
};

// An empty element placed at `anchor` + `pos`, to hold a label.
SceneObject* Holder(Transform* parent, const char* name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Place(anchor, {0.5f, 0.5f}, pos, size);
    return o;
}

Image* ImageOn(SceneObject* o, const char* sprite, glm::vec4 color, bool sliced) {
    auto* img = o->AddComponent<Image>();
    img->sprite = Sprites::Get(sprite);
    img->type = sliced ? Image::Type::Sliced : Image::Type::Simple;
    img->color = color;
    img->raycastTarget = false;
    return img;
}

// One day of the window: the caption, a coin and the amount; the glow and
// the "TODAY" tag of the current day; the tick of a collected day. The
// looks follow the panel's four events. `collectLabel` is the collect
// button's text, which names the coins of the day on offer.
std::shared_ptr<Prefab> DayPanelPrefab(Weak<Text> collectLabel) {
    return Prefab::Make("DayPanel", [collectLabel](SceneObject& root) {
        RectOf(root).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, kDaySize);
        root.AddComponent<CanvasGroup>();
        SceneObject* glow = CreateObject("Glow", &root.transform());
        RectOf(glow).Stretch(-10, -10, -10, -10);
        ImageOn(glow, "panel", kGlow, true);
        glow->SetActive(false);
        SceneObject* plank = CreateObject("Plank", &root.transform());
        RectOf(plank).Stretch();
        Image* back = ImageOn(plank, "panel_bordered", kDayColor, true);

        auto* panel = root.AddComponent<EverydayRewardPanel>();
        SceneObject* dayHolder = Holder(&root.transform(), "DayCaption", {0.5f, 1}, {0, -40}, {196, 64});
        Text* day = Label(&dayHolder->transform(), "Text", "", 42, kInk);
        panel->dayText = day;
        Icon(&root.transform(), "coin", {0, 8}, 96)->SetName("Coin");
        SceneObject* coinsHolder = Holder(&root.transform(), "Coins", {0.5f, 0}, {0, 52}, {196, 74});
        Text* coins = Label(&coinsHolder->transform(), "Text", "", 56, kCoinInk);
        panel->coinsText = coins;

        SceneObject* done = CreateObject("Collected", &root.transform());
        RectOf(done).Stretch(6, 6, 6, 6);
        ImageOn(done, "panel", {1, 1, 1, 0.45f}, true);
        SceneObject* tick = Icon(&done->transform(), "check", {0, 8}, 120);
        tick->GetComponent<Image>()->color = kTick;
        done->SetActive(false);

        SceneObject* today = CreateObject("Today", &root.transform());
        RectOf(today).Place({0.5f, 1}, {0.5f, 0.5f}, {0, 6}, {170, 52});
        ImageOn(today, "panel", kGlow, true);
        Text* todayText = Label(&today->transform(), "Text", "TODAY", 32, {1, 1, 1, 1});
        RectOf(todayText->object()).Stretch(4, 2, 4, 2);
        today->SetActive(false);

        Transform* self = &root.transform();
        panel->onNotGet.AddListener(panel, [self, back, done, glow, today] {
            back->color = kDayColor;
            done->SetActive(false);
            glow->SetActive(false);
            today->SetActive(false);
            self->SetLocalScale({1, 1, 1});
        });
        panel->onGet.AddListener(panel, [back, done] {
            back->color = kCollectedColor;
            done->SetActive(true);
        });
        panel->onActivate.AddListener(panel, [self, back, glow, today, coins, collectLabel] {
            back->color = kTodayColor;
            glow->SetActive(true);
            today->SetActive(true);
            self->SetLocalScale({kTodayScale, kTodayScale, 1});
            if (Text* label = collectLabel.Get()) label->text = "COLLECT " + coins->text;
        });
        panel->onDisactivate.AddListener(panel, [today] { today->SetActive(true); });
    });
}

std::shared_ptr<Prefab> FlyingCoinPrefab() {
    return Prefab::Make("FlyingCoin", [](SceneObject& root) {
        RectOf(root).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
        ImageOn(&root, "coin", {1, 1, 1, 1}, false);
    });
}

// The window's motion: it pops in when first shown ("Appear", the default
// state) and shrinks and fades on "Hide", whose clip ends in TurnOff. The
// window fades as a whole; its box also scales.
void AddWindowMotion(SceneObject* window, SceneObject* box) {
    constexpr float kAppear = 0.35f, kHide = 0.3f;
    auto controller = std::make_shared<AnimatorController>("EverydayReward");
    auto appear = std::make_shared<AnimationClip>();
    appear->name = "Appear";
    appear->duration = kAppear;
    auto hide = std::make_shared<AnimationClip>();
    hide->name = "Hide";
    hide->duration = kHide;
    hide->events.push_back({kHide, "TurnOff"});
    controller->AddTrigger("Hide");
    controller->AddState({"Appear", appear, 1, false});
    controller->AddState({"Hide", hide, 1, false});
    AnimatorTransition toHide;
    toHide.from = "Appear";
    toHide.to = "Hide";
    toHide.conditions = {AnimatorCondition::Trigger("Hide")};
    toHide.duration = 0;
    controller->AddTransition(toHide);
    controller->SetDefaultState("Appear");

    auto* anim = window->AddComponent<Animator>();
    anim->SetRuntimeAnimatorController(controller);
    auto* fade = window->AddComponent<UiMotion>();
    fade->anim = anim;
    fade->tracks = {{"Appear", {{0, 1, 0}, {0.6f, 1, 1}}}, {"Hide", {{0, 1, 1}, {1, 1, 0}}}};
    auto* pop = box->AddComponent<UiMotion>();
    pop->anim = anim;
    pop->tracks = {{"Appear", {{0, 0.7f, 1}, {0.7f, 1.05f, 1}, {1, 1, 1}}}, {"Hide", {{0, 1, 1}, {1, 0.8f, 1}}}};
    auto* turnOff = window->AddComponent<EverydayRewardAnimator>();
    anim->AddEventListener(turnOff, "TurnOff", [turnOff] { turnOff->TurnOff(); });
}

// Coins from `from` to the HUD's coin counter, as the results panel sends
// them: each waits a few frames, bursts out a little and flies in.
void SendCoins(SceneObject* coinTemplate, Transform* layer, const SceneObject* from, const SceneObject* to) {
    if (!coinTemplate || !from || !to) return;
    const glm::vec3 start = from->transform().position();
    const glm::vec3 end = to->transform().position();
    const glm::vec3 d = end - start;
    const float away = std::atan2(-d.y, -d.x);  // the burst opens away from the counter
    for (int i = 0; i < kFlyingCoins; ++i) {
        SceneObject* coin = Clone(*coinTemplate, layer);
        if (!coin) return;
        coin->SetActive(true);
        coin->transform().SetPosition(start);
        const float angle = away + Random::Range(-80.0f, 80.0f) * glm::pi<float>() / 180.0f;
        const glm::vec3 v{std::cos(angle), std::sin(angle), 0};
        coin->AddComponent<TweenCoin>()->play(start, end, v * Random::Range(40.0f, 90.0f),
                                              static_cast<float>(i * 4), Random::Range(10.0f, 12.0f));
    }
}

}  // namespace

EverydayRewardController* BuildDailyRewardWindow(GameController& gameController) {
    SceneObject* canvasObj = CreateObject("DailyRewardCanvas");
    auto* canvas = canvasObj->AddComponent<Canvas>();
    canvas->sortingOrder = 5;  // over the HUD
    canvasObj->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    Transform* root = &canvasObj->transform();

    // The window covers the whole screen with a dimmed backdrop. It is a
    // control that does nothing, so a press anywhere on it but its collect
    // button is neither a start tap nor a hold of the rider.
    SceneObject* window = CreateObject("EverydayRewardPanel", root);
    RectOf(window).Stretch();
    window->AddComponent<CanvasGroup>();
    auto* blocker = window->AddComponent<Button>();
    blocker->interactable = false;
    blocker->transition = Selectable::Transition::None;
    SceneObject* backdrop = CreateObject("Backdrop", &window->transform());
    RectOf(backdrop).Stretch();
    auto* dim = backdrop->AddComponent<Image>();
    dim->sprite = Sprites::Get("white");
    dim->color = kBackdrop;

    SceneObject* box = Panel(&window->transform(), "Window", {0.5f, 0.5f}, {0, 30}, kWindowSize, kPanelColor);
    SceneObject* ribbon = Panel(&box->transform(), "Ribbon", {0.5f, 1}, {0, 0}, {780, 170}, kRibbon);
    Text* title = Label(&ribbon->transform(), "Title", "DAILY REWARD", 92, {1, 1, 1, 1});
    Outline(title, 6);
    SceneObject* subtitle = Holder(&box->transform(), "Subtitle", {0.5f, 1}, {0, -160}, {860, 90});
    Label(&subtitle->transform(), "Text", "Play every day: the coins grow!", 46, kInk);

    SceneObject* days = CreateObject("Days", &box->transform());
    RectOf(days).Place({0.5f, 1}, {0.5f, 1}, {0, -235}, {880, 2 * kDaySize.y + kDaySpacing.y + 30});
    auto* rows = days->AddComponent<DayRows>();
    rows->childAlignment = TextAnchor::MiddleCenter;

    Button* collect = MakeButton(&box->transform(), "GetRewardButton", "coin", "COLLECT", {0.5f, 0}, {0, 140},
                                 kCollectColor);
    // Wider than the HUD's buttons: the label names the coins ("COLLECT 250").
    RectOf(collect->object()).SetSize({640, 180});
    RectOf(collect->object().FindDescendant("Icon")).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-225, 0}, {110, 110});
    Text* collectLabel = collect->object().FindDescendant("Label")->GetComponent<Text>();
    RectOf(collectLabel->object()).Stretch(170, 10, 30, 10);
    collectLabel->horizontalOverflow = Text::HorizontalOverflow::Overflow;  // one line, shrunk to fit

    // The day template waits hidden beside the days; the controller clones it.
    SceneObject* templ = DayPanelPrefab(collectLabel)->Instantiate(&box->transform());
    templ->SetName("DayTemplate");
    templ->SetActive(false);

    auto* reward = canvasObj->AddComponent<EverydayRewardController>();
    if (std::optional<EverydayRewardTable> table = EverydayRewardTable::Load()) reward->dayRewards = table->dayRewards;
    reward->everydayRewardPanel = window;
    reward->everydayRewardContainer = days;
    reward->everydayRewardPanelPrefab = templ->GetComponent<EverydayRewardPanel>();
    reward->getRewardButton = collect;
    AddWindowMotion(window, box);
    reward->panelAnimator = window->GetComponent<Animator>();

    // Coins fly over everything, on a layer of their own that outlives the window.
    SceneObject* coinLayer = CreateObject("FlyingCoins", root);
    RectOf(coinLayer).Stretch();
    SceneObject* coin = FlyingCoinPrefab()->Instantiate(&coinLayer->transform());
    coin->SetActive(false);
    // The HUD's counter lives in another canvas: held weakly.
    Weak<SceneObject> counterIcon;
    if (CoinCounter* counter = gameController.collectedCoinsPanel.Get())
        counterIcon = counter->object().FindDescendant("Icon");

    collect->onClick.AddListener(reward, [reward, coin, coinLayer, counterIcon] {
        const bool paying = reward->state() == EverydayRewardState::Offer;
        const int day = reward->currentPrize;
        reward->GetReward();
        if (!paying || reward->state() == EverydayRewardState::Offer) return;
        const size_t index = static_cast<size_t>(day);
        EverydayRewardPanel* panel = index < reward->rewardPanels.size() ? reward->rewardPanels[index].Get() : nullptr;
        SceneObject* from = panel ? panel->object().FindDescendant("Coin") : nullptr;
        SendCoins(coin, &coinLayer->transform(), from, counterIcon.Get());
    });
    return reward;
}

}  // namespace rf
