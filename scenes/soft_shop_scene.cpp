/*
 * Builds the skin shop scene: a 3D stage with one hidden figure per skin, and a canvas with the
 * balance, the map button and a shop screen that slides up from below. BuildSoftShopScene creates
 * the objects, then hands their references to Shop, SkinManager, Skins and PageShop, which hold
 * the logic. The animator is the link between that logic and the picture: it stores parameters,
 * and SoftShopScreenMotion turns them into movement each frame. SoftShopOpener opens the shop on
 * the first frame, and SkinUnlockBurst draws the stars of an unlock.
 */
#include "scenes/soft_shop_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "game/level_screens.h"
#include "platform/animator/animator.h"
#include "platform/animator/animator_controller.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"
#include "scenes/art/soft_skins.h"
#include "scenes/hud_parts.h"
#include "shop/soft_page_shop.h"
#include "shop/soft_shop.h"
#include "shop/soft_skin_manager.h"
#include "ui/scroll_indication.h"

namespace rf {
namespace {

// Canvas units: the canvas scales a 1080 x 1920 portrait reference.
constexpr float kPageWidth = 1000;
constexpr float kPageHeight = 560;
// Also sets how far SoftShopScreenMotion lowers the closed screen, so a taller panel still
// disappears completely.
constexpr float kScreenHeight = 1120;  // the shop screen's panel
const glm::vec4 kShopColor{0.95f, 0.55f, 0.2f, 1};
const glm::vec4 kBackColor{0.35f, 0.3f, 0.45f, 1};
const glm::vec4 kRewardColor{0.3f, 0.7f, 0.35f, 1};
const glm::vec4 kRandomColor{0.55f, 0.35f, 0.8f, 1};
const glm::vec4 kCloseColor{0.85f, 0.3f, 0.25f, 1};
const glm::vec4 kScreenColor{1, 0.97f, 0.9f, 1};  // the cream of the panels, opaque

// Plays the shop screen's animator: "IsOpen" slides the screen up from below
// the bottom edge (and lets it take presses only while open), "AddSoft"
// gives the balance a short bump.
class SoftShopScreenMotion : public SceneComponent {
public:
    // Each reference is checked on its own in OnFrame: without the animator nothing moves, while a
    // missing screen, group or balance just skips its own part.
    Weak<Animator> anim;
    Weak<UiRect> screen;
    Weak<CanvasGroup> group;
    Weak<SceneObject> balance;
    float openY = 20;                    // canvas units above the bottom edge, open
    // The panel's pivot is its bottom edge, so at -1160 its top lies 40 units below the canvas
    // edge.
    float closedY = -kScreenHeight - 40;  // canvas units, closed
    // Both durations are used as divisors and must stay above zero.
    float openSeconds = 0.3f;            // seconds of the slide
    float bumpSeconds = 0.35f;           // seconds of the balance's bump

