#include "scenes/map_scene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/level_catalogue.h"
#include "game/level_data.h"
#include "game/level_screens.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "platform/picking/pointer_picker.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"
#include "progression/map_controller.h"
#include "progression/map_world.h"
#include "progression/view_drag.h"
#include "progression/world_stage.h"
#include "platform/store/key_value_store.h"
#include "shop/scin.h"
#include "shop/soft_skin_manager.h"
#include "scenes/art/low_poly.h"
#include "scenes/art/map_dressing.h"
#include "scenes/art/scenery_dressing.h"
#include "scenes/art/soft_skins.h"
#include "scenes/crosspromo_screen.h"
#include "scenes/hud_parts.h"
#include "scenes/soft_shop_scene.h"
#include "sdk/crosspromo.h"
#include "sdk/vuvavev_azi.h"
#include "ui/button_sound.h"

namespace rf {
namespace {

// Canvas units of the overlay: it scales a 1080 x 1920 portrait reference.
const glm::vec4 kPlayColor{0.25f, 0.75f, 0.35f, 1};
const glm::vec4 kBackColor{0.55f, 0.45f, 0.8f, 1};
const glm::vec4 kSkinShopColor{0.6f, 0.4f, 0.85f, 1};
const glm::vec4 kOpenFace{0.95f, 0.35f, 0.45f, 1};    // the level pads' colour
const glm::vec4 kClosedFace{0.55f, 0.55f, 0.6f, 1};
const glm::vec4 kRingColor{1, 0.8f, 0.15f, 1};
const glm::vec4 kTrayColor{0.3f, 0.25f, 0.28f, 1};
const glm::vec4 kOpenLine{1, 0.84f, 0.25f, 1};
const glm::vec4 kClosedLine{1, 1, 1, 0.7f};
const glm::vec4 kWood{0.55f, 0.38f, 0.22f, 1};

constexpr float kPathHeight = 0.3f;         // world units: the path's points above the ground
constexpr float kPathSwing = 2.4f;          // world units the path swings left and right
constexpr float kStageCanvasScale = 0.012f;  // world units per canvas unit of a stage's label
constexpr float kSignCanvasScale = 0.01f;    // world units per canvas unit of a world's sign
const glm::vec3 kMapRiderBesideStage{2.3f, 0, 0.2f};  // the rider's place beside its stage
constexpr float kMapRiderScale = 1.4f;              // the rider figure is about 2 units tall unscaled

// The path's sideways place at catalogue position `g` (fractions between stages too).
float PathX(float g) { return kPathSwing * std::sin(g * 0.95f); }

// Pitched down so that the framed point (kMapCameraAhead ahead, on the ground) is at the centre.
glm::quat CameraRotation() {
    return EulerToQuat({glm::degrees(std::atan2(kMapCameraHeight, kMapCameraAhead)), 0, 0});
}
// A canvas facing the camera: its +X is the picture's right (world -X here,
// the camera looking along +Z) and its +Y the picture's up.
glm::quat FacingCamera() { return CameraRotation() * EulerToQuat({0, 180, 0}); }

// Keeps a world-space label from being drawn once it is behind the camera
// (the UI draw list projects without clipping) or too far to read.
class LabelCull : public SceneComponent {
public:
    Weak<Canvas> canvas;
    void OnFrame() override {
        Canvas* c = canvas.Get();
        Camera* cam = c ? c->worldCamera.Get() : nullptr;
        if (!cam) return;
        const glm::vec3 d = transform().position() - cam->transform().position();
        const float ahead = glm::dot(d, cam->transform().forward());
        const bool show = ahead > cam->nearClipPlane + 1 && ahead < 90;
        if (show != c->enabled()) c->SetEnabled(show);
    }
};

// The selected stage's label breathes a little so the eye finds it.
class SelectionPulse : public SceneComponent {
public:
    bool active = false;
    float baseScale = kStageCanvasScale;
    void OnFrame() override {
        t_ += Time::deltaTime();
        const float s = active ? baseScale * (1.2f + 0.05f * std::sin(t_ * 5)) : baseScale;
        if (transform().localScale().x != s) transform().SetLocalScale(glm::vec3(s));
    }

private:
    float t_ = 0;
};

// A world's opening: confetti bursts over its arch, the arch's sign pops,
// and "NEW WORLD!" pops in on the screen and fades after a while.
class WorldOpenCheer : public SceneComponent {
public:
    std::vector<Weak<ParticleSystem>> bursts;
    Weak<SceneObject> sign;
    Weak<SceneObject> banner;
    float bannerSeconds = 2.5f;

