/*
 * Builds a level's shop out of scene objects and wires it to the shop logic in ShopPanel,
 * ItemsPanel and ShopItem. BuildLevelShop makes the panel object, the preview camera, the HUD
 * control and the hidden screen; the control's click activates the panel, whose events then show
 * or hide the screen together with the camera. The panel's build event makes the icon studio,
 * whose cameras draw item models into textures until IconStudio finds pixels in them and shuts the
 * studio down. OpenLevelShop clicks the same controls from code, so it needs a level whose shop is
 * already built.
 */
#include "scenes/shop_hud.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/render_texture.h"
#include "platform/ui/widgets.h"
#include "scenes/art/horse_rig.h"
#include "scenes/art/rider_clips.h"
#include "scenes/art/skins_hat.h"
#include "scenes/art/skins_horse.h"
#include "scenes/art/skins_rider.h"
#include "scenes/hud_parts.h"
#include "scenes/prefabs.h"
#include "shop/shop_item.h"
#include "shop/shop_panel.h"
#include "ui/button_sound.h"

namespace rf {

// Looks the name up in the content folder and falls back to a stub, so the result is never null.
// Each fallback call makes a new stub: two calls with the same name give two different objects, so
// compare names, not pointers.
ShopItemRef ShopItemNamed(std::string_view name, std::string_view scinType) {
    std::error_code ec;
    // The overload with an error code reports a missing or unreadable folder as false instead of
    // throwing, and the code itself is not looked at.
    if (std::filesystem::is_directory(ContentDir() / kShopItemsFolder, ec))
        if (ShopItemRef item = ShopItemScriptable::Find(kShopItemsFolder, name)) return item;
    auto stub = std::make_shared<ShopItemScriptable>();
    stub->name = std::string(name);
    stub->scinType = std::string(scinType);
    // The stub's icon goes by the item's own name, the same fallback EnsureShopIcons uses for an
    // item without an icon name.
    stub->iconSprite = stub->name;
    return stub;
}

namespace {

// Canvas units: the HUD canvas scales a 1080 x 1920 portrait reference.
const glm::vec4 kShopColor{0.95f, 0.7f, 0.15f, 1};
const glm::vec4 kScreenColor{0.22f, 0.17f, 0.28f, 1};
const glm::vec4 kCloseColor{0.9f, 0.35f, 0.3f, 1};
const glm::vec4 kBuyColor{0.25f, 0.72f, 0.35f, 1};
const glm::vec4 kAdsColor{0.6f, 0.4f, 0.85f, 1};
// Shared by the entry prefab and the grid's cells, so that an entry's parts, placed for this size,
// fit the cell they land in.
constexpr glm::vec2 kEntrySize{320, 340};
constexpr int kIconPixels = 128;

// ---- the icons ----------------------------------------------------------------

// Hides the studio once every icon has been drawn (a headless run never
// draws, and the studio stays as it is).
class IconStudio : public SceneComponent {
public:
    // An empty list also means that the work is done: OnFrame clears it after the last icon and
    // returns at once from then on.
    std::vector<Weak<Camera>> cameras;
    Weak<SceneObject> models;
    // Index of the first icon not yet seen drawn. It is kept between frames, so finished icons are
    // not sampled again.
    size_t next = 0;