    void OnFrame() override {
        Animator* a = anim.Get();
        if (!a) return;
        // The share of the slide covered in this frame. At 60 frames a second it is about 0.056,
        // so a full slide takes 18 frames.
        const float step = Time::deltaTime() / openSeconds;
        // Moves from wherever the slide stands, so a shop closed halfway up turns back from there
        // without a jump.
        open_ = std::clamp(open_ + (a->GetBool("IsOpen") ? step : -step), 0.0f, 1.0f);
        if (UiRect* r = screen.Get()) {
            // Smoothstep, slow at both ends. At open_ = 0.25 it gives 0.0625 * 2.5 = 0.156, so the
            // screen is at -1160 + 1180 * 0.156, about -976.
            const float eased = open_ * open_ * (3 - 2 * open_);
            r->SetAnchoredPosition({0, closedY + (openY - closedY) * eased});
        }
        // Presses are refused while the screen is still moving, and again as soon as closing has
        // taken it past the first hundredth of the way.
        if (CanvasGroup* g = group.Get()) g->interactable = g->blocksRaycasts = open_ > 0.99f;
        if (a->IsTriggerSet("AddSoft")) {
            // The controller has no transition that would use up the trigger, so it is cleared
            // here; left set, it would restart the bump on every frame.
            a->ResetTrigger("AddSoft");
            // A new trigger during a running bump starts it over from normal size.
            bump_ = 0;
        }
        if (SceneObject* b = balance.Get()) {
            float s = 1;
            if (bump_ < 1) {
                bump_ = std::min(1.0f, bump_ + Time::deltaTime() / bumpSeconds);
                // Half a sine wave: the scale goes from 1 up to 1.3 at the middle and back to 1 at
                // the end, so the bump leaves no change behind.
                s = 1 + 0.3f * std::sin(bump_ * 3.14159265f);
            }
            // Written on every frame, bump or not, so a scale set on the balance from elsewhere
            // does not last.
            b->transform().SetLocalScale({s, s, 1});
        }
    }

private:
    float open_ = 0;
    // 1 means that the bump is over, so nothing moves until the first trigger.
    float bump_ = 1;
};

// Opens the shop as the scene starts, after the pages are built: the player
// came here from the map to see the skins.
class SoftShopOpener : public SceneComponent {
public:
    void OnFirstFrame() override {
        // Uses the shop's own click handler, so opening at the start takes the path of that
        // handler. With no shop in the scene it does nothing.
        if (Shop* shop = Shop::shop.Get()) shop->Shop_OnClick();
    }
};

// Draws a button's unlock particles on the screen: each time its particle
// system plays, a ring of gold stars flies out from the button and fades.
class SkinUnlockBurst : public SceneComponent {
public:
    Weak<ParticleSystem> source;
    // The order sets the direction: star i flies at i / size of a full turn, so ten stars are 36
    // degrees apart.
    std::vector<Weak<Image>> stars;
    float distance = 240;  // canvas units the stars fly