    void Cheer() {
        for (const Weak<ParticleSystem>& b : bursts)
            if (ParticleSystem* p = b.Get()) p->Play();
        if (SceneObject* b = banner.Get()) b->SetActive(true);
        elapsed_ = 0;
        cheering_ = true;
    }
    bool cheering() const { return cheering_; }

    void OnFrame() override {
        if (!cheering_) return;
        elapsed_ += Time::deltaTime();
        const float pop = elapsed_ < 0.35f ? 1 + 0.4f * std::sin(elapsed_ / 0.35f * 3.14159f) : 1;
        if (SceneObject* s = sign.Get()) s->transform().SetLocalScale(glm::vec3(kSignCanvasScale * pop));
        if (SceneObject* b = banner.Get()) {
            const float grow = std::min(elapsed_ / 0.25f, 1.0f);
            b->transform().SetLocalScale(glm::vec3(0.3f + 0.7f * grow + (grow < 1 ? 0.2f * grow : 0)));
            if (auto* group = b->GetComponent<CanvasGroup>())
                group->alpha = elapsed_ < bannerSeconds ? 1 : std::max(0.0f, 1 - (elapsed_ - bannerSeconds) / 0.5f);
            if (elapsed_ > bannerSeconds + 0.5f) {
                b->SetActive(false);
                cheering_ = false;
            }
        }
    }

private:
    float elapsed_ = 0;
    bool cheering_ = false;
};

// The sky takes the colour of the world the camera frames, blending over
// the gap between two worlds.
class SkyFollowsWorld : public SceneComponent {
public:
    struct Span {
        float from, to;  // world depth the world covers
        glm::vec4 sky;
    };
    std::vector<Span> spans;
    float ahead = kMapCameraAhead;  // world units from the camera to the framed point
    void OnAfterFrame() override {
        Camera* cam = object().GetComponent<Camera>();
        if (!cam || spans.empty()) return;
        const float z = transform().position().z + ahead;
        glm::vec4 sky = spans.front().sky;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (z < spans[i].from) break;
            sky = spans[i].sky;
            if (i + 1 < spans.size() && z > spans[i].to) {
                const float t = std::clamp((z - spans[i].to) / std::max(spans[i + 1].from - spans[i].to, 1e-3f), 0.0f, 1.0f);
                sky = glm::mix(spans[i].sky, spans[i + 1].sky, t);
            }
        }
        cam->backgroundColor = sky;
    }
};

SceneObject* Solid(const char* name, Transform* parent, MeshShape shape, glm::vec3 local, glm::vec3 size, glm::vec4 color,
                   SurfacePattern pattern = SurfacePattern::Plain) {
    return low_poly::Solid(*parent, name, shape, local, size, color, pattern);
}

Image* Disc(Transform* parent, const char* name, const char* sprite, glm::vec2 pos, glm::vec2 size, glm::vec4 color) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Place({0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    auto* img = o->AddComponent<Image>();
    img->sprite = Sprites::Get(sprite);
    img->preserveAspect = true;
    img->color = color;
    img->raycastTarget = false;  // taps go to the stage's collider, not to the UI
    return img;
}

// A world-space canvas facing the camera, `size` canvas units.
Canvas* LabelCanvas(Transform* parent, const char* name, glm::vec3 local, glm::vec2 size, int sortingOrder,
                    float scale = kStageCanvasScale) {
    SceneObject* o = CreateObject(name, parent);
    o->transform().SetLocalPosition(local);
    o->transform().SetRotation(FacingCamera());
    o->transform().SetLocalScale(glm::vec3(scale));
    auto* canvas = o->AddComponent<Canvas>();
    canvas->renderMode = Canvas::RenderMode::WorldSpace;
    canvas->sortingOrder = sortingOrder;
    UiRect& r = RectOf(o);
    r.anchorMin = r.anchorMax = r.pivot = {0.5f, 0.5f};
    r.sizeDelta = size;
    auto* cull = o->AddComponent<LabelCull>();
    cull->canvas = canvas;
    return canvas;
}

// The colours a level is drawn in: its own, else its world's.
std::vector<glm::vec3> LevelColours(const std::string& sceneName, const WorldScriptable& world) {
    if (!sceneName.empty() && std::filesystem::exists(LevelDataPath(sceneName)))
        if (auto level = LoadLevelData(sceneName); level && !level->scenery.colors.empty()) return level->scenery.colors;
    return world.sceneryColors;
}

// One stage button: a small pad on a patch of its level's meadow, with a
// label over it (the number on a disc, the selection ring, the lock of a
// closed stage and the three medal icons).
WorldStage* BuildStage(Transform* container, int catalogueIndex, glm::vec3 local, const std::vector<glm::vec3>& colours) {
    SceneObject* o = CreateObject("Stage" + std::to_string(catalogueIndex + 1), container);
    o->transform().SetLocalPosition(local);
    auto* box = o->AddComponent<BoxCollider>();  // what a tap meets: the pad and the label over it
    box->center = {0, 1.6f, 0};
    box->size = {2.6f, 3.4f, 2.4f};
    auto* stage = o->AddComponent<WorldStage>();

    Transform* t = &o->transform();
    Solid("Patch", t, MeshShape::Cylinder, {0, -0.27f, 0}, {3.4f, 0.1f, 3.4f},
          {glm::clamp(MapWorldColour(colours, 1) * 1.12f, glm::vec3(0), glm::vec3(1)), 1});
    Solid("Tray", t, MeshShape::Cylinder, {0, -0.1f, 0}, {2.3f, 0.3f, 2.3f}, kTrayColor);
    MeshRenderer* cushion =
        Solid("Cushion", t, MeshShape::Cylinder, {0, 0.15f, 0}, {1.9f, 0.3f, 1.9f}, kOpenFace)->GetComponent<MeshRenderer>();

    Canvas* canvas = LabelCanvas(t, "Label", {0, 1.9f, 0}, {220, 260}, -catalogueIndex);
    Transform* c = &canvas->transform();
    auto* pulse = canvas->object().AddComponent<SelectionPulse>();
    auto* ui = canvas->object().AddComponent<StageUI>();
    Image* ring = Disc(c, "Ring", "circle", {0, 30}, {196, 196}, kRingColor);
    Image* face = Disc(c, "Face", "circle", {0, 30}, {160, 160}, kOpenFace);
    Text* number = Label(&face->object().transform(), "Number", "", 88, {1, 1, 1, 1});
    Outline(number, 5);
    SceneObject* lock = &Disc(c, "Lock", "lock", {52, -18}, {64, 64}, {1, 1, 1, 1})->object();
    ui->mainImage = face;
    ui->toggleImage = ring;
    ui->innerText = number;
    stage->levelNumberText = number;

    const char* medals[] = {"medal_bronze", "medal_silver", "medal_gold"};
    for (int a = 0; a < 3; ++a) {
        const glm::vec2 at{-66.0f + 66.0f * static_cast<float>(a), -92};
        Image* slot = Disc(c, medals[a], medals[a], at, {60, 60}, {0.5f, 0.5f, 0.55f, 0.7f});
        auto* icon = slot->object().AddComponent<StageTurner>();
        Image* earned = Disc(&slot->object().transform(), "Earned", medals[a], {0, 0}, {60, 60}, {1, 1, 1, 1});
        RectOf(earned->object()).Stretch();
        earned->object().SetActive(false);
        icon->turner = &earned->object();
        stage->objectives.push_back(icon);
    }

    ring->object().SetActive(false);
    stage->onActivate.AddListener(o, [ring, pulse] {
        ring->object().SetActive(true);
        pulse->active = true;
    });
    stage->onDisactivate.AddListener(o, [ring, pulse] {
        ring->object().SetActive(false);
        pulse->active = false;
    });
    stage->onOpen.AddListener(o, [face, number, lock, cushion] {
        face->color = kOpenFace;
        number->color = {1, 1, 1, 1};
        lock->SetActive(false);
        cushion->color = kOpenFace;
    });
    stage->onClose.AddListener(o, [face, number, lock, cushion] {
        face->color = kClosedFace;
        number->color = {0.92f, 0.92f, 0.95f, 1};
        lock->SetActive(true);
        cushion->color = kClosedFace;
    });
    return stage;
}

// The arch over the trail where a world begins, with its number and name.
WorldOpenCheer* BuildArch(World& world, Transform* parent, glm::vec3 local, int worldNumber, const std::string& name,
                          SceneObject* banner) {
    SceneObject* arch = CreateObject("Arch", parent);
    arch->transform().SetLocalPosition(local);
    Transform* t = &arch->transform();
    for (float x : {-3.0f, 3.0f}) Solid("Post", t, MeshShape::Box, {x, 1.2f, 0}, {0.35f, 2.4f, 0.35f}, kWood, SurfacePattern::Wood);
    Solid("Beam", t, MeshShape::Box, {0, 2.3f, 0}, {6.6f, 0.3f, 0.4f}, kWood, SurfacePattern::Wood);
    Canvas* sign = LabelCanvas(t, "Sign", {0, 2.7f, 0}, {520, 110}, 10, kSignCanvasScale);
    SceneObject* board = Panel(&sign->transform(), "Board", {0.5f, 0.5f}, {0, 0}, {520, 110}, {0.98f, 0.9f, 0.72f, 1});
    board->GetComponent<Image>()->raycastTarget = false;
    Label(&board->transform(), "Name", "WORLD " + std::to_string(worldNumber) + "  " + name, 60, kInk);

    auto* cheer = arch->AddComponent<WorldOpenCheer>();
    cheer->sign = &sign->object();
    cheer->banner = banner;
    const glm::vec4 confetti[] = {{1, 0.8f, 0.2f, 1}, {0.95f, 0.35f, 0.45f, 1}, {0.35f, 0.7f, 0.95f, 1}};
    for (int i = 0; i < 3; ++i) {
        SceneObject* fx = CreateObject("Confetti", t);
        fx->transform().SetLocalPosition({-2.5f + 2.5f * static_cast<float>(i), 2.6f, 0});
        auto* ps = fx->AddComponent<ParticleSystem>();
        ps->color = confetti[i];
        ps->burstCount = 40;
        ps->duration = 1.6f;
        ps->startSpeed = 7;
        ps->spreadAngle = 40;
        ps->startSize = 0.3f;
        ps->gravityModifier = 0.6f;
        cheer->bursts.push_back(ps);
    }
    world.onWorldOpen.AddListener(arch, [cheer] { cheer->Cheer(); });
    return cheer;
}

std::string Upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

struct Overlay {
    Button* play = nullptr;
    Text* playLabel = nullptr;
    Button* back = nullptr;
    SceneObject* banner = nullptr;
};

// The screen's controls: back at the top left, the skin shop at the top
// right, play at the bottom, and the new-world banner.
Overlay BuildOverlay() {
    Overlay o;
    SceneObject* ui = CreateObject("Canvas");
    ui->AddComponent<Canvas>();
    ui->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    Transform* root = &ui->transform();

    o.back = MakeButton(root, "BackButton", "next", "BACK", {0, 1}, {210, -120}, kBackColor);
    RectOf(o.back->object()).SetSize({360, 140});
    if (Transform* icon = o.back->transform().Find("Icon")) {
        RectOf(icon->object()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-110, 0}, {90, 90});
        icon->SetLocalScale({-1, 1, 1});  // the arrow points back
    }
    if (Transform* label = o.back->transform().Find("Label")) RectOf(label->object()).Stretch(110, 10, 20, 10);

    // The soft-currency skin shop, a scene of its own; its back control returns here.
    Button* skins = MakeButton(root, "SkinShopButton", "star", "SKINS", {1, 1}, {-210, -120}, kSkinShopColor);
    RectOf(skins->object()).SetSize({360, 140});
    if (Transform* icon = skins->transform().Find("Icon"))
        RectOf(icon->object()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-110, 0}, {90, 90});
    if (Transform* label = skins->transform().Find("Label")) RectOf(label->object()).Stretch(110, 10, 20, 10);
    skins->onClick.AddListener(skins, [] {
        if (SceneSwitcher* loader = SceneSwitcher::current.Get())
            loader->LoadScene(kSoftShopSceneName);
        else
            Engine::Current().scenes().LoadScene(kSoftShopSceneName);
    });