    void OnFrame() override {
        const ShopIcons* icons = ShopIcons::instance.Get();
        if (!icons || cameras.empty()) return;
        // One icon a frame: a few pixels tell whether it has been drawn.
        while (next < icons->icons.size()) {
            // Samples the texture at about 61 evenly spread places. For 16384 values the step is
            // 16384 / 61 + 1 = 269, which gives 61 samples. The + 1 keeps the step above zero for
            // a small buffer, and an empty buffer counts as not drawn.
            const RenderTexture& t = *icons->icons[next].second;
            bool drawn = false;
            for (size_t i = 0; i < t.pixels.size() && !drawn; i += t.pixels.size() / 61 + 1) drawn = t.pixels[i] != 0;
            // Waits for a later frame at the first blank icon; those after it are not looked at
            // until this one has pixels.
            if (!drawn) return;
            ++next;
        }
        // The textures stay with ShopIcons; just the cameras and the models are switched off, so
        // the icons remain usable after the studio stops.
        for (const Weak<Camera>& c : cameras)
            if (Camera* cam = c.Get()) cam->SetEnabled(false);
        cameras.clear();
        if (SceneObject* m = models.Get()) m->SetActive(false);
    }
};

// Reaches the children that exist at the time of the call. Parts added to the object later keep
// their own layer, so call it once the model is complete.
void SetLayerDeep(SceneObject& o, int layer) {
    o.SetLayer(layer);
    for (Transform* c : o.transform().children()) SetLayerDeep(c->object(), layer);
}

// A horse to look at: its bones drawn as meshes (no colliders), its barrel and marks.
void BuildHorseIconModel(SceneObject& parent, const std::string& name) {
    const HorseColours colours = HorseColoursOf(name);
    // The barrel hangs from the body bone returned here, while the bone shapes and marks are added
    // from the parent once the bones exist.
    SceneObject* body = BuildHorseBones(parent.transform());
    SceneObject* barrel = CreateObject("Barrel", &body->transform());
    barrel->transform().SetLocalPosition({0, -0.05f, 0});
    // A quarter turn about x lays the capsule's long y axis, sized by the body length below, along
    // the horse's z axis.
    barrel->transform().SetLocalEulerAngles({90, 0, 0});
    auto* mesh = barrel->AddComponent<MeshFilter>();
    mesh->shape = MeshShape::Capsule;
    mesh->size = {kHorseBones[0].radius + 0.05f, kHorseBodyLength, kHorseBones[0].radius + 0.05f};
    barrel->AddComponent<MeshRenderer>()->color = colours.coat;
    AddHorseBoneShapes(parent, colours);
    AddHorseMarks(parent, name);
}

// The studio: every item's model far below the level, each with a camera
// drawing it once into its icon. It is made when a shop first opens (its
// cameras draw the icons in that frame, before the screen), so that a level
// played without opening its shop neither builds nor draws it.
void EnsureShopIcons() {
    // One studio serves the whole run: its root is persistent, so a shop opened in a later level
    // finds the instance and builds nothing.
    if (ShopIcons::instance) return;
    std::error_code ec;
    // Without the items folder no studio is made and no instance is set, so the next opening of a
    // shop checks again.
    if (!std::filesystem::is_directory(ContentDir() / kShopItemsFolder, ec)) return;
    SceneObject* root = CreateObject("ShopIcons");
    root->MakePersistent();
    root->transform().SetPosition({0, -2000, 0});
    auto* icons = root->AddComponent<ShopIcons>();
    auto* studio = root->AddComponent<IconStudio>();
    SceneObject* models = CreateObject("Models", &root->transform());
    studio->models = models;
    // Each model with a camera gets its own slot, 20 units from the last. A camera sees 15 units
    // deep at 40 degrees, so its view is at most about 5.5 units to either side and the neighbours
    // stay out of the picture.
    float x = 0;
    for (const ShopItemRef& item : ShopItemScriptable::LoadAll(kShopItemsFolder)) {
        if (!item) continue;
        const std::string look = item->iconSprite.empty() ? item->name : item->iconSprite;
        SceneObject* model = CreateObject(look, &models->transform());
        model->transform().SetLocalPosition({x, 0, 0});
        // The default framing suits a standing rider; hats and horses replace it below with their
        // own distance and aim point.
        glm::vec3 camAt{0, 1.0f, 2.6f}, lookAt{0, 0.95f, 0};
        float fov = 40;
        if (HasRiderLook(look)) {
            BuildRiderLook(*model, look, 1);
            PlaceRiderLookAtRest(*model, 1);
            model->transform().SetLocalEulerAngles({0, 25, 0});
        } else if (HasHatLook(look)) {
            BuildHatLook(*model, look, 1);
            model->transform().SetLocalEulerAngles({0, 20, 0});
            camAt = {0, 0.45f, 1.1f};
            lookAt = {0, 0.07f, 0};
        } else if (HasHorseLook(look)) {
            BuildHorseIconModel(*model, look);
            model->transform().SetLocalEulerAngles({0, 120, 0});
            camAt = {0, 1.6f, 3.6f};
            lookAt = {0, 0.9f, 0};
        } else {
            // A look that none of the three catalogues knows gets no camera and no icon, and x
            // stays put, so the next item uses this slot. An icon without a camera would never be
            // drawn and would keep IconStudio waiting.
            continue;
        }
        // Must follow the building of the model, since the camera below draws this layer alone and
        // a part left on another layer would be missing from the icon.
        SetLayerDeep(*model, kShopIconLayer);
        auto texture = std::make_shared<RenderTexture>(kIconPixels, kIconPixels);
        // The camera is a child of the root, not of the models. The root is not rotated, so the
        // world rotation set below matches the direction worked out from the local positions.
        SceneObject* camObj = CreateObject("IconCamera", &root->transform());
        camObj->transform().SetLocalPosition(glm::vec3(x, 0, 0) + camAt);
        const glm::vec3 dir = glm::normalize(lookAt - camAt);
        camObj->transform().SetRotation(glm::quatLookAtLH(dir, glm::vec3(0, 1, 0)));
        auto* cam = camObj->AddComponent<Camera>();
        cam->cullingMask = 1u << kShopIconLayer;
        cam->clearFlags = Camera::ClearFlags::SolidColor;
        // The colour is not black, so even the samples that miss the model read as non-zero once
        // the camera has drawn. IconStudio relies on this to tell a drawn icon from a blank one.
        cam->backgroundColor = {0.86f, 0.9f, 0.95f, 1};
        cam->fieldOfView = fov;
        cam->nearClipPlane = 0.05f;
        cam->farClipPlane = 15;
        cam->depth = -10;
        // The camera gets a bare pointer, and the list entry made below takes over the shared one
        // and keeps the texture alive. Take the pointer before the move, which leaves the local
        // variable empty.
        cam->targetTexture = texture.get();
        studio->cameras.emplace_back(cam);
        icons->icons.emplace_back(look, std::move(texture));
        x += 20;
    }
}

// ---- the screen ---------------------------------------------------------------

// The preview's confetti, played by the entry bought; the shop of the loaded
// level sets it, and entries made afterwards take it.
Weak<ParticleSystem>& PreviewConfetti() {
    // One reference for the whole program, replaced by each BuildLevelShop. It is weak, so it does
    // not keep the particle system of an unloaded level alive.
    static Weak<ParticleSystem> confetti;
    return confetti;
}

// One entry of a grid: the icon, the rarity plank with its name, the price,
// the lock of a closed entry, the frame of the selected one and the
// rewarded-video button. A tap selects it.
std::shared_ptr<Prefab> EntryPrefab() {
    // The lambda builds one entry in its starting state: the lock and price are visible and the
    // selection frame is hidden. The entry's open, close, activate and disactivate events change
    // that later.
    return Prefab::Make("ShopItem", [](SceneObject& root) {
        RectOf(root).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, kEntrySize);
        auto* back = root.AddComponent<Image>();
        back->sprite = Sprites::Get("panel_bordered");
        back->type = Image::Type::Sliced;
        back->color = kPanelColor;
        auto* tap = root.AddComponent<Button>();
        auto* entry = root.AddComponent<ShopItem>();
        entry->rarityParams = {{{0.55f, 0.7f, 0.5f, 1}, "COMMON"}, {{0.3f, 0.55f, 0.95f, 1}, "RARE"},
                               {{0.75f, 0.35f, 0.9f, 1}, "EPIC"}};
        tap->onClick.AddListener(entry, [entry] { entry->Activate(); });

        SceneObject* iconObj = CreateObject("Icon", &root.transform());
        // Measured from the bottom of the 340 high entry, the icon spans 122 to 322 and the rarity
        // plank 62 to 110, which leaves 12 units between them.
        RectOf(iconObj).Place({0.5f, 1}, {0.5f, 1}, {0, -18}, {240, 200});
        auto* icon = iconObj->AddComponent<RawImage>();
        // The pictures laid over the entry ignore presses, so that a tap on them still reaches the
        // button on the root.
        icon->raycastTarget = false;
        entry->iconImage = icon;

        SceneObject* plank = CreateObject("RarityPlank", &root.transform());
        RectOf(plank).Place({0.5f, 0}, {0.5f, 0}, {0, 62}, {290, 48});
        auto* plankImage = plank->AddComponent<Image>();
        plankImage->sprite = Sprites::Get("panel");
        plankImage->type = Image::Type::Sliced;
        plankImage->raycastTarget = false;
        entry->rarityPlank = plankImage;
        entry->rarityText = Label(&plank->transform(), "Rarity", "", 34, {1, 1, 1, 1});
        Outline(entry->rarityText.Get(), 3);

        SceneObject* price = CreateObject("Price", &root.transform());
        RectOf(price).Place({0.5f, 0}, {0.5f, 0}, {0, 22}, {240, 50});
        Icon(&price->transform(), "coin", {-80, 0}, 42);
        Text* cost = Label(&price->transform(), "Cost", "", 38, kInk);
        // The coin is centred 40 units from the left edge of the 240 wide price row and ends near
        // 61, so the number starts at 60.
        RectOf(cost->object()).Stretch(60, 0, 0, 0);
        entry->costText = cost;

        SceneObject* lock = Icon(&root.transform(), "lock", {110, 120}, 60);
        lock->SetName("Lock");
        lock->GetComponent<Image>()->color = {0.3f, 0.25f, 0.3f, 1};

        SceneObject* frame = CreateObject("Selected", &root.transform());
        // The frame reaches 6 units past the entry on each side. With the grid's gap of 24, two
        // neighbouring frames would still be 12 units apart.
        RectOf(frame).Stretch(-6, -6, -6, -6);
        auto* frameImage = frame->AddComponent<Image>();
        frameImage->sprite = Sprites::Get("frame");
        frameImage->type = Image::Type::Sliced;
        frameImage->color = {1, 0.75f, 0.1f, 1};
        frameImage->raycastTarget = false;
        frame->SetActive(false);

        SceneObject* ads = Panel(&root.transform(), "AdsButton", {0, 1}, {62, -40}, {100, 64}, kAdsColor);
        entry->adsButton = ads->AddComponent<Button>();
        Outline(Label(&ads->transform(), "Label", "AD", 36, {1, 1, 1, 1}), 3);

        // The captured pointers are children of the entry that raises the event, so they live as
        // long as it does.
        entry->onOpen.AddListener(entry, [lock, price] {
            lock->SetActive(false);
            price->SetActive(false);
        });
        entry->onClose.AddListener(entry, [lock, price] {
            lock->SetActive(true);
            price->SetActive(true);
        });
        entry->onActivate.AddListener(entry, [frame] { frame->SetActive(true); });
        entry->onDisactivate.AddListener(entry, [frame] { frame->SetActive(false); });
        // A purchase bursts confetti in the preview (the shop's own, when it has one).
        entry->particles = PreviewConfetti().Get();
        // The entries are made while the level runs: their buttons click like every other.
        ButtonSound::AddToEveryButton(root);
    });
}

// A page's grid: a scroll view of three columns over the lower half.
ItemsPanel* BuildPage(Transform* screen, const char* name) {
    SceneObject* view = CreateObject(name, screen);
    RectOf(view).Place({0.5f, 0}, {0.5f, 0}, {0, 30}, {1060, 770});
    auto* scroll = view->AddComponent<ScrollView>();
    scroll->horizontal = false;
    view->AddComponent<RectMask>();
    SceneObject* content = CreateObject("Content", &view->transform());
    UiRect& contentRect = RectOf(content);
    // Anchored and pivoted at the top, so the content grows downwards when the size fitter
    // replaces the starting height of 800. Seven entries make three rows: 3 * 340 + 2 * 24 + 40 =
    // 1108 units, more than the 770 high view, so the page scrolls.
    contentRect.Place({0.5f, 1}, {0.5f, 1}, {0, 0}, {1040, 800});
    auto* grid = content->AddComponent<GridLayoutGroup>();
    grid->cellSize = kEntrySize;
    grid->spacing = {24, 24};
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    // Three columns fill 3 * 320 + 2 * 24 + 20 of padding = 1028 of the content's 1040 units; a
    // fourth would not fit.
    grid->constraintCount = 3;
    grid->padding = {10, 10, 20, 20};
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = &contentRect;
    auto* panel = view->AddComponent<ItemsPanel>();
    panel->scrollRect = scroll;
    return panel;
}

}  // namespace