    void OnFrame() override {
        ParticleSystem* p = source.Get();
        if (!p) return;
        // Compares the play count with the last one seen instead of asking whether the system is
        // playing, so a replay during a flight restarts the ring. Several plays between two frames
        // make one ring.
        if (p->playCount() != seen_) {
            seen_ = p->playCount();
            t_ = 0;
        }
        // The lower limit keeps the division below from failing for a duration of zero.
        const float duration = std::max(p->duration, 0.01f);
        // The test comes before the step, so the frame in which t_ passes 1 still runs the loop
        // and hides the stars; later frames stop here.
        if (t_ > 1) return;
        t_ += Time::deltaTime() / duration;
        const float t = std::min(t_, 1.0f);
        for (size_t i = 0; i < stars.size(); ++i) {
            Image* star = stars[i].Get();
            if (!star) continue;
            star->object().SetActive(t < 1);
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(stars.size());
            // Fast at first and slower towards the end: halfway through, the stars are already at
            // 240 * 0.75 = 180 units.
            const float r = distance * (1 - (1 - t) * (1 - t));
            star->transform().SetLocalPosition({r * std::cos(a), r * std::sin(a), 0});
            star->color.a = 1 - t;
        }
    }

private:
    int seen_ = 0;
    float t_ = 2;  // past the end: nothing flying
};

// A controller that serves as a store of parameters: its one state is a still clip with no length
// and there are no transitions. The movement itself is in SoftShopScreenMotion, which looks the
// parameters up by these exact names.
std::shared_ptr<const AnimatorController> ShopScreenController() {
    static const std::shared_ptr<const AnimatorController> controller = [] {
        auto c = std::make_shared<AnimatorController>("SoftShopScreen");
        c->AddBool("IsOpen", false);
        c->AddTrigger("AddSoft");
        auto still = std::make_shared<AnimationClip>();
        still->name = "Idle";
        still->duration = 0;
        c->AddState({"Idle", still});
        return c;
    }();
    return controller;
}

// For pictures that are decoration: they keep their proportions and let presses through to the
// button underneath. The sprite may be null when it is to be filled in later, as for the skin
// portrait.
Image* AddImage(SceneObject* o, std::shared_ptr<const Sprite> sprite, glm::vec4 color = {1, 1, 1, 1}) {
    auto* img = o->AddComponent<Image>();
    img->sprite = std::move(sprite);
    img->color = color;
    img->preserveAspect = true;
    img->raycastTarget = false;
    return img;
}

// One skin's button: its own image (lit during a random unlock), a lock
// showing through while locked, the skin's portrait once owned, and the
// frames of an owned and of the equipped skin.
std::shared_ptr<Prefab> SkinButtonPrefab() {
    // The prefab is made once and shared; the lambda holds the recipe for a single button.
    static const std::shared_ptr<Prefab> prefab = Prefab::Make("SkinButton", [](SceneObject& root) {
        RectOf(root).SetSize({280, 360});
        // This image stays open to presses, unlike the decorations on top of it, so that the
        // button on the same object can be hit.
        auto* own = root.AddComponent<Image>();
        own->sprite = SoftShopSprite("button");
        root.AddComponent<Button>();
        Transform* t = &root.transform();

        // Made before the portrait panel, so it is drawn beneath it. Showing the opaque panel
        // therefore covers the lock, with no need to hide the lock itself; keep this order.
        SceneObject* lock = CreateObject("Lock", t);
        RectOf(lock).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {130, 130});
        AddImage(lock, Sprites::Get("lock"), {0.35f, 0.42f, 0.6f, 1});

        SceneObject* image = CreateObject("Image", t);
        RectOf(image).Stretch(18, 18, 18, 18);
        auto* back = image->AddComponent<Image>();
        back->sprite = Sprites::Get("panel");
        back->type = Image::Type::Sliced;
        back->color = {1, 0.98f, 0.93f, 1};
        back->raycastTarget = false;
        SceneObject* portrait = CreateObject("SkinIcon", &image->transform());
        RectOf(portrait).Stretch(8, 8, 8, 8);
        // No picture yet: ButtonShop receives this image as skinIcon below, and the portraits
        // themselves come from the stage's skin data.
        Image* icon = AddImage(portrait, nullptr);

        SceneObject* inactive = CreateObject("InactiveFrame", t);
        RectOf(inactive).Stretch(4, 4, 4, 4);
        auto* inactiveImg = inactive->AddComponent<Image>();
        inactiveImg->sprite = Sprites::Get("frame");
        inactiveImg->type = Image::Type::Sliced;
        inactiveImg->color = {0.45f, 0.55f, 0.75f, 1};
        inactiveImg->raycastTarget = false;

        SceneObject* active = CreateObject("ActiveFrame", t);
        // Reaches 6 units outside the button, while the frame of an owned skin stays 4 inside it,
        // so the two do not coincide.
        RectOf(active).Stretch(-6, -6, -6, -6);
        auto* activeImg = active->AddComponent<Image>();
        activeImg->sprite = Sprites::Get("frame");
        activeImg->type = Image::Type::Sliced;
        activeImg->color = {1, 0.75f, 0.1f, 1};
        activeImg->raycastTarget = false;
        // The tick is a child of the active frame, so it appears and disappears with it.
        SceneObject* mark = CreateObject("Equipped", &active->transform());
        RectOf(mark).Place({1, 1}, {0.5f, 0.5f}, {-30, -30}, {70, 70});
        AddImage(mark, Sprites::Get("circle"), {0.2f, 0.65f, 0.3f, 1});
        SceneObject* tick = CreateObject("Tick", &mark->transform());
        RectOf(tick).Stretch(12, 12, 12, 12);
        AddImage(tick, Sprites::Get("check"));

        auto* particles = root.AddComponent<ParticleSystem>();
        particles->color = {1, 0.85f, 0.3f, 1};
        // The burst sits on the button itself and not on a star: the stars are inactive between
        // flights, and the component must keep running to notice the next play.
        auto* burst = root.AddComponent<SkinUnlockBurst>();
        burst->source = particles;
        for (int i = 0; i < 10; ++i) {
            SceneObject* star = CreateObject("Star", t);
            RectOf(star).SetSize({60, 60});
            burst->stars.emplace_back(AddImage(star, Sprites::Get("star"), particles->color));
            // Hidden until a play is noticed; SkinUnlockBurst switches the stars on and off from
            // then on.
            star->SetActive(false);
        }

        auto* look = root.AddComponent<ButtonShop>();
        look->activeFrame = active;
        look->inactiveFrame = inactive;
        look->image = image;
        look->randomSelection = SoftShopSprite("button_lit");
        look->unlockParticles = particles;
        look->skinIcon = icon;
    });
    return prefab;
}

// One page: its title and a row of skin buttons made from the hidden template.
std::shared_ptr<Prefab> PagePrefab() {
    // The page's root has the size of the viewport in BuildSoftShopScene, so one page fills the
    // window exactly.
    static const std::shared_ptr<Prefab> prefab = Prefab::Make("Page", [](SceneObject& root) {
        RectOf(root).SetSize({kPageWidth, kPageHeight});
        auto* parts = root.AddComponent<PageClass>();
        SceneObject* title = CreateObject("Title", &root.transform());
        RectOf(title).Place({0.5f, 1}, {0.5f, 1}, {0, 0}, {kPageWidth, 90});
        parts->pageTitleText = Label(&title->transform(), "Text", "", 60, kInk);
        SceneObject* row = CreateObject("Buttons", &root.transform());
        RectOf(row).Place({0.5f, 0}, {0.5f, 0}, {0, 20}, {kPageWidth, 420});
        auto* layout = row->AddComponent<HorizontalLayoutGroup>();
        // Three buttons take 3 * 280 + 2 * 40 = 920 of the row's 1000 units; a fourth would need
        // 1240 and run over the edges.
        layout->spacing = 40;
        layout->childAlignment = TextAnchor::MiddleCenter;
        // The first button is the model for the others, so PageClass keeps it as its template.
        parts->initButton = SkinButtonPrefab()->Instantiate(&row->transform());
    });
    return prefab;
}

// The mark of a page not in view, smaller than the 40 unit active mark made in BuildSoftShopScene.
std::shared_ptr<Prefab> DotPrefab() {
    static const std::shared_ptr<Prefab> prefab = Prefab::Make("Dot", [](SceneObject& root) {
        RectOf(root).SetSize({30, 30});
        AddImage(&root, Sprites::Get("circle"), {0.7f, 0.65f, 0.6f, 1});
    });
    return prefab;
}

// The stage: the equipped skin's figure (one figure per skin, shown only
// when equipped) on a round wooden stand, seen by the main camera.
std::vector<SkinManager::Page> BuildStage() {
    // Returns the pages in the order of SoftSkinPages, each skin paired with its figure and
    // portrait. The caller passes them on to Skins; until a figure is switched on, the stand is
    // empty.
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->fieldOfView = 40;
    camera->backgroundColor = {0.98f, 0.75f, 0.5f, 1};
    // The figure stands in the upper part of the screen, above the shop screen.
    const glm::vec3 eye{0, 1.1f, 12};
    // The aim point lies below the stand, so the camera looks down by about 10 degrees and the
    // figure, standing at y = 0, appears above the middle of the view.
    const glm::vec3 target{0, -1.05f, 0};
    cam->transform().SetPosition(eye);
    cam->transform().SetRotation(glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0, 1, 0)));

    SceneObject* stand = CreateObject("Stand");
    auto* standMesh = stand->AddComponent<MeshFilter>();
    standMesh->shape = MeshShape::Cylinder;
    standMesh->size = {2.2f, 0.2f, 2.2f};
    // Centred at -0.1 and 0.2 high, the stand has its top at y = 0, where the figures stand, and
    // its bottom at -0.2, level with the top of the floor below.
    stand->transform().SetPosition({0, -0.1f, 0});
    auto* standLook = stand->AddComponent<MeshRenderer>();
    standLook->color = {0.65f, 0.42f, 0.25f, 1};
    standLook->pattern = SurfacePattern::Wood;
    SceneObject* floor = CreateObject("Floor");
    auto* floorMesh = floor->AddComponent<MeshFilter>();
    floorMesh->size = {40, 0.2f, 40};
    floor->transform().SetPosition({0, -0.3f, -8});
    floor->AddComponent<MeshRenderer>()->color = {0.85f, 0.7f, 0.45f, 1};

    SceneObject* character = CreateObject("Character");
    character->transform().SetEulerAngles({0, -20, 0});
    std::vector<SkinManager::Page> pages;
    for (const SoftSkinPageLook& pageLook : SoftSkinPages()) {
        // The reference holds only until the next emplace_back, which may move the pages in
        // memory. It is used within this round of the loop; the skin reference below follows the
        // same rule.
        SkinManager::Page& page = pages.emplace_back();
        page.pageName = pageLook.pageName;
        for (const SoftSkinLook& look : pageLook.skins) {
            SkinManager::Skin& skin = page.skins.emplace_back();
            skin.name = look.name;
            SceneObject* figure = BuildSoftSkinFigure(&character->transform(), look);
            figure->SetActive(false);
            skin.renderer = figure;
            skin.icon = SoftSkinPortrait(look);
        }
    }
    return pages;
}