    // Another of the publisher's games, in a short film, when its service is set.
    if (CrosspromoAvailable()) {
        BuildMoreGamesButton(root, -210, -280);
        BuildCrosspromo();
        // With the developer settings on, the film test plays one as the map opens.
        if (VuvavevAzi::DebugOn()) CreateObject("TestCrosspromo")->AddComponent<TestCrosspromoScript>();
    }

    o.play = MakeButton(root, "PlayButton", "play", "PLAY", {0.5f, 0}, {0, 230}, kPlayColor);
    RectOf(o.play->object()).SetSize({640, 200});
    if (Transform* icon = o.play->transform().Find("Icon"))
        RectOf(icon->object()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-220, 0}, {120, 120});
    if (Transform* label = o.play->transform().Find("Label")) {
        o.playLabel = label->object().GetComponent<Text>();
        RectOf(label->object()).Stretch(170, 10, 30, 10);
    }

    o.banner = Panel(root, "NewWorldBanner", {0.5f, 0.8f}, {0, 0}, {860, 220}, {1, 0.85f, 0.3f, 0.95f});
    o.banner->GetComponent<Image>()->raycastTarget = false;
    o.banner->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Text* cheer = Label(&o.banner->transform(), "Text", "NEW WORLD!", 110, {1, 1, 1, 1});
    Outline(cheer, 7);
    o.banner->SetActive(false);
    return o;
}