// Everything is built closed: the screen is inactive and the camera disabled until the panel is
// activated. The panel and the camera are objects of their own outside the HUD canvas, so hiding
// the screen does not stop them.
void BuildLevelShop(GameController& controller, Transform* hudRoot) {
    SceneObject* shopObj = CreateObject("ShopPanel");
    auto* shop = shopObj->AddComponent<ShopPanel>();
    shop->resourcesPath = kShopItemsFolder;
    shop->buildOnOpen = true;  // a level is mostly played without opening its shop
    // Runs when the panel builds its content, which buildOnOpen puts off to the opening, so
    // loading the level does not pay for the icon models.
    shop->onBuild.AddListener(shop, [] { EnsureShopIcons(); });
    shop->shopGuyAnimator = MakeRiderController();
    shop->shopGuyLayer = kShopPreviewLayer;
    shop->cameraOffsetScin = {0, 0.8f, 4.0f};
    shop->cameraOffsetHat = {0, 0.12f, 1.5f};
    shop->cameraRotateAngle = 0;

    // The preview camera draws only the shop's copies, and only while the shop is open.
    SceneObject* camObj = CreateObject("ShopCamera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->cullingMask = 1u << kShopPreviewLayer;
    cam->backgroundColor = {0.98f, 0.82f, 0.55f, 1};
    cam->fieldOfView = 40;
    cam->nearClipPlane = 0.1f;
    cam->farClipPlane = 60;
    cam->depth = -5;
    cam->SetEnabled(false);
    shop->shopCamera = cam;
    // A child of the camera, 2.5 units in front of it, so the burst stays in view wherever the
    // shop moves the camera. It needs the preview layer, the one layer this camera draws.
    SceneObject* confetti = CreateObject("Confetti", &camObj->transform());
    confetti->SetLayer(kShopPreviewLayer);
    confetti->transform().SetLocalPosition({0, 0.6f, 2.5f});
    auto* burst = confetti->AddComponent<ParticleSystem>();
    burst->duration = 0.9f;
    burst->burstCount = 40;
    burst->startSpeed = 2.5f;
    burst->spreadAngle = 60;
    burst->startSize = 0.09f;
    burst->gravityModifier = 0.4f;
    burst->color = {1, 0.8f, 0.2f, 1};
    // Has to be set before the entry template is instantiated below, because the prefab reads it
    // while building and its copies take the particles from there.
    PreviewConfetti() = burst;

    // The shop control, at the bottom right: clear of the flip bar, the coin
    // counter and the options gear; shown while the rider waits at the start.
    Button* open = MakeButton(hudRoot, "ShopButton", "coin", "SHOP", {1, 0}, {-150, 660}, kShopColor);
    RectOf(open->object()).SetSize({250, 200});
    if (SceneObject* icon = open->object().FindDescendant("Icon")) RectOf(icon).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}, {100, 100});
    if (SceneObject* label = open->object().FindDescendant("Label")) RectOf(label).Place({0.5f, 0}, {0.5f, 0}, {0, 20}, {230, 70});
    open->onClick.AddListener(shop, [shop] { shop->Activate(); });
    SceneObject* openObj = &open->object();
    // The two events do opposite things in spite of their similar names: onGameBegin hides the
    // control and onGameStart shows it. OpenLevelShop refuses to work while it is hidden.
    controller.onGameBegin.AddListener(openObj, [openObj] { openObj->SetActive(false); });
    controller.onGameStart.AddListener(openObj, [openObj] { openObj->SetActive(true); });

    // The screen over the whole HUD.
    SceneObject* screen = CreateObject("ShopScreen", hudRoot);
    RectOf(screen).Stretch();
    auto* dim = screen->AddComponent<Image>();
    dim->sprite = Sprites::Get("white");
    dim->color = kScreenColor;
    Transform* s = &screen->transform();
    SceneObject* titleObj = CreateObject("Title", s);
    RectOf(titleObj).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -120}, {500, 130});
    Outline(Label(&titleObj->transform(), "Text", "SHOP", 100, {1, 0.8f, 0.2f, 1}), 7);
    SceneObject* closeObj = Panel(s, "CloseButton", {0, 1}, {120, -120}, {150, 150}, kCloseColor);
    auto* close = closeObj->AddComponent<Button>();
    Outline(Label(&closeObj->transform(), "Label", "X", 96, {1, 1, 1, 1}), 5);
    close->onClick.AddListener(shop, [shop] { shop->Disactivate(); });

    // The preview: what the shop camera draws, in a frame.
    SceneObject* frame = Panel(s, "PreviewFrame", {0.5f, 1}, {0, -590}, {1000, 720}, {0.4f, 0.3f, 0.2f, 1});
    SceneObject* preview = CreateObject("Preview", &frame->transform());
    // The inset of 14 units leaves the panel behind visible as a border round the picture.
    RectOf(preview).Stretch(14, 14, 14, 14);
    auto* raw = preview->AddComponent<RawImage>();
    raw->raycastTarget = false;
    shop->rawImage = raw;

    // The buy button over the preview's foot, with the price.
    SceneObject* buyObj = Panel(s, "BuyButton", {0.5f, 1}, {0, -880}, {460, 140}, kBuyColor);
    auto* buy = buyObj->AddComponent<Button>();
    Icon(&buyObj->transform(), "coin", {-150, 0}, 90);
    Text* buyText = Label(&buyObj->transform(), "Cost", "0", 72, {1, 1, 1, 1});
    RectOf(buyText->object()).Stretch(110, 10, 20, 10);
    Outline(buyText, 4);
    buyObj->SetActive(false);
    shop->buyButton = buy;
    shop->buyButtonCostText = buyText;

    // The tabs and the pages.
    SceneObject* tabs = CreateObject("Tabs", s);
    // The tabs end 1040 + 65 = 1105 units below the top. The pages reach 800 up from the bottom,
    // so on a 1920 high canvas they begin at 1120, 15 units lower.
    RectOf(tabs).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -1040}, {1040, 130});
    struct PageDef {
        const char* scinType;
        ShopPanel::CameraLook look;
        const char* tab;
        const char* page;
    };
    // The order here is the page number OpenLevelShop takes: 0 for riders, 1 for hats, 2 for
    // horses. The loop's limit and the tab positions below are written for three rows.
    const PageDef pages[] = {{kCharacterScinType, ShopPanel::CameraLook::Body, "RIDERS", "CharactersPage"},
                             {kHatScinType, ShopPanel::CameraLook::Head, "HATS", "HatsPage"},
                             {kHorseScinType, ShopPanel::CameraLook::Horse, "HORSES", "HorsesPage"}};
    for (int i = 0; i < 3; ++i) {
        const PageDef& p = pages[i];
        // The centres fall at -345, 0 and 345; at 330 units wide the tabs leave gaps of 15.
        SceneObject* tab = Panel(&tabs->transform(), p.tab, {0.5f, 0.5f}, {-345.0f + 345.0f * static_cast<float>(i), 0},
                                 {330, 120}, {0.95f, 0.6f, 0.2f, 1});
        auto* tabButton = tab->AddComponent<ShopPageButton>();
        tabButton->button = tab->AddComponent<Button>();
        tab->AddComponent<CanvasGroup>();
        Outline(Label(&tab->transform(), "Label", p.tab, 56, {1, 1, 1, 1}), 4);
        ShopPanel::ItemType page;
        page.scinType = p.scinType;
        page.cameraLook = p.look;
        // The pages all get the same rectangle on the screen, so they would overlap if more than
        // one were shown.
        page.itemsPanel = BuildPage(s, p.page);
        page.shopPageButton = tabButton;
        shop->merch.push_back(std::move(page));
    }

    // The entry template waits hidden; the grids hold its copies.
    SceneObject* templates = CreateObject("Templates", s);
    // The parent is switched off rather than the entry, so the entry's own active flag stays set
    // and a copy under a visible grid shows at once.
    templates->SetActive(false);
    SceneObject* entry = EntryPrefab()->Instantiate(&templates->transform());
    shop->itemPrefab = entry->GetComponent<ShopItem>();

    screen->SetActive(false);
    // The screen and the camera must change together: the camera is not under the screen, and left
    // enabled it would go on drawing the preview behind a closed shop.
    shop->onActivate.AddListener(screen, [screen, cam] {
        screen->SetActive(true);
        cam->SetEnabled(true);
    });
    shop->onDisactivate.AddListener(screen, [screen, cam] {
        screen->SetActive(false);
        cam->SetEnabled(false);
    });
    // The coin counter stays on top of the screen, so the balance shows while buying.
    for (Transform* c : hudRoot->children())
        if (c->object().name() == "Coins") {
            // Runs after the screen has been added, or the screen would cover the counter again.
            // The move reorders the list being walked, so the loop has to end right here.
            c->SetAsLastSibling();
            break;
        }
}