// The control back to the map, through the persistent loader when there is one.
void BackToMap() {
    if (SceneSwitcher* loader = SceneSwitcher::current.Get())
        loader->LoadScene("Map");
    else
        Engine::Current().scenes().LoadScene("Map");
}

// A button of the shop screen's bottom row: an icon, a value label and a caption.
Button* ActionButton(Transform* parent, const char* name, glm::vec2 pos, glm::vec4 color, const char* caption,
                     std::shared_ptr<const Sprite> icon, Text** value) {
    // `value` is written without a check, so it must not be null; the caller needs the label to
    // hand it to the shop.
    SceneObject* o = Panel(parent, name, {0.5f, 0}, pos, {440, 190}, color);
    auto* button = o->AddComponent<Button>();
    Text* cap = Label(&o->transform(), "Caption", caption, 44, {1, 1, 1, 1});
    // Measured from the bottom of the 190 high button, the caption spans 118 to 182 and the value
    // 12 to 112, so the two rows stay apart.
    RectOf(cap->object()).Place({0.5f, 1}, {0.5f, 1}, {0, -8}, {420, 64});
    SceneObject* iconObj = CreateObject("Icon", &o->transform());
    RectOf(iconObj).Place({0.5f, 0}, {0.5f, 0.5f}, {-120, 62}, {90, 90});
    AddImage(iconObj, std::move(icon));
    *value = Label(&o->transform(), "Value", "", 72, {1, 1, 1, 1});
    RectOf((*value)->object()).Place({0.5f, 0}, {0.5f, 0.5f}, {50, 62}, {260, 100});
    Outline(*value, 4);
    return button;
}

}  // namespace