// The player's rider waits beside the stage they are on, wearing the skin
// equipped in the skin shop: the equipped page's figures under a chooser by
// index, which shows the stored skin.
void BuildMapRider(const std::vector<WorldStage*>& stages, int current) {
    const std::vector<SoftSkinPageLook>& pages = SoftSkinPages();
    if (stages.empty() || pages.empty()) return;
    WorldStage* stage = stages[static_cast<size_t>(std::clamp(current, 0, static_cast<int>(stages.size()) - 1))];
    int page = KeyValueStore::GetInt(SkinManager::kPageKey, 0);
    if (page < 0 || page >= static_cast<int>(pages.size())) page = 0;
    SceneObject* rider = CreateObject("Rider", &stage->transform());
    rider->transform().SetLocalPosition(kMapRiderBesideStage);
    rider->transform().SetLocalEulerAngles({0, 200, 0});  // facing the camera, turned a little to the path
    rider->transform().SetLocalScale(glm::vec3(kMapRiderScale));
    auto* chooser = rider->AddComponent<ScinManager>();
    for (const SoftSkinLook& look : pages[static_cast<size_t>(page)].skins) {
        SceneObject* figure = BuildSoftSkinFigure(&rider->transform(), look);
        figure->SetActive(false);
        ScinManager::Skin& skin = chooser->scins.emplace_back();
        skin.name = look.name;
        skin.renderer = figure;
    }
}

}  // namespace

