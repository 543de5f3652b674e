#include "scenes/level_scene.h"

#include <cmath>
#include <optional>
#include <utility>

#include "game/bouncer.h"
#include "game/game_controller.h"
#include "game/attempt_replay.h"
#include "game/ghost_run.h"
#include "game/level_catalogue.h"
#include "game/level_generator.h"
#include "game/level_pieces.h"
#include "game/player_controller.h"
#include "game/remote_tuning.h"
#include "game/scenery.h"
#include "ui/formatted_text.h"
#include "hud/objective_ui.h"
#include "hud/victory_panel.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/portable_math.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"
#include "scenes/art/pad_look.h"
#include "scenes/art/scenery_dressing.h"
#include "scenes/art/sounds.h"
#include "scenes/daily_reward_hud.h"
#include "scenes/hud_parts.h"
#include "scenes/level_hud.h"
#include "scenes/shop_hud.h"
#include "scenes/map_scene.h"
#include "scenes/prefabs.h"
#include "scenes/soft_shop_scene.h"
#include "scenes/start_scene.h"
#include "scenes/tutorial_hud.h"
#include "shop/shop_panel.h"
#include "ui/audio_manager.h"
#include "ui/button_sound.h"
#include "ui/sound_channel.h"

namespace rf {
namespace {

const glm::vec4 kPadColor{0.95f, 0.35f, 0.45f, 1};
const glm::vec4 kStartPadColor{0.35f, 0.7f, 0.95f, 1};
const glm::vec4 kRampColor{0.95f, 0.75f, 0.3f, 1};
const glm::vec4 kGroundColor{0.45f, 0.75f, 0.35f, 1};
const glm::vec4 kTouchableColor{0.6f, 0.5f, 0.4f, 1};
const glm::vec4 kDeadlyColor{0.35f, 0.3f, 0.35f, 1};
const glm::vec4 kCatapultColor{0.55f, 0.4f, 0.25f, 1};

glm::vec3 At(glm::vec2 p, float z = 0) { return {p.x, p.y, z}; }

SceneObject* MakeBox(const char* name, glm::vec3 centre, glm::vec3 size, float rotationZ, int layer,
                     glm::vec4 color, Transform* parent = nullptr) {
    SceneObject* o = CreateObject(name, parent);
    o->SetLayer(layer);
    o->transform().SetPosition(centre);
    o->transform().SetEulerAngles({0, 0, rotationZ});
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    auto* mesh = o->AddComponent<MeshFilter>();
    mesh->shape = MeshShape::Box;
    mesh->size = size;
    o->AddComponent<MeshRenderer>()->color = color;
    return o;
}

// Rider layers do not collide with each other (the ragdoll's own joints hold
// it together); everything else collides with everything.
void SetUpCollisionMatrix() {
    PhysicsWorld& world = PhysicsWorld::Current();
    const int riderLayers[] = {layers::kKicked, layers::kFalls, kRiderBodyLayer};
    for (int a : riderLayers)
        for (int b : riderLayers) world.SetLayerCollision(a, b, false);
    // Rider-only zones meet only the rider's pelvis and legs (one part is
    // enough to enter a zone, and fewer pairs keep the step cheap); props
    // never meet the rider.
    for (int layer = 0; layer < 32; ++layer) {
        const bool rider = layer == layers::kKicked || layer == layers::kFalls || layer == kRiderBodyLayer;
        world.SetLayerCollision(kRiderZoneLayer, layer, layer == layers::kKicked);
        if (rider) world.SetLayerCollision(kPropLayer, layer, false);
    }
}

void BuildPads(const LevelData& level, LevelGenerator& generator) {
    glm::vec2 previous = level.pads.empty() ? glm::vec2(0) : level.pads.front().position;
    for (size_t i = 0; i < level.pads.size(); ++i) {
        const LevelData::Pad& p = level.pads[i];
        const bool start = static_cast<int>(i) == level.startPad;
        // The trigger box is the pad; the tray, springs and cushion drawn
        // inside it are its children, so the squash never moves the box.
        SceneObject* o = CreateObject(start ? "StartPad" : "Pad");
        o->SetLayer(layers::kPads);
        o->transform().SetPosition(At(p.position));
        o->transform().SetEulerAngles({0, 0, p.rotation});
        o->AddComponent<BoxCollider>()->size = {p.size.x, p.size.y, p.depth};
        DressPad(*o, {.size = {p.size.x, p.size.y, p.depth}, .color = start ? kStartPadColor : kPadColor});
        SceneObject* fx = CreateObject("HitParticles", &o->transform());
        fx->transform().SetLocalPosition({0, p.size.y * 0.5f, 0});
        fx->AddComponent<ParticleSystem>();
        auto* pad = o->AddComponent<Bouncer>();
        for (const auto& b : p.bounces) pad->bounces.push_back({b.givenSpeed, b.angle});
        generator.bouncers.emplace_back(generator, *pad, glm::distance(previous, p.position));
        previous = p.position;
        if (start) generator.startBouncer = pad;
    }
}

void BuildRamps(const LevelData& level, LevelGenerator& generator) {
    for (const auto& r : level.ramps) {
        const glm::vec2 d = r.endPoint - r.startPoint;
        const float length = glm::length(d);
        const float angle = glm::degrees(pmath::Atan2(d.y, d.x));
        // The box's top face runs from start to end.
        const glm::vec2 normal = glm::vec2(-d.y, d.x) / length;
        const glm::vec2 centre = (r.startPoint + r.endPoint) * 0.5f - normal * (r.thickness * 0.5f);
        SceneObject* o = MakeBox("Ramp", At(centre), {length, r.thickness, r.depth}, angle, layers::kTouchable,
                                 kRampColor);
        auto* ramp = o->AddComponent<RampBouncer>();
        LevelData::Ramp::Fields().Apply(r, *ramp);
        ramp->angle = angle;
        ramp->levelGenerator = &generator;
        SceneObject* s = CreateObject("StartPoint", &o->transform());
        s->transform().SetPosition(At(r.startPoint));
        SceneObject* e = CreateObject("EndPoint", &o->transform());
        e->transform().SetPosition(At(r.endPoint));
        ramp->startPoint = s;
        ramp->endPoint = e;
    }
}

void BuildCatapults(const LevelData& level, LevelGenerator& generator) {
    for (const auto& c : level.catapults) {
        SceneObject* root = CreateObject("Catapult");
        root->transform().SetPosition(At(c.pivot));
        SceneObject* pivot = CreateObject("Pivot", &root->transform());
        // The arm: from the pivot out to the seat, at local -X.
        SceneObject* arm = CreateObject("Arm", &pivot->transform());
        arm->SetLayer(layers::kTouchable);
        arm->transform().SetLocalPosition({-c.armLength * 0.5f, 0, 0});
        auto* armBox = arm->AddComponent<BoxCollider>();
        armBox->size = {c.armLength + 0.6f, c.armThickness, 1.2f};
        arm->AddComponent<Rigidbody>()->SetKinematic(true);
        auto* mesh = arm->AddComponent<MeshFilter>();
        mesh->size = armBox->size;
        auto* armLook = arm->AddComponent<MeshRenderer>();
        armLook->color = kCatapultColor;
        armLook->pattern = SurfacePattern::Wood;
        // A cup around the seat stops the rider there while the arm loads.
        for (float x : {-c.armLength - 0.9f, -c.armLength + 0.9f}) {
            SceneObject* lip = CreateObject("SeatLip", &pivot->transform());
            lip->SetLayer(layers::kTouchable);
            lip->transform().SetLocalPosition({x, c.armThickness * 0.5f + 0.35f, 0});
            auto* lipBox = lip->AddComponent<BoxCollider>();
            lipBox->size = {0.2f, 0.7f, 1.2f};
            lip->AddComponent<Rigidbody>()->SetKinematic(true);
            lip->AddComponent<MeshFilter>()->size = lipBox->size;
            lip->AddComponent<MeshRenderer>()->color = kCatapultColor;
        }
        SceneObject* seat = CreateObject("Seat", &pivot->transform());
        seat->transform().SetLocalPosition({-c.armLength, c.armThickness * 0.5f + 0.3f, 0});

        auto* cat = root->AddComponent<Catapult>();
        cat->rotationPart = pivot;
        cat->bulletKeeper = seat;
        LevelData::Catapult::Fields().Apply(c, *cat);
        cat->levelGenerator = &generator;
        cat->rotationCurve = AnimationCurve{};
        for (const glm::vec2& k : c.rotationCurve) cat->rotationCurve.AddKey(k.x, k.y);
        cat->Reset();

        SceneObject* trigger = CreateObject("CatapultTrigger");
        trigger->SetLayer(kRiderZoneLayer);
        trigger->transform().SetPosition(At(c.trigger.position));
        auto* zone = trigger->AddComponent<BoxCollider>();
        zone->size = {c.trigger.size.x, c.trigger.size.y, c.trigger.depth};
        zone->SetTrigger(true);
        trigger->AddComponent<CatapultTrigger>()->catapult = cat;
    }
}

const WorldScriptable* WorldOf(const LevelData& level);

void BuildScenery(const LevelData& level, const std::vector<glm::vec3>& colors) {
    const LevelData::Scenery s = RemoteTuning::Over(level.scenery);
    const WorldScriptable* world = WorldOf(level);
    const SceneryPieces pieces = SceneryPiecesNamed(world ? world->sceneryPieces : "");
    // A prefab, so that the strip's manager can clone the first block.
    auto blockPrefab = Prefab::Make("SceneryBlock", [s, colors, pieces](SceneObject& block) {
        block.SetLayer(kRiderZoneLayer);
        auto* rep = block.AddComponent<ObjectRepeater>();
        LevelData::Scenery::Fields().Apply(s, *rep);
        SceneryLook look;
        look.length = s.blockLength;
        look.colors = colors;
        look.seed = 7;
        look.pieces = pieces;
        DressSceneryBlock(block, look);
    });
    blockPrefab->Instantiate(s.position, glm::quat(1, 0, 0, 0));
    CreateObject("SceneryManager")->AddComponent<RepeaterManager>();
}

void BuildCamera(const LevelData& level, const std::vector<glm::vec3>& colors) {
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->farClipPlane = 400;
    camera->cullingMask &= ~kShopOnlyLayers;  // the shop's preview and icons are drawn by its own cameras
    camera->backgroundColor = ScenerySkyColor(colors);
    auto* follow = cam->AddComponent<CameraFollow>();
    LevelData::Camera::Fields().Apply(level.camera, *follow);
    // The level file's rotation (0, 0, 0) looks along -Z; cameras look along their +Z.
    follow->rotation = EulerToQuat(level.camera.rotation) * EulerToQuat({0, 180, 0});
    auto* scalable = cam->AddComponent<ScalablePerspectiveCamera>();
    LevelData::Camera::Fields().Apply(level.camera, *scalable);
    scalable->cam = camera;
}

// The world the catalogue puts the level in; none for a level outside it.
const WorldScriptable* WorldOf(const LevelData& level) {
    auto info = LevelsInfo::GetLevelsInfo();
    if (!info) return nullptr;
    const int index = info->GetSceneIndex(level.name);
    const int world = info->WorldOfCatalogueIndex(index);
    if (index < 0 || world < 0 || world >= static_cast<int>(info->worlds.size())) return nullptr;
    return &info->worlds[static_cast<size_t>(world)];
}

// The level's scenery colours, else its world's.
std::vector<glm::vec3> SceneryColours(const LevelData& level) {
    if (!level.scenery.colors.empty()) return level.scenery.colors;
    const WorldScriptable* world = WorldOf(level);
    return world ? world->sceneryColors : std::vector<glm::vec3>{};
}

void BuildAudio() {
    SceneObject* audioObj = CreateObject("AudioManager");
    auto* audio = audioObj->AddComponent<AudioManager>();
    audio->buttonClip = ProceduralClips().buttonClick;
    SceneObject* sounds = CreateObject("Sounds", &audioObj->transform());
    audio->audioSourceSounds = sounds->AddComponent<SoundChannel>();
    SceneObject* music = CreateObject("Music", &audioObj->transform());
    auto* musicChannel = music->AddComponent<SoundChannel>();
    musicChannel->music = true;
    musicChannel->clip = ProceduralClips().music;
    audio->audioSourceMusic = musicChannel;
}

// The ghost's "BEST n" tag, on the HUD canvas under everything else there.
void BuildGhostTag(GhostRider& ghost, SceneObject& hud) {
    SceneObject* tag = CreateObject("GhostTag", &hud.transform());
    RectOf(tag).Place({0.5f, 0.5f}, {0.5f, 0}, {0, 0}, {260, 70});
    tag->transform().SetSiblingIndex(0);
    Text* text = Label(&tag->transform(), "Text", "BEST", 44, {0.85f, 0.97f, 1, 0.9f});
    Outline(text, 5, {0.1f, 0.25f, 0.4f, 0.8f});
    tag->SetActive(false);
    ghost.tag = tag;
    ghost.tagText = text;
    ghost.canvas = hud.GetComponent<Canvas>();
}

}  // namespace

void BuildLevelScene(Scene& scene, const LevelData& level, const LevelSceneOptions& options) {
    PhysicsWorld::Ensure(Engine::Current());
    SetUpCollisionMatrix();
    const std::vector<glm::vec3> colours = SceneryColours(level);
    BuildAudio();

    // The ground: touching it kills.
    const float groundFrom = level.ground.extent.x, groundTo = level.ground.extent.y;
    SceneObject* ground =
        MakeBox("Ground", {(groundFrom + groundTo) * 0.5f, level.ground.y - level.ground.thickness * 0.5f, 0},
                {groundTo - groundFrom, level.ground.thickness, level.ground.depth}, 0, layers::kDefault, kGroundColor);
    // The ground is drawn deep, so no sky shows beneath it however low the camera looks.
    if (auto* mesh = ground->GetComponent<MeshFilter>()) {
        mesh->size.y += 60;
        mesh->center.y -= 30;
    }
    MeshRenderer* groundLook = ground->GetComponent<MeshRenderer>();
    groundLook->pattern = SurfacePattern::Grass;
    // The meadow takes the world's near-hill colour, a shade lighter.
    if (colours.size() > 1) groundLook->color = glm::vec4(glm::min(colours[1] * 1.1f, glm::vec3(1)), 1);
    for (const auto& b : level.touchableBoxes)
        MakeBox("Touchable", At(b.position), {b.size.x, b.size.y, b.depth}, b.rotation, layers::kTouchable,
                kTouchableColor);
    for (const auto& b : level.deadlyBoxes)
        MakeBox("Obstacle", At(b.position), {b.size.x, b.size.y, b.depth}, b.rotation, layers::kDefault, kDeadlyColor);

    BuildCamera(level, colours);

    SceneObject* controllerObj = CreateObject("GameController");
    auto* controller = controllerObj->AddComponent<GameController>();
    controller->startKickForce = level.startKickForce;
    // The best run of the level: kept on each better win, flown beside each attempt.
    controllerObj->AddComponent<GhostRecorder>()->controller = controller;
    // Every attempt, as its inputs: the last of each level and its best win kept beside the store.
    controllerObj->AddComponent<AttemptRecorder>()->controller = controller;
    GhostRider* ghost = CreateObject("GhostRider")->AddComponent<GhostRider>();
    ghost->controller = controller;

    SceneObject* generatorObj = CreateObject("LevelGenerator");
    auto* generator = generatorObj->AddComponent<LevelGenerator>();
    // The level's own tuning, with what a cohort changed for the whole game over it.
    LevelData::Generator::Fields().Apply(RemoteTuning::Over(level.generator), *generator);
    BuildPads(level, *generator);
    BuildRamps(level, *generator);
    BuildCatapults(level, *generator);

    // The rider template stays inactive; restarts clone it.
    auto riderPrefab = MakeRiderPrefab(RemoteTuning::Over(level.rider));
    const glm::vec3 startPos = generator->startBouncer ? generator->startBouncer->transform().position() : glm::vec3(0);
    SceneObject* templ = riderPrefab->Instantiate();
    templ->SetActive(false);
    templ->SetName("RiderTemplate");
    SceneObject* rider = riderPrefab->Instantiate(startPos, EulerToQuat({0, 90, 0}));
    rider->SetName("Rider");
    controller->playerPrefab = templ->GetComponent<PlayerController>();
    generator->playerController = rider->GetComponent<PlayerController>();

    // The horse stands with its back at the level's saddle point, facing +X.
    auto horsePrefab = MakeHorsePrefab(level.horse);
    horsePrefab->Instantiate(At(level.horse.position) - glm::vec3(0, 1.4f, 0), EulerToQuat({0, 90, 0}));

    BuildScenery(level, colours);

    SceneObject* hud = BuildLevelHud(*controller);
    BuildGhostTag(*ghost, *hud);
    if (options.tutorial) BuildTutorial(*hud, rider->GetComponent<PlayerController>());
    BuildLevelShop(*controller, &hud->transform());
    BuildDailyRewardWindow(*controller);
    // Every button of the scene clicks.
    for (SceneObject* o : scene.roots()) ButtonSound::AddToEveryButton(*o);
}

namespace {

// The notice for the next level scene built, and the one it showed.
struct Fallback {
    std::string pending;  // set by a broken level, taken by the level it falls back to
    std::string shown;
};
Fallback& TheFallback() {
    static Fallback fallback;
    return fallback;
}

std::string LevelLabel(const std::string& sceneName) {
    auto info = LevelsInfo::GetLevelsInfo();
    const int index = info ? info->GetSceneIndex(sceneName) : -1;
    return index >= 0 ? "LEVEL " + std::to_string(index + 1) : sceneName;
}

// The first catalogue level other than `broken` whose file reads, or "".
std::string FirstPlayableLevel(const std::string& broken) {
    auto info = LevelsInfo::GetLevelsInfo();
    if (!info) return "";
    for (const auto& s : info->AllScenes())
        if (!s.IsNull() && s.sceneName != broken && LoadLevelData(s.sceneName)) return s.sceneName;
    return "";
}

// The level file of `name` could not be read (logged with its file, path
// and reason): the first playable level is loaded in its place, at the start
// of the next frame (or at once when this build is a background load's),
// and told to show the player why. The stored progress is left alone, so
// a mended file is played where the player left off.
void FallBack(const std::string& name) {
    const std::string target = FirstPlayableLevel(name);
    if (target.empty()) {
        Log::Error("level \"" + name + "\" cannot be built and no catalogue level can be read in its place");
        return;
    }
    Log::Error("level \"" + name + "\" cannot be built (" + LevelDataPath(name).string() + "); playing \"" + target +
               "\" instead");
    TheFallback().pending = LevelLabel(name) + " COULD NOT BE LOADED - HERE IS " + LevelLabel(target);
    Engine::Current().scenes().LoadScene(target);
}

// A banner below the flip bar, until the player's first tap.
void BuildFallbackNotice(GameController& controller, const std::string& text) {
    SceneObject* ui = CreateObject("FallbackNotice");
    ui->AddComponent<Canvas>()->sortingOrder = 5;
    ui->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    SceneObject* panel = Panel(&ui->transform(), "Panel", {0.5f, 1}, {0, -540}, {980, 150}, kPanelColor);
    Label(&panel->transform(), "Text", text, 44, kInk);
    controller.onGameBegin.AddListener(panel, [panel] { panel->SetActive(false); });
}

}  // namespace

const std::string& LevelFallbackNotice() { return TheFallback().shown; }

bool InstallGameScenes(const LevelSceneOptions& options, BrokenLevel broken) {
    auto info = LevelsInfo::GetLevelsInfo();
    if (!info) return false;
    TheFallback() = {};
    std::vector<SceneDef> list;
    list.push_back({"Start", BuildStartScene});
    list.push_back({"Map", [](Scene& scene) { BuildMapScene(scene); }});
    for (const auto& s : info->AllScenes()) {
        if (s.IsNull()) continue;
        const std::string name = s.sceneName;
        list.push_back({name, [name, options, broken](Scene& scene) {
                            Fallback& fallback = TheFallback();
                            fallback.shown = std::exchange(fallback.pending, {});
                            std::optional<LevelData> level = LoadLevelData(name);
                            if (!level) {
                                if (broken == BrokenLevel::FallBack) FallBack(name);
                                return;
                            }
                            BuildLevelScene(scene, *level, options);
                            if (fallback.shown.empty()) return;
                            // Creation hooks run after the build, so the controller is found by its object.
                            for (SceneObject* root : scene.roots())
                                if (root->name() == "GameController")
                                    if (auto* gc = root->GetComponent<GameController>())
                                        return BuildFallbackNotice(*gc, fallback.shown);
                        }});
    }
    list.push_back({kSoftShopSceneName, BuildSoftShopScene});
    Engine::Current().scenes().SetBuildList(std::move(list));
    return true;
}

}  // namespace rf
