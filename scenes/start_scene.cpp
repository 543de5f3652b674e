#include "scenes/start_scene.h"

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"
#include "progression/level_switcher.h"
#include "progression/save_notice.h"
#include "progression/save_converter.h"
#include "progression/scene_loader.h"
#include "progression/splash_screen.h"
#include "scenes/art/splash_art.h"
#include "scenes/game_start.h"
#include "scenes/hud_parts.h"
#include "scenes/publisher_objects.h"
#include "sdk/vuvavev_azi.h"
#include "shop/soft_manager.h"
#include "ui/transparency_panel.h"

namespace rf {
namespace {

const glm::vec4 kTitleColor{1, 0.86f, 0.3f, 1};
const glm::vec4 kSaveBannerColor{0.75f, 0.22f, 0.12f, 0.95f};
const glm::vec4 kQuitColor{0.55f, 0.45f, 0.4f, 1};
const glm::vec4 kPlayColor{0.3f, 0.65f, 0.25f, 1};

// The title and its line fade with the picture under them.
class SplashContentFade : public SceneComponent {
public:
    Weak<Image> picture;
    Weak<TransparencyPanel> content;
    void OnFrame() override {
        Image* p = picture.Get();
        TransparencyPanel* c = content.Get();
        if (p && c) c->SetAlpha(glm::clamp(p->color.a, 0.0f, 1.0f));
    }
};

SplashScreen* BuildSplash() {
    SceneObject* canvasObj = CreateObject("Splash");
    auto* canvas = canvasObj->AddComponent<Canvas>();
    // Over every screen of the level it stays over, and under the adverts and
    // the privacy dialog, which a new player answers while the splash waits.
    canvas->sortingOrder = 700;
    canvasObj->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    Transform* root = &canvasObj->transform();

    SceneObject* pictureObj = CreateObject("SplashPicture", root);
    RectOf(pictureObj).Stretch();
    auto* picture = pictureObj->AddComponent<Image>();
    picture->sprite = SplashPicture();
    picture->color = {1, 1, 1, 0};  // the fade-in brings it up from black

    SceneObject* content = CreateObject("Content", root);
    RectOf(content).Stretch();
    SceneObject* titleObj = CreateObject("Title", &content->transform());
    RectOf(titleObj).Place({0.5f, 0.83f}, {0.5f, 0.5f}, {0, 0}, {960, 260});
    Text* title = Label(&titleObj->transform(), "TitleText", "RODEO FLIP", 170, kTitleColor);
    Outline(title, 10);
    SceneObject* lineObj = CreateObject("Line", &content->transform());
    RectOf(lineObj).Place({0.5f, 0.765f}, {0.5f, 0.5f}, {0, 0}, {900, 90});
    Outline(Label(&lineObj->transform(), "LineText", "FLIP. LAND. RIDE.", 60, {1, 1, 1, 1}), 6);
    auto* fade = content->AddComponent<TransparencyPanel>();
    fade->AddGraphics();
    fade->SetAlpha(0);
    auto* follow = canvasObj->AddComponent<SplashContentFade>();
    follow->picture = picture;
    follow->content = fade;

    auto* splash = canvasObj->AddComponent<SplashScreen>();
    splash->splashcreen = picture;
    splash->fadeTime = 0.5f;
    // Once faded away the splash has done its work.
    splash->SplashScreenEnd.AddListener(canvasObj, [canvasObj] { Destroy(canvasObj); });
    canvasObj->MakePersistent();
    return splash;
}

// The switcher's buttons: previous and next level, and a toggle.
void BuildLevelSwitcher() {
    SceneObject* obj = CreateObject("LoadScene");
    obj->AddComponent<Canvas>()->sortingOrder = 1001;
    obj->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    auto* switcher = obj->AddComponent<LoadScene>();
    SceneObject* ui = CreateObject("DebugButtons", &obj->transform());
    RectOf(ui).Stretch();
    switcher->ui = ui;
    Button* previous = MakeButton(&ui->transform(), "PreviousLevel", "restart", "PREV", {0.25f, 0.05f}, {0, 0},
                                  {0.4f, 0.4f, 0.4f, 1});
    previous->onClick.AddListener(switcher, [switcher] { switcher->LoadPreviousScene(); });
    Button* next = MakeButton(&ui->transform(), "NextLevel", "next", "NEXT", {0.75f, 0.05f}, {0, 0},
                              {0.4f, 0.4f, 0.4f, 1});
    next->onClick.AddListener(switcher, [switcher] { switcher->LoadNextScene(); });
}

// The line at the top of every screen while progress is not being saved;
// one for the whole game, over every scene.
void BuildSaveNotice() {
    for (SceneObject* root : Engine::Current().scenes().persistentScene().roots())
        if (root->name() == "SaveNotice") return;
    SceneObject* ui = CreateObject("SaveNotice");
    ui->AddComponent<Canvas>()->sortingOrder = 900;  // over the HUD and the shop, under the splash's fade
    ui->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    // A thin strip along the top edge, above the HUD's and the map's top rows.
    SceneObject* banner = Panel(&ui->transform(), "Banner", {0.5f, 1}, {0, -30}, {1080, 60}, kSaveBannerColor);
    banner->GetComponent<Image>()->raycastTarget = false;  // the controls under it still take taps
    Text* text = Label(&banner->transform(), "Text", "", 36, {1, 1, 1, 1});
    RectOf(text->object()).Stretch(12, 4, 12, 4);
    auto* notice = ui->AddComponent<SaveNotice>();
    notice->banner = banner;
    notice->text = text;
    banner->SetActive(false);
    ui->MakePersistent();
}

// A button across the screen, its icon at the left end.
Button* WideButton(Transform* root, const char* name, const char* icon, const char* text, float y, glm::vec4 color) {
    Button* button = MakeButton(root, name, icon, text, {0.5f, 0.5f}, {0, y}, color);
    RectOf(button->object()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, y}, {860, 170});
    if (SceneObject* i = button->object().FindDescendant("Icon")) RectOf(i).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {-340, 0}, {110, 110});
    if (SceneObject* l = button->object().FindDescendant("Label")) RectOf(l).Stretch(150, 10, 40, 10);
    return button;
}