void BuildMapScene(Scene& scene) {
    PhysicsWorld::Ensure(Engine::Current());
    std::shared_ptr<LevelsInfo> info = LevelsInfo::GetLevelsInfo();

    // The camera looks down the path (+Z) from above the first stage's frame.
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPosition({0, kMapCameraHeight, 0});
    cam->transform().SetRotation(CameraRotation());
    auto* camera = cam->AddComponent<Camera>();
    camera->farClipPlane = 250;
    camera->backgroundColor =
        ScenerySkyColor(info && !info->worlds.empty() ? info->worlds.front().sceneryColors : std::vector<glm::vec3>{});
    cam->AddComponent<ViewDrag>();
    cam->AddComponent<PointerPicker>();
    auto* sky = cam->AddComponent<SkyFollowsWorld>();

    SceneObject* mapObj = CreateObject("MapController");
    auto* map = mapObj->AddComponent<MapController>();
    map->levelsInfo = info;
    map->cameraOffset = {0, -kMapCameraHeight, kMapCameraAhead};

    for (const char* name : {"LineOpened", "LineClosed"}) {
        SceneObject* o = CreateObject(name);
        auto* line = o->AddComponent<LineRenderer>();
        line->width = 0.4f;
        const bool opened = std::string(name) == "LineOpened";
        line->color = opened ? kOpenLine : kClosedLine;
        (opened ? map->lineRendererOpened : map->lineRendererClosed) = line;
    }

    const Overlay overlay = BuildOverlay();
    map->playButton = overlay.play;
    map->backButton = overlay.back;
    overlay.back->onClick.AddListener(map, [map] { map->GoBack(); });

    std::vector<WorldStage*> allStages;  // in catalogue order
    if (info) {
        int first = 0;  // catalogue index of the world's first stage
        float depth = kMapCameraAhead;  // where the world will stand (the map lays it out the same way)
        for (size_t w = 0; w < info->worlds.size(); ++w) {
            const WorldScriptable& cw = info->worlds[w];
            const int n = static_cast<int>(cw.scenes.size());
            SceneObject* worldObj = CreateObject(cw.id.empty() ? "World" : cw.id);
            worldObj->transform().SetPosition({0, 0, depth});
            auto* world = worldObj->AddComponent<World>();
            world->worldParamsIndex = static_cast<int>(w);
            const float length = static_cast<float>(std::max(n - 1, 0)) * kMapStageSpacing;
            world->offsetBetween = length + kMapWorldGap;
            Transform* wt = &worldObj->transform();

            auto point = [wt](const char* name, glm::vec3 at) {
                SceneObject* p = CreateObject(name, wt);
                p->transform().SetLocalPosition(at);
                return p;
            };
            const float g0 = static_cast<float>(first);
            const float half = kMapWorldGap * 0.5f;
            world->inputPoint = point("InputPoint", {PathX(g0 - 0.5f), kPathHeight, -half});
            world->outPoint =
                point("OutPoint", {PathX(g0 + static_cast<float>(n) - 0.5f), kPathHeight, length + half});
            SceneObject* container = CreateObject("StagesContainer", wt);
            world->stagesContainer = container;

            MapWorldLook look;
            look.colors = cw.sceneryColors;
            look.pieces = SceneryPiecesNamed(cw.sceneryPieces);
            look.length = length;
            // The first world's ground runs back under the camera, the last one's on to the horizon.
            look.groundBefore = w == 0 ? half + kMapCameraAhead + 12 : half;
            look.groundAfter = w + 1 == info->worlds.size() ? half + 120 : half;
            look.seed = static_cast<uint32_t>(w + 3);
            look.path.push_back({world->inputPoint.Get()->transform().localPosition().x, -half});
            for (int k = 0; k < n; ++k) {
                const float g = g0 + static_cast<float>(k);
                const glm::vec3 at{PathX(g), kPathHeight, static_cast<float>(k) * kMapStageSpacing};
                look.path.push_back({at.x, at.z});
                const std::string& sceneName = cw.scenes[static_cast<size_t>(k)].sceneName;
                WorldStage* stage = BuildStage(&container->transform(), first + k, at, LevelColours(sceneName, cw));
                world->stages.push_back(stage);
                allStages.push_back(stage);
                // The play button names what it plays.
                if (Text* label = overlay.playLabel)
                    stage->onActivate.AddListener(stage, [label, stage] {
                        label->text = stage->IsOpened() ? "PLAY " + std::to_string(stage->Index() + 1) : "LOCKED";
                    });
            }
            look.path.push_back({world->outPoint.Get()->transform().localPosition().x, length + half});
            DressMapWorld(*worldObj, look);
            const std::string title = Upper(cw.name.empty() ? cw.id : cw.name);
            BuildArch(*world, wt, {0, 0, -half}, static_cast<int>(w) + 1, title, overlay.banner);

            sky->spans.push_back({depth, depth + length, ScenerySkyColor(cw.sceneryColors)});
            first += n;
            depth += world->offsetBetween;
        }
        // The camera may go far enough to centre the last stage.
        if (!info->worlds.empty()) {
            const float lastLength = static_cast<float>(std::max<int>(static_cast<int>(info->worlds.back().scenes.size()) - 1, 0)) *
                                     kMapStageSpacing;
            map->maxCameraPosZOffset = std::max(10.0f, lastLength - kMapCameraAhead + 2);
        }
        BuildMapRider(allStages, info->GetCurrentSceneIndex());
    }

    // The labels are seen through the map's camera (named, so that drawing
    // them does not look the main camera up for every label).
    for (SceneObject* o : scene.roots())
        for (Canvas* c : o->GetComponentsInChildren<Canvas>(true))
            if (c->renderMode == Canvas::RenderMode::WorldSpace) c->worldCamera = camera;
    // Every button of the scene clicks.
    for (SceneObject* o : scene.roots()) ButtonSound::AddToEveryButton(*o);
}

}  // namespace rf