// Goes through the buttons' clicks rather than the panel's methods, so the same listeners run as
// for a player's tap. `why` may be null and is written only on failure.
bool OpenLevelShop(int page, std::string_view item, std::string* why) {
    ShopPanel* shop = ShopPanel::instance.Get();
    Button* open = nullptr;
    for (SceneObject* root : Engine::Current().scenes().activeScene().roots())
        if (SceneObject* o = root->FindDescendant("ShopButton")) open = o->GetComponent<Button>();
    if (!shop || !open) {
        if (why) *why = "the level has no shop";
        return false;
    }
    // Checked before the click, because the control is hidden outside the start of a level and the
    // shop is not meant to open then.
    if (!open->isActiveAndEnabled()) {
        if (why) *why = "the shop control is hidden (it shows while the rider waits at the start)";
        return false;
    }
    // The click comes before the page and item checks because the entries are built on opening. A
    // false from here on therefore leaves the shop open.
    open->Click();
    if (page < 0 || page >= static_cast<int>(shop->merch.size())) {
        if (why) *why = "the shop has no page " + std::to_string(page);
        return false;
    }
    if (ShopPageButton* tab = shop->merch[static_cast<size_t>(page)].shopPageButton.Get())
        if (Button* b = tab->button.Get()) b->Click();
    // An empty item asks for the page alone, so success is reported without looking at the
    // entries.
    if (item.empty()) return true;
    for (const Weak<ShopItem>& w : shop->merch[static_cast<size_t>(page)].items)
        if (ShopItem* e = w.Get(); e && e->item && e->item->name == item) {
            // This is the button on the entry's root, which selects it; the rewarded-video button
            // sits on a child and is not touched.
            if (Button* b = e->object().GetComponent<Button>()) b->Click();
            return true;
        }
    if (why) *why = "page " + std::to_string(page) + " has no item \"" + std::string(item) + "\"";
    return false;
}

}  // namespace rf