// Parents are built before their children and widgets before the components that refer to them. On
// the canvas the order is also the drawing order, so the shop screen comes after the top row and
// the SKINS button.
void BuildSoftShopScene(Scene&) {
    std::vector<SkinManager::Page> pages = BuildStage();

    SceneObject* ui = CreateObject("Canvas");
    ui->AddComponent<Canvas>();
    // Halfway between fitting the width and fitting the height, so the layout gives a little both
    // ways on screens of another shape.
    ui->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    Transform* root = &ui->transform();

    // The top row: back to the map, the balance.
    SceneObject* back = Panel(root, "BackButton", {0, 1}, {180, -110}, {300, 140}, kBackColor);
    back->AddComponent<Button>()->onClick.AddListener(back, [] { BackToMap(); });
    Icon(&back->transform(), "map", {-80, 0}, 90);
    RectOf(Label(&back->transform(), "Label", "MAP", 60, {1, 1, 1, 1})->object()).Stretch(110, 10, 10, 10);

    SceneObject* balance = Panel(root, "Balance", {1, 1}, {-190, -110}, {320, 130}, kPanelColor);
    SceneObject* gem = CreateObject("Gem", &balance->transform());
    RectOf(gem).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-100, 0}, {90, 90});
    AddImage(gem, SoftShopSprite("gem"));
    Text* softLabel = Label(&balance->transform(), "Count", "0", 64, kInk, TextAnchor::MiddleRight);
    RectOf(softLabel->object()).Stretch(90, 10, 30, 10);

    // Sits about 154 units above the bottom of a 1920 high canvas. The open screen spans 20 to
    // 1140 and covers it.
    Button* open = MakeButton(root, "ShopButton", "star", "SKINS", {0.5f, 0.08f}, {0, 0}, kShopColor);

    // The shop screen.
    SceneObject* screen = Panel(root, "ShopScreen", {0.5f, 0}, {0, 0}, {1060, kScreenHeight}, kScreenColor);
    // SoftShopScreenMotion moves the bottom edge, so the pivot has to be there. With the pivot in
    // the middle, the closed position would be measured from the panel's centre and the open one
    // would push half the panel off the canvas.
    RectOf(screen).pivot = {0.5f, 0};
    // SoftShopScreenMotion switches this group on and off, which blocks or admits presses for the
    // whole screen at once.
    auto* group = screen->AddComponent<CanvasGroup>();
    Transform* s = &screen->transform();
    Text* title = Label(s, "Title", "SKINS", 80, kInk);
    RectOf(title->object()).Place({0.5f, 1}, {0.5f, 1}, {0, -20}, {600, 110});
    SceneObject* close = Panel(s, "CloseShopButton", {1, 1}, {-80, -75}, {110, 110}, kCloseColor);
    Button* closeButton = close->AddComponent<Button>();
    Label(&close->transform(), "X", "X", 70, {1, 1, 1, 1});

    SceneObject* viewport = CreateObject("Pages", s);
    RectOf(viewport).Place({0.5f, 1}, {0.5f, 1}, {0, -140}, {kPageWidth, kPageHeight});
    // Clips the pages to the window, so that the neighbours of the current page stay out of sight
    // while the pager moves its row.
    viewport->AddComponent<RectMask>();
    SceneObject* pagerObj = CreateObject("Pager", &viewport->transform());
    RectOf(pagerObj).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kPageWidth, kPageHeight});
    pagerObj->AddComponent<HorizontalLayoutGroup>();
    SceneObject* pageTemplate = PagePrefab()->Instantiate(&pagerObj->transform());

    SceneObject* dotsObj = CreateObject("Dots", s);
    // The viewport ends 140 + 560 = 700 units below the panel's top; the dots are centred 30
    // lower, at 730.
    RectOf(dotsObj).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -140 - kPageHeight - 30}, {400, 40});
    auto* dotsRow = dotsObj->AddComponent<HorizontalLayoutGroup>();
    dotsRow->spacing = 24;
    dotsRow->childAlignment = TextAnchor::MiddleCenter;
    SceneObject* dot = DotPrefab()->Instantiate(&dotsObj->transform());
    // The larger mark is a sibling of the dots and goes through the same layout row, so
    // ScrollIndication has both kinds in one parent.
    SceneObject* activeDot = CreateObject("Active", &dotsObj->transform());
    RectOf(activeDot).SetSize({40, 40});
    AddImage(activeDot, Sprites::Get("circle"), {0.95f, 0.55f, 0.2f, 1});
    auto* dots = dotsObj->AddComponent<ScrollIndication>();
    dots->disableNode = dot;
    dots->activeNode = activeDot;

    Text* rewardValue = nullptr;
    Text* randomValue = nullptr;
    // The two buttons are 440 wide with centres at -250 and 250, which leaves 60 units between
    // them. Each call also fills in its value label, which must happen before the shop takes those
    // pointers below.
    Button* reward = ActionButton(s, "RewardButton", {-250, 150}, kRewardColor, "WATCH AD", Sprites::Get("play"),
                                  &rewardValue);
    Button* random = ActionButton(s, "RandomButton", {250, 150}, kRandomColor, "RANDOM SKIN", SoftShopSprite("gem"),
                                  &randomValue);

    auto* pager = pagerObj->AddComponent<PageShop>();
    pager->root = &RectOf(viewport);
    pager->indic = dots;
    pager->speedSlide = 3;

    // The shop's logic on one object.
    SceneObject* shopObj = CreateObject("SoftShop", root);
    RectOf(shopObj);
    auto* anim = shopObj->AddComponent<Animator>();
    // Gives the animator the IsOpen and AddSoft parameters that SoftShopScreenMotion reads, so the
    // controller has to be set before the first frame.
    anim->SetRuntimeAnimatorController(ShopScreenController());
    auto* shop = shopObj->AddComponent<Shop>();
    // The same animator goes to the motion component below. The two do not refer to each other; a
    // second animator here would break the link.
    shop->animator = anim;
    shop->pageShop = pager;
    shop->ShopButton = open;
    shop->CloseShopButton = closeButton;
    shop->SoftCurrency = softLabel;
    shop->rewardButton = reward;
    shop->randomButton = random;
    shop->rewardValueText = rewardValue;
    shop->randomUnlockValueText = randomValue;
    auto* manager = shopObj->AddComponent<SkinManager>();
    // This is the page already placed under the pager, with its own button template inside, so
    // pages made from it bring their buttons' parts along.
    manager->initPage = pageTemplate;
    // The local list is given away here and must not be used afterwards. The figures themselves
    // belong to the scene.
    shopObj->AddComponent<Skins>()->Pages = std::move(pages);
    auto* motion = shopObj->AddComponent<SoftShopScreenMotion>();
    motion->anim = anim;
    motion->screen = &RectOf(screen);
    motion->group = group;
    motion->balance = balance;

    CreateObject("SoftShopOpener")->AddComponent<SoftShopOpener>();
}

}  // namespace rf