// A second copy of the game on a data directory in use: what it means, and
// the two ways on. Nothing else of the first scene is built meanwhile.
void BuildDataDirInUseScreen() {
    SceneObject* ui = CreateObject("DataDirInUse");
    ui->AddComponent<Canvas>()->sortingOrder = 10;
    ui->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    Transform* root = &ui->transform();
    SceneObject* shade = CreateObject("Shade", root);
    RectOf(shade).Stretch();
    shade->AddComponent<Image>()->color = {0.12f, 0.08f, 0.05f, 1};
    SceneObject* panel = Panel(root, "Panel", {0.5f, 0.5f}, {0, 120}, {960, 900}, kPanelColor);
    SceneObject* title = CreateObject("Title", &panel->transform());
    RectOf(title).Place({0.5f, 1}, {0.5f, 1}, {0, -40}, {880, 150});
    Label(&title->transform(), "TitleText", "THIS SAVE IS IN USE", 80, kInk);
    SceneObject* body = CreateObject("Message", &panel->transform());
    RectOf(body).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {860, 560});
    Label(&body->transform(), "MessageText",
          "ANOTHER COPY OF RODEO FLIP IS PLAYING ON THIS SAVE FOLDER. TO KEEP ITS PROGRESS SAFE, THIS COPY "
          "WILL NOT SAVE: QUIT, OR PLAY WITHOUT SAVING.",
          54, kInk);
    Button* play = WideButton(root, "PlayWithoutSaving", "play", "PLAY WITHOUT SAVING", -480, kPlayColor);
    Button* quit = WideButton(root, "QuitButton", "restart", "QUIT", -690, kQuitColor);
    quit->onClick.AddListener(quit, [] { Engine::Current().Quit(); });
    play->onClick.AddListener(play, [] { PlayWithoutSaving(); });
}

}  // namespace

void BuildStartScene(Scene&) {
    SceneObject* cameraObj = CreateObject("Main Camera");
    auto* camera = cameraObj->AddComponent<Camera>();
    camera->clearFlags = Camera::ClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};

    if (AskingAboutDataDirInUse()) {
        BuildDataDirInUseScreen();
        return;
    }
    BuildSaveNotice();

    BuildPublisherFacade();

    // The loader starts the soft-currency counter before anything reads it.
    SceneLoader::initSoftCurrency = [] { SoftManager::Init(); };
    SceneObject* loaderObj = CreateObject("SceneLoader");
    auto* loader = loaderObj->AddComponent<SceneLoader>();
    loader->loadStartScene = true;

    SplashScreen* splash = BuildSplash();
    // The loader also reports this scene's own load; once the player's level
    // is in, the splash goes as soon as it has been shown.
    loader->onLoadFinish.AddListener(splash, [splash] {
        if (Engine::Current().scenes().activeScene().buildIndex() != 0) splash->FadeOutWhenShown();
    });

    CreateObject("SaveConverter")->AddComponent<SaveConverter>();
    BuildLevelSwitcher();
}

}  // namespace rf
